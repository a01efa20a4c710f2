#pragma once

// What a classified adapter shades on an index stream: the counted analysis's result turned
// back into a model, for the predicted curves and for checking a classification against the
// counts it came from.

#include <cstdint>
#include <optional>
#include <span>

#include "analysis/ReuseRecord.h"
#include "reuse/ReuseModel.h"

namespace ardentis::analysis {

// The reuse model a classification stands for: the shared layout's model where it was found,
// else from the members that describe it:
//   cache: a FIFO or LRU cache of cacheSize entries;
//   batch: the batch model with the found batch length, distinct limit and whole-draw length;
//   none:  no reuse.
// Nothing for a cache whose policy is neither FIFO nor LRU, a batch without its batch length,
// and for "not available".
std::optional<reuse::ReuseModel> ModelOf(const CountedReuse& counted);

// Vertices shaded by one draw of `indices` (a triangle list; a trailing partial triangle is
// ignored) on an adapter classified as `counted`, each draw starting afresh; nothing where
// ModelOf gives no model.
std::optional<std::uint64_t> PredictShadedVertices(const CountedReuse& counted,
                                                   std::span<const std::uint32_t> indices);

// The profile as one model that picks by layout: the per-layout models as
// "own=MODEL;shared=MODEL", or the one model when both layouts have the same. Nothing unless
// both layouts were classified.
std::optional<reuse::ReuseModel> ProfileModel(const CountedReuse& counted);

// Vertices the profile predicts for one draw of `indices` laid out as `layout`; nothing where
// ProfileModel gives no model.
std::optional<std::uint64_t> PredictShaded(const CountedReuse& counted,
                                           std::span<const std::uint32_t> indices,
                                           TIndexLayout layout);

}  // namespace ardentis::analysis
