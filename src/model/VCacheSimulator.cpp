/*
 * Simulates a vertex cache as an array of indices kept in eviction order, with a second array for
 * what was evicted. Access looks an index up with Find; a miss goes to Insert, which pushes the
 * back entry into the history and puts the new index in front, while a hit reorders entries only
 * in LRU mode. Reset allocates both arrays, so the constructor runs it before any access.
 */
#include "model/VCacheSimulator.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Assertion.h"

namespace {

constexpr const char* kUnit = "VCacheSimulator";

// The counters are 32-bit; on a very long run they wrap instead of overflowing.
void Count(std::int32_t& Counter) {
  Counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(Counter) + 1u);
}

// Moves Count slots one place towards the back.
void ShiftBack(std::uint32_t* Slots, std::int32_t Count) {
  // The two ranges overlap, which memmove allows and memcpy does not. Slots[Count] is written too,
  // so the array must hold at least Count + 1 slots.
  std::memmove(Slots + 1, Slots, static_cast<std::size_t>(Count) * sizeof(*Slots));
}

}  // namespace

TBasicVCache::TBasicVCache(std::int32_t CacheSize)
    : cacheSize_(CacheSize), historyLength_(DefaultHistoryLength) {
  if (CacheSize < 1) {
    throw std::invalid_argument("vertex cache size must be at least 1, got " +
                                std::to_string(CacheSize));
  }
  Reset(true, true);
}

void TBasicVCache::Access(std::uint32_t Index) {
  const std::int32_t position = Find(Index);
  if (position == -1) {
    Insert(Index);
  } else {
    if (IsLRU) {
      // With entries 7 5 9 4 and a hit on 9 at position 2, the shift gives 7 7 5 4 and the store
      // below makes it 9 7 5 4; entries behind the hit keep their places.
      if (cacheSize_ > 1 && position > 0) {
        ShiftBack(entries_.data(), position);
      }
      entries_[0] = Index;
    }
    Count(hitCount_);
  }
  Count(accessCount_);
}

void TBasicVCache::AccessTriangle(std::uint32_t Index0, std::uint32_t Index1,
                                  std::uint32_t Index2) {
  Access(Index0);
  Access(Index1);
  Access(Index2);
}

std::int32_t TBasicVCache::Find(std::uint32_t Index) const {
  const std::uint32_t* slots = entries_.data();
  for (std::int32_t position = 0; position < cacheSize_; ++position) {
    if (slots[position] == Index) {
      return position;
    }
  }
  return -1;
}

void TBasicVCache::Insert(std::uint32_t Index) {
  if (historyLength_ > 1) {
    ShiftBack(history_.data(), historyLength_ - 1);
  }
  // Saved before the shift below overwrites the back entry. Until the cache has filled, that entry
  // is EmptySlot, and EmptySlot goes into the history.
  history_[0] = entries_[cacheSize_ - 1];
  Count(missCount_);
  if (cacheSize_ > 1) {
    ShiftBack(entries_.data(), cacheSize_ - 1);
  }
  entries_[0] = Index;
}

std::uint32_t TBasicVCache::GetEntry(std::int32_t Position) const {
  ARDENTIS_ASSERT(Position >= 0 && Position < cacheSize_, kUnit, 154);
  return entries_[Position];
}

std::uint32_t TBasicVCache::GetHistory(std::int32_t Position) const {
  ARDENTIS_ASSERT(Position >= 0 && Position < historyLength_, kUnit, 137);
  return history_[Position];
}

void TBasicVCache::SetHistoryLength(std::int32_t Length) {
  ARDENTIS_ASSERT(Length >= 0, kUnit, 143);
  if (Length == 0) {
    throw std::invalid_argument("vertex cache history length must be at least 1, got 0");
  }
  if (Length == historyLength_) {
    return;
  }
  const std::int32_t previous = historyLength_;
  // Set before the call because Reset sizes the new history from this field.
  historyLength_ = Length;
  try {
    Reset(false, true);
  } catch (...) {
    historyLength_ = previous;  // the old history is still in place
    throw;
  }
}

void TBasicVCache::Reset(bool ResetEntries, bool ResetHistory) {
  // Both arrays are built before either is replaced, so a failed allocation changes nothing.
  std::vector<std::uint32_t> entries;
  std::vector<std::uint32_t> history;
  if (ResetEntries) {
    entries.assign(static_cast<std::size_t>(cacheSize_), EmptySlot);
  }
  if (ResetHistory) {
    history.assign(static_cast<std::size_t>(historyLength_), EmptySlot);
  }
  if (ResetEntries) {
    entries_ = std::move(entries);
  }
  if (ResetHistory) {
    history_ = std::move(history);
  }
  if (ResetEntries && ResetHistory) {
    accessCount_ = 0;
    hitCount_ = 0;
    missCount_ = 0;
  }
}
