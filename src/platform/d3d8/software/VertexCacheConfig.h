#pragma once

// The software device's vertex reuse as it is chosen: a post-transform cache with its
// replacement rule and its number of entries, no reuse at all, or the batch reuse of current
// GPUs (a draw cut into batches of whole triangles, each distinct vertex shaded once a batch).

#include "reuse/BatchReuse.h"

namespace ardentis::d3d8 {

struct VertexCacheConfig {
  enum class Policy { None, Fifo, Lru, Batch };

  // {policy, size} for a cache, as most places write it; the batch model's setting last.
  constexpr VertexCacheConfig() = default;
  constexpr VertexCacheConfig(Policy withPolicy, unsigned withSize,
                              const reuse::BatchConfig& withBatch = {})
      : policy(withPolicy), size(withSize), batch(withBatch) {}

  Policy policy = Policy::Fifo;
  unsigned size = 16;        // entries; 0 with Policy::None and Policy::Batch
  reuse::BatchConfig batch;  // with Policy::Batch

  static constexpr unsigned kMaxSize = 256;
  friend bool operator==(const VertexCacheConfig&, const VertexCacheConfig&) = default;
};

}  // namespace ardentis::d3d8
