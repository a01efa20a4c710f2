#pragma once

// An order of our own for batch reuse: the draw is cut in order into batches, each shading
// its distinct vertices once, so the fewer distinct vertices per batch the better.
//
// Each batch is filled with a compact patch: grown from a seed triangle across shared
// vertices, taking first the triangles whose corners the batch already holds, then those
// whose one new vertex completes the most other triangles, until the batch is full. Then triangles
// are swapped between batches where the exact count per batch goes down, keeping every batch's cut
// where the model puts it.

#include <cstdint>
#include <span>
#include <vector>

#include "reuse/BatchReuse.h"

namespace ardentis::tune {

// The patches alone, before the swaps.
std::vector<std::uint32_t> BatchPatchOrder(std::span<const std::uint32_t> indices,
                                           std::uint32_t vertexCount,
                                           const reuse::BatchConfig& config);

// `indices` improved by swapping triangles between the batches the model cuts it into; at
// most `passes` passes over the triangles.
std::vector<std::uint32_t> ImproveBatches(std::span<const std::uint32_t> indices,
                                          std::uint32_t vertexCount,
                                          const reuse::BatchConfig& config, int passes = 4);

}  // namespace ardentis::tune
