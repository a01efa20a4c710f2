#include "reuse/LruCache.h"

#include <stdexcept>
#include <string>

namespace ardentis::reuse {

LruCache::LruCache(std::uint32_t size) : size_(size) {
  if (size < 1 || size > kMaxSize) {
    throw std::invalid_argument("an LRU cache takes 1 to " + std::to_string(kMaxSize) +
                                " entries, got " + std::to_string(size));
  }
  slots_.resize(size);
}

void LruCache::Clear() {
  filled_ = 0;
  table_.ClearHashed();
}

std::uint64_t LruCache::AccessAll(std::span<const std::uint32_t> indices) {
  const std::uint64_t before = misses_;
  for (const std::uint32_t index : indices) {
    Access(index);
  }
  return misses_ - before;
}

std::uint32_t LruCache::HashedSlot(std::uint32_t index) {
  if (table_.TryWiden(index, Accesses())) {
    return table_.Flat(index);
  }
  // A missing entry reads as slot 0, which Access checks like any other.
  return table_.Hashed(index);
}

void LruCache::Insert(std::uint32_t index) {
  ++misses_;
  std::uint32_t slot;
  if (filled_ < size_) {
    slot = filled_++;
    if (slot == 0) {
      head_ = tail_ = 0;
    } else {
      slots_[slot].next = head_;
      slots_[head_].previous = slot;
      head_ = slot;
    }
  } else {
    slot = tail_;
    const std::uint32_t evicted = slots_[slot].index;
    if (!table_.IsFlat(evicted)) {
      table_.EraseHashed(evicted);
    }
    MoveToFront(slot);
  }
  slots_[slot].index = index;
  if (table_.IsFlat(index)) {
    table_.Flat(index) = slot;
  } else {
    table_.SetHashed(index, slot);
  }
}

}  // namespace ardentis::reuse
