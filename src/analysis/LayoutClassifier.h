#pragma once

// Finds the reuse model of one index-buffer layout by counting probes built for each of its
// parameters (see LayoutProbes.h), in this order:
//   none        the triangle (0, 0, 0) shaded three times
//   batches     the repeated-triangle staircase: the batch length B and the longest draw
//               reused whole W when it is longer than B; no step at all is a classic cache,
//               whose size the cycles give and whose rule the policy probe
//   range       the range probe at W, or up to B when no draw is reused whole past a batch;
//               the same one index higher tells `range=from0`
//   distinct    disjoint triangles in a fresh batch (after a filler of whole batches): the
//               first count at which the batch is cut before its index limit, then the last
//               two vertices one at a time
//   whole       with a distinct limit, the longest draw up to B that ignores it
//   cache       cycles in the largest region that one batch or one whole draw gives, then
//               collisions modulo M and the policy probe; past that region, collisions over
//               many batches find a direct-mapped cache wider than a batch holds
// Every probe after the batch length is compared with what the model found so far predicts
// for it, so that fillers and batch cuts need no formula of their own. The model is reported
// in its canonical form, and only when it reproduces every count made.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "analysis/LayoutProbes.h"
#include "reuse/ReuseModel.h"

namespace ardentis::analysis {

struct TLayoutLimits {
  std::uint32_t longestDraw = 3 * 65536;  // indices
  std::uint32_t largestCache = 1600;      // a classic cache is searched up to this size
};

struct TLayoutClassification {
  std::optional<reuse::ReuseModel> model;  // canonical; empty when not classified
  std::string unavailableReason;           // why, when model is empty
  // The staircase of the triangle (0, 1, 2): draw length -> shaded; empty when the staircase
  // was drawn with (0, 0, 0) because (0, 1, 2) already showed no reuse across triangles.
  std::map<std::uint32_t, std::uint64_t> staircase;
};

// Classifies the layout that `draws` counts in; every draw made stays in `draws`.
TLayoutClassification ClassifyLayout(TLayoutDraws& draws, const TLayoutLimits& limits = {});

}  // namespace ardentis::analysis
