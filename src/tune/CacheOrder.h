#pragma once

// The order inside each batch, for batch reuse through a cache (cache=fifo:M, lru:M,
// direct:M): which triangles share a batch decides how many vertices it holds, but whether
// each is shaded once depends on the order of the batch's triangles, since a vertex that
// the cache let go is shaded again (in a direct-mapped cache, two vertices of the same slot
// whose uses interleave).
//
// Each batch is ordered afresh, greedily: the next triangle is the one that misses the
// fewest corners and evicts the fewest vertices the batch still needs; the batch keeps its
// old order where that shades no more. Reordering inside a batch never moves a cut: the
// batch holds the same triangles, so the same distinct vertices.

#include <cstdint>
#include <span>
#include <vector>

#include "reuse/BatchReuse.h"

namespace ardentis::tune {

// `indices` with each batch's triangles reordered for the cache; unchanged where the model
// has no cache in its batches or shades the draw's range whatever the order.
std::vector<std::uint32_t> OrderForBatchCache(std::span<const std::uint32_t> indices,
                                              std::uint32_t vertexCount,
                                              const reuse::BatchConfig& config);

// The whole draw ordered the same way for a classic cache (FIFO or LRU, one that is never
// emptied), ties going to the order of `indices`.
std::vector<std::uint32_t> OrderForCache(std::span<const std::uint32_t> indices,
                                         std::uint32_t vertexCount,
                                         const reuse::BatchCacheConfig& cache);

}  // namespace ardentis::tune
