#pragma once

// What a mesh is tuned for: a reuse model per layout of the index buffer, and the layouts
// that count. With both layouts the shaded vertices of the two are added.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "reuse/ReuseModel.h"

namespace ardentis::tune {

// own: the index buffer holds exactly the draw; shared: the buffer goes on past it.
enum class Layout { Own, Shared };

std::string_view LayoutName(Layout layout);

struct LayoutModel {
  Layout layout = Layout::Own;
  reuse::ReuseModel model;
};

struct TuneTarget {
  std::vector<LayoutModel> layouts;  // the layouts scored, each once

  // Vertices shaded by one draw of `indices`, summed over the layouts.
  std::uint64_t Shaded(std::span<const std::uint32_t> indices) const;
};

// One model for one layout.
TuneTarget SingleModel(const reuse::ReuseModel& model, Layout layout = Layout::Own);

}  // namespace ardentis::tune
