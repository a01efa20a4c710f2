#pragma once

// The software device's post-transform vertex cache. It decides, for each vertex index an
// indexed draw reads, whether the transformed and lit vertex is still cached (a hit) or must
// be processed again (a miss, which inserts it). FIFO evicts the entry inserted longest ago,
// LRU the one used longest ago; the cache starts empty at every draw call. With no cache, and
// with the batch model (which the device runs through reuse::BatchReuse), every access misses.
//
// Look-ups are constant time: a key's entry is found through a table over every key a draw
// may use, stamped with the draw call it belongs to, so emptying the cache costs nothing per
// key. The device keys a vertex by its index less the draw's lowest, so the table covers the
// draw's index range: every 16-bit index from the start, wider ranges of 32-bit indices as
// draws need them.

#include <cstdint>
#include <vector>

#include "platform/d3d8/software/VertexCacheConfig.h"

namespace ardentis::d3d8 {

class VertexCache {
 public:
  static constexpr std::uint32_t kIndexCount = 65536;

  explicit VertexCache(const VertexCacheConfig& config);

  const VertexCacheConfig& Config() const { return config_; }

  // Empties the cache for a draw whose keys lie below `keys`; the table grows to cover them
  // (it covers kIndexCount from the start).
  void Clear(std::uint32_t keys = kIndexCount);

  // One access: true on a hit; on a miss the key is inserted (evicting an entry when full).
  bool Access(std::uint32_t index) {
    switch (config_.policy) {
      case VertexCacheConfig::Policy::Fifo:
        return AccessAs<VertexCacheConfig::Policy::Fifo>(index);
      case VertexCacheConfig::Policy::Lru:
        return AccessAs<VertexCacheConfig::Policy::Lru>(index);
      case VertexCacheConfig::Policy::None:
      case VertexCacheConfig::Policy::Batch:  // no cache: the device's batch model reuses
        break;
    }
    return false;
  }

  // The same for a policy known to the caller (it must be Config().policy), so that a draw
  // call's loop over its indices inlines the look-up.
  template <VertexCacheConfig::Policy kPolicy>
  bool AccessAs(std::uint32_t index) {
    if constexpr (kPolicy == VertexCacheConfig::Policy::Fifo) {
      return AccessFifo(index);
    } else if constexpr (kPolicy == VertexCacheConfig::Policy::Lru) {
      return AccessLru(index);
    } else {
      return false;
    }
  }

 private:
  bool AccessFifo(std::uint32_t index) {
    // Resident when inserted in this draw and fewer than `size` insertions came after it.
    if (stamp_[index] == generation_ && insertions_ - insertedAt_[index] <= config_.size) {
      return true;
    }
    stamp_[index] = generation_;
    insertedAt_[index] = insertions_++;
    return false;
  }

  bool AccessLru(std::uint32_t index) {
    if (stamp_[index] == generation_) {
      const std::uint32_t slot = slotOf_[index];
      if (slotIndex_[slot] == index) {
        if (slot != head_) {
          Unlink(slot);
          PushFront(slot);
        }
        return true;
      }
    }
    const std::uint32_t slot = tail_;
    if (config_.size > 1) {
      Unlink(slot);
      PushFront(slot);
    }
    slotIndex_[slot] = static_cast<std::int64_t>(index);
    slotOf_[index] = static_cast<std::uint16_t>(slot);
    stamp_[index] = generation_;
    return false;
  }

  void Unlink(std::uint32_t slot) {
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

  void PushFront(std::uint32_t slot) {
    next_[slot] = head_;
    previous_[head_] = slot;
    previous_[slot] = slot;
    head_ = slot;
  }

  VertexCacheConfig config_;
  std::uint32_t generation_ = 1;
  std::vector<std::uint32_t> stamp_;  // per key: the generation of its table entry
  // FIFO: per key, the insertion count when it was inserted.
  std::vector<std::uint32_t> insertedAt_;
  std::uint32_t insertions_ = 0;
  // LRU: per key, its slot; slots in a list from most to least recently used.
  std::vector<std::uint16_t> slotOf_;
  std::vector<std::int64_t> slotIndex_;  // -1: empty
  std::vector<std::uint32_t> previous_;
  std::vector<std::uint32_t> next_;
  std::uint32_t head_ = 0;
  std::uint32_t tail_ = 0;
};

}  // namespace ardentis::d3d8
