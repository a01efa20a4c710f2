#pragma once

// What a mesh is tuned for: a reuse model per layout of the index buffer, and the layouts
// that count. With both layouts the shaded vertices of the two are added.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "reuse/IndexLayout.h"
#include "reuse/ReuseModel.h"

namespace ardentis::tune {

using Layout = reuse::IndexLayout;

struct LayoutModel {
  Layout layout = Layout::Own;
  reuse::ReuseModel model;
};

struct TuneTarget {
  std::vector<LayoutModel> layouts;  // the layouts scored, each once

  // Vertices shaded by one draw of `indices`, summed over the layouts; each draw laid out as
  // its layout says.
  std::uint64_t Shaded(std::span<const std::uint32_t> indices) const;
};

// One model for one layout.
TuneTarget SingleModel(const reuse::ReuseModel& model, Layout layout = Layout::Own);

// The target for a model as users give it: a model per layout ("own=...;shared=...") counts
// the layout asked for with that layout's model, or both layouts added when none is asked
// for; any other model counts for the layout asked for (own when none is).
TuneTarget TargetFor(const reuse::ReuseModel& model, std::optional<Layout> layout = std::nullopt);

}  // namespace ardentis::tune
