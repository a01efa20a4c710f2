#pragma once

// A least-recently-used vertex cache of a fixed number of entries: a miss inserts the index,
// evicting the one used longest ago; a hit makes the entry the most recently used. O(1) per
// access at any size and for any 32-bit index. It counts as TBasicVCache does in LRU mode.
//
// The entries are slots in a circular list from most to least recently used, closed by a
// sentinel slot, so that moving a slot to the front needs no test; each index remembers its
// slot, and a slot that holds another index (or none yet) means "not resident".

#include <cstdint>
#include <span>
#include <vector>

#include "reuse/IndexTable.h"

namespace ardentis::reuse {

class LruCache {
 public:
  static constexpr std::uint32_t kMaxSize = 1u << 24;

  // Throws std::invalid_argument for a size outside 1 to kMaxSize.
  explicit LruCache(std::uint32_t size);

  std::uint32_t Size() const { return size_; }

  // Empties the cache; the counters go on.
  void Clear();

  // One access: true on a hit; on a miss the index is inserted.
  bool Access(std::uint32_t index) {
    const std::uint32_t slot = table_.IsFlat(index) ? table_.Flat(index) : HashedSlot(index);
    if (slot < filled_ && slots_[slot].index == index) {
      ++hits_;
      MoveToFront(slot);
      return true;
    }
    Insert(index);
    return false;
  }

  // Accesses every index in order; returns how many of them missed.
  std::uint64_t AccessAll(std::span<const std::uint32_t> indices);

  std::uint64_t Hits() const { return hits_; }
  std::uint64_t Misses() const { return misses_; }
  std::uint64_t Accesses() const { return hits_ + misses_; }

 private:
  struct Slot {
    std::uint32_t index;
    std::uint32_t previous;  // towards the most recently used
    std::uint32_t next;      // towards the least recently used
  };

  std::uint32_t HashedSlot(std::uint32_t index);
  void Insert(std::uint32_t index);

  std::uint32_t Tail() const { return slots_[size_].previous; }

  void MoveToFront(std::uint32_t slot) {
    Slot& moved = slots_[slot];
    slots_[moved.previous].next = moved.next;
    slots_[moved.next].previous = moved.previous;
    PushFront(slot);
  }

  void PushFront(std::uint32_t slot) {
    Slot& sentinel = slots_[size_];
    slots_[slot].previous = size_;
    slots_[slot].next = sentinel.next;
    slots_[sentinel.next].previous = slot;
    sentinel.next = slot;
  }

  std::uint32_t size_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
  std::vector<Slot> slots_;   // size_ slots and the sentinel
  std::uint32_t filled_ = 0;  // slots 0 .. filled_ - 1 hold an index
  detail::IndexTable<std::uint32_t> table_{0};
};

}  // namespace ardentis::reuse
