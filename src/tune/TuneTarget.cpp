#include "tune/TuneTarget.h"

#include "reuse/ModelRun.h"

namespace ardentis::tune {

std::string_view LayoutName(Layout layout) {
  return layout == Layout::Own ? "own" : "shared";
}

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

}  // namespace ardentis::tune
