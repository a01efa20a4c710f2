#include "reuse/StreamedDraw.h"

#include <algorithm>

namespace ardentis::reuse {

StreamedDraw::StreamedDraw(const ReuseModel& model, bool endsAtBufferEnd)
    : run_(model), horizon_(run_.DrawLengthHorizon()), endsAtBufferEnd_(endsAtBufferEnd) {}

void StreamedDraw::Begin(std::size_t indexCount) {
  const std::size_t whole = waiting_.size() / 3 * 3;
  DrawShape shape =
      DrawShape::Of(std::span<const std::uint32_t>(waiting_).first(whole), endsAtBufferEnd_);
  shape.indexCount = indexCount;  // past the horizon, the range is of no account
  run_.BeginDraw(shape);
  begun_ = true;
  run_.Run(std::span<const std::uint32_t>(waiting_).first(whole));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void StreamedDraw::Feed(std::span<const std::uint32_t> indices) {
  if (!begun_) {
    if (waiting_.size() + indices.size() <= horizon_) {
      waiting_.insert(waiting_.end(), indices.begin(), indices.end());
      return;
    }
    Begin(horizon_ + 1);  // any length past the horizon stands for them all
  }
  // Complete the waiting partial triangle, then run the whole triangles in place.
  while (!waiting_.empty() && waiting_.size() < 3 && !indices.empty()) {
    waiting_.push_back(indices.front());
    indices = indices.subspan(1);
  }
  if (waiting_.size() == 3) {
    run_.Run(std::span<const std::uint32_t>(waiting_));
    waiting_.clear();
  }
  if (!waiting_.empty()) {
    return;  // indices ran out before the triangle was whole
  }
  const std::size_t whole = indices.size() / 3 * 3;
  run_.Run(indices.first(whole));
  waiting_.assign(indices.begin() + static_cast<std::ptrdiff_t>(whole), indices.end());
}

ReuseCounts StreamedDraw::Finish() {
  if (!begun_) {
    Begin(waiting_.size() / 3 * 3);
  }
  waiting_.clear();
  return run_.Counts();
}

}  // namespace ardentis::reuse
