#include "tune/TuneTarget.h"

#include "reuse/ModelRun.h"

namespace ardentis::tune {

std::string_view LayoutName(Layout layout) {
  return layout == Layout::Own ? "own" : "shared";
}

std::uint64_t TuneTarget::Shaded(std::span<const std::uint32_t> indices) const {
  std::uint64_t shaded = 0;
  for (const LayoutModel& scored : layouts) {
    // A model per layout reuses as the layout scored here does.
    shaded += reuse::CountDraw(scored.model, indices, scored.layout == Layout::Own).shaded;
  }
  return shaded;
}

TuneTarget SingleModel(const reuse::ReuseModel& model, Layout layout) {
  return TuneTarget{{LayoutModel{layout, model}}};
}

}  // namespace ardentis::tune
