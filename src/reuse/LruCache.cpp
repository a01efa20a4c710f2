#include "reuse/LruCache.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace ardentis::reuse {

ConfigParse<LruConfig> LruConfig::Parse(std::string_view settings) {
  std::string error;
  const std::optional<std::uint32_t> entries = ParseEntries(settings, kMaxSize, error);
  if (!entries) {
    return {std::nullopt, std::move(error)};
  }
  return {LruConfig{*entries}, {}};
}

LruCache::LruCache(std::uint32_t size) : size_(size) {
  if (size < 1 || size > kMaxSize) {
    throw std::invalid_argument("an LRU cache takes 1 to " + std::to_string(kMaxSize) +
                                " entries, got " + std::to_string(size));
  }
  slots_.resize(std::size_t{size} + 1);
  Clear();
}

void LruCache::Clear() {
  filled_ = 0;
  slots_[size_].previous = slots_[size_].next = size_;
  table_.ClearHashed();
}

std::uint64_t LruCache::AccessAll(std::span<const std::uint32_t> indices) {
  // The same as Access for each index, without a branch on hit or miss once the cache is
  // full: a hit moves its slot to the front, a miss the tail's, which takes the new index.
  const std::uint64_t before = misses_;
  for (const std::uint32_t index : indices) {
    if (!table_.IsFlat(index) || filled_ < size_) [[unlikely]] {
      Access(index);
      continue;
    }
    const std::uint32_t found = table_.Flat(index);
    const bool hit = found < size_ && slots_[found].index == index;
    const std::uint32_t slot = hit ? found : Tail();
    const std::uint32_t evicted = slots_[slot].index;
    if (!table_.IsFlat(evicted)) [[unlikely]] {
      table_.EraseHashed(evicted);
    }
    MoveToFront(slot);
    slots_[slot].index = index;
    table_.Flat(index) = slot;
    misses_ += !hit;
    hits_ += hit;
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
    PushFront(slot);
  } else {
    slot = Tail();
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
