#pragma once

// The one form of models that no draw can tell apart, so that a model found by counting
// compares equal to the setting that made it:
//   - fifo:1 and a batch's cache=fifo:1 or cache=direct:1 are lru:1 (one entry: a hit only on
//     the index just used);
//   - a whole-draw length is rounded down to whole triangles, since draws are cut to them;
//   - without range, a whole-draw length of at most B with no distinct limit is none (such a
//     draw is one batch either way);
//   - a distinct limit of B or more is none (a batch of B indices holds no more vertices);
//   - a FIFO or LRU cache holding every vertex a batch can have, min(B, D), is none, unless
//     draws reused whole without range can hold more (up to W): it evicts nothing.
// Other models may still shade alike on every stream a program draws (a direct-mapped cache
// wider than every index used, say); they keep their own form.

#include <string>

#include "reuse/ReuseModel.h"

namespace ardentis::reuse {

ReuseModel CanonicalReuseModel(const ReuseModel& model);

// FormatReuseModel of the canonical form.
std::string FormatCanonicalReuseModel(const ReuseModel& model);

}  // namespace ardentis::reuse
