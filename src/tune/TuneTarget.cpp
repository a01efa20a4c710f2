#include "tune/TuneTarget.h"

#include "reuse/ModelRun.h"

namespace ardentis::tune {

namespace {

reuse::ReuseModel AsModel(const reuse::SingleLayoutModel& model) {
  return std::visit([](const auto& config) { return reuse::ReuseModel(config); }, model);
}

}  // namespace

std::uint64_t TuneTarget::Shaded(std::span<const std::uint32_t> indices) const {
  std::uint64_t shaded = 0;
  for (const LayoutModel& scored : layouts) {
    // A model per layout picks by whether the draw ends at its buffer's end.
    shaded += reuse::CountDraw(scored.model, indices, scored.layout == Layout::Own).shaded;
  }
  return shaded;
}

TuneTarget SingleModel(const reuse::ReuseModel& model, Layout layout) {
  return TuneTarget{{LayoutModel{layout, model}}};
}

TuneTarget TargetFor(const reuse::ReuseModel& model, std::optional<Layout> layout) {
  const auto* perLayout = std::get_if<reuse::LayoutConfig>(&model);
  if (perLayout == nullptr) {
    return SingleModel(model, layout.value_or(Layout::Own));
  }
  // Each layout's own model, so that the tuner sees the batches and caches inside it.
  TuneTarget target;
  if (layout != Layout::Shared) {
    target.layouts.push_back({Layout::Own, AsModel(perLayout->own)});
  }
  if (layout != Layout::Own) {
    target.layouts.push_back({Layout::Shared, AsModel(perLayout->shared)});
  }
  return target;
}

}  // namespace ardentis::tune
