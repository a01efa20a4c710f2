#include "platform/d3d8/software/VertexCache.h"

#include <algorithm>

namespace ardentis::d3d8 {

VertexCache::VertexCache(const VertexCacheConfig& config)
    : config_(config), stamp_(kIndexCount, 0) {
  if (config_.policy == VertexCacheConfig::Policy::None ||
      config_.policy == VertexCacheConfig::Policy::Batch) {
    config_.size = 0;
  }
  if (config_.policy == VertexCacheConfig::Policy::Fifo) {
    insertedAt_.assign(kIndexCount, 0);
  }
  if (config_.policy == VertexCacheConfig::Policy::Lru) {
    slotOf_.assign(kIndexCount, 0);
    slotIndex_.assign(config_.size, -1);
    previous_.assign(config_.size, 0);
    next_.assign(config_.size, 0);
  }
  Clear();
}

void VertexCache::Clear(std::uint32_t keys) {
  if (keys > stamp_.size() && config_.size > 0) {
    // New entries carry stamp 0, which no generation has. Without a cache nothing is looked up.
    stamp_.resize(keys, 0);
    if (config_.policy == VertexCacheConfig::Policy::Fifo) {
      insertedAt_.resize(keys, 0);
    }
    if (config_.policy == VertexCacheConfig::Policy::Lru) {
      slotOf_.resize(keys, 0);
    }
  }
  if (++generation_ == 0) {
    // After 2^32 draws the stamps could repeat; start them afresh.
    std::fill(stamp_.begin(), stamp_.end(), 0u);
    generation_ = 1;
  }
  insertions_ = 0;
  if (config_.policy == VertexCacheConfig::Policy::Lru) {
    // All slots empty, linked 0 → size - 1; an insertion always takes the tail.
    for (std::uint32_t slot = 0; slot < config_.size; ++slot) {
      slotIndex_[slot] = -1;
      previous_[slot] = slot == 0 ? 0 : slot - 1;
      next_[slot] = slot + 1 == config_.size ? slot : slot + 1;
    }
    head_ = 0;
    tail_ = config_.size - 1;
  }
}

}  // namespace ardentis::d3d8
