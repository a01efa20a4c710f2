#pragma once

// Shaded-vertex counters over reuse models, each draw starting afresh as on an adapter. The
// analysis is tested against them; they also answer what a known adapter would count.
// A draw is counted in the layout it is drawn in, so that a model per layout
// (own=MODEL;shared=MODEL) counts as such a driver shades; TLayoutCounter puts two counters
// together, one per layout.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "analysis/ShadedVertexCounter.h"
#include "reuse/ReuseModel.h"

namespace ardentis::analysis {

class TReuseModelCounter : public TShadedVertexCounter {
 public:
  explicit TReuseModelCounter(const reuse::ReuseModel& model) : model_(model) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override;

 private:
  reuse::ReuseModel model_;
};

// One counter for draws in their own buffer, another for draws in a shared one.
class TLayoutCounter : public TShadedVertexCounter {
 public:
  TLayoutCounter(std::unique_ptr<TShadedVertexCounter> own,
                 std::unique_ptr<TShadedVertexCounter> shared)
      : own_(std::move(own)), shared_(std::move(shared)) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override {
    return (layout == TIndexLayout::Own ? *own_ : *shared_).CountShaded(indices, layout);
  }

 private:
  std::unique_ptr<TShadedVertexCounter> own_;
  std::unique_ptr<TShadedVertexCounter> shared_;
};

}  // namespace ardentis::analysis
