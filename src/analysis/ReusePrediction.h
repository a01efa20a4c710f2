#pragma once

// What a classified adapter shades on an index stream: the counted analysis's result turned
// back into a model, for the predicted curves and for checking a classification against the
// counts it came from.

#include <cstdint>
#include <optional>
#include <span>

#include "analysis/ReuseRecord.h"
#include "reuse/BatchReuse.h"

namespace ardentis::analysis {

// The batch model a batch classification stands for; nothing for any other kind, or for a
// batch without its batch length.
std::optional<reuse::BatchConfig> BatchModelOf(const CountedReuse& counted);

// Vertices shaded by one draw of `indices` (a triangle list; a trailing partial triangle is
// ignored) on an adapter classified as `counted`:
//   cache: a FIFO or LRU cache of cacheSize entries, empty at the start of the draw;
//   batch: the batch model with the found batch length, distinct limit and whole-draw length;
//   none:  every index shaded.
// Nothing for a cache whose policy is neither FIFO nor LRU, and for "not available".
std::optional<std::uint64_t> PredictShadedVertices(const CountedReuse& counted,
                                                   std::span<const std::uint32_t> indices);

}  // namespace ardentis::analysis
