/*
 * Tracks which vertex indices a post-transform cache still holds. Each index is stamped with the
 * current generation, so clearing leaves the per-index arrays alone unless the counter wraps.
 * Under the LRU rule the slots form a doubly linked list kept in arrays, most recent at the head,
 * and a miss reuses the tail.
 */
#include "platform/d3d8/VertexCache.h"

#include <algorithm>

namespace ardentis::d3d8 {

VertexCache::VertexCache(const VertexCacheConfig& config)
    : config_(config), stamp_(kIndexCount, 0) {
  if (config_.policy == VertexCacheConfig::Policy::None) {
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

void VertexCache::Clear() {
  if (++generation_ == 0) {
    // After 2^32 draws the stamps could repeat; start them afresh.
    std::fill(stamp_.begin(), stamp_.end(), 0u);
    // Zero stays unused, because a stamp of 0 marks an index not yet inserted.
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

// Leaves the slot's own links stale, so PushFront must follow.
void VertexCache::Unlink(std::uint32_t slot) {
  if (slot == head_) {
    head_ = next_[slot];
  } else {
    next_[previous_[slot]] = next_[slot];
  }
  if (slot == tail_) {
    tail_ = previous_[slot];
  } else {
    previous_[next_[slot]] = previous_[slot];
  }
}

void VertexCache::PushFront(std::uint32_t slot) {
  next_[slot] = head_;
  previous_[head_] = slot;
  previous_[slot] = slot;
  head_ = slot;
}

bool VertexCache::AccessLru(std::uint16_t index) {
  if (stamp_[index] == generation_) {
    std::uint32_t slot = slotOf_[index];
    // A current stamp is not enough, as the slot may have been reused: with 2 slots, after 5, 6,
    // 7, index 5 still points to a slot that now holds 7, so it misses.
    if (slotIndex_[slot] == index) {
      if (slot != head_) {
        Unlink(slot);
        PushFront(slot);
      }
      return true;
    }
  }
  std::uint32_t slot = tail_;
  if (config_.size > 1) {
    Unlink(slot);
    PushFront(slot);
  }
  slotIndex_[slot] = index;
  slotOf_[index] = static_cast<std::uint16_t>(slot);
  stamp_[index] = generation_;
  return false;
}

}  // namespace ardentis::d3d8
