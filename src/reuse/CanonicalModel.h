#pragma once

// The one form of models that no draw can tell apart, so that a model found by counting
// compares equal to the setting that made it:
//   - fifo:1 and a batch's cache=fifo:1 or cache=direct:1 are lru:1 (one entry: a hit only on
//     the index just used);
//   - a whole-draw length is rounded down to whole triangles, since draws are cut to them;
//   - without range, a whole-draw length of at most B is none when no draw that long can
//     outgrow the distinct limit: D + 1 vertices and a reference back, in whole triangles
//     (such a draw is one batch either way);
//   - a distinct limit of B or more is none (a batch of B indices holds no more vertices);
//   - a FIFO or LRU cache of M entries is none where no batch (of at most B indices and D
//     distinct vertices) and no draw reused whole without range (W indices) can hold M + 1
//     vertices and one index more: an eviction never shows; it is LRU where none can hold
//     M + 1 vertices and two indices more: which vertex it evicts never shows;
//   - range=from0 is range when W is at most B: no draw past a batch takes the range path.
// Other models may still shade alike on every stream a program draws (a direct-mapped cache
// wider than every index used, say); they keep their own form.

#include <string>

#include "reuse/ReuseModel.h"

namespace ardentis::reuse {

ReuseModel CanonicalReuseModel(const ReuseModel& model);

// FormatReuseModel of the canonical form.
std::string FormatCanonicalReuseModel(const ReuseModel& model);

}  // namespace ardentis::reuse
