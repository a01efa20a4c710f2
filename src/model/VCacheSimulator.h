#pragma once

// Software model of a graphics adapter's post-transform vertex cache. Position 0 of the
// entries is the front (the most recently inserted index, or in LRU mode the most recently
// used one); the back entry is the next to be evicted. Evicted indices go to a short
// history, most recent first, which lets callers pick indices that are sure to miss.

#include <cstdint>
#include <span>
#include <vector>

class TBasicVCache {
 public:
  // Marks an empty slot in the entries and the history; never a vertex index.
  static constexpr std::uint32_t EmptySlot = 0xFFFFFFFFu;
  static constexpr std::int32_t DefaultHistoryLength = 16;

  // Throws std::invalid_argument for a size below 1: a miss needs a slot to evict.
  explicit TBasicVCache(std::int32_t CacheSize);
  virtual ~TBasicVCache() = default;

  // One access, counted as a hit or a miss. A miss inserts the index at the front.
  virtual void Access(std::uint32_t Index);
  // Three accesses in order, each through Access.
  void AccessTriangle(std::uint32_t Index0, std::uint32_t Index1, std::uint32_t Index2);
  // First position that holds Index, or -1.
  std::int32_t Find(std::uint32_t Index) const;
  // Inserts at the front and evicts the back entry into the history, without looking for
  // Index first; counts a miss.
  void Insert(std::uint32_t Index);

  std::uint32_t GetEntry(std::int32_t Position) const;
  std::uint32_t GetHistory(std::int32_t Position) const;

  // A different length clears the history and keeps the entries and counters. A negative
  // length is a programming error; 0 throws std::invalid_argument (a miss would have no
  // history slot to write).
  void SetHistoryLength(std::int32_t Length);

  // Empties the entries and/or the history; the counters restart only when both are reset.
  void Reset(bool ResetEntries, bool ResetHistory);

  std::int32_t CacheSize() const { return cacheSize_; }
  std::int32_t HistoryLength() const { return historyLength_; }
  std::int32_t AccessCount() const { return accessCount_; }
  std::int32_t MissCount() const { return missCount_; }
  std::int32_t HitCount() const { return hitCount_; }
  std::span<const std::uint32_t> Entries() const { return entries_; }
  std::span<const std::uint32_t> History() const { return history_; }

  // True: a hit moves the entry to the front. False: hits change nothing (FIFO).
  bool IsLRU = false;

 private:
  std::int32_t cacheSize_;
  std::vector<std::uint32_t> entries_;
  std::int32_t historyLength_;
  std::vector<std::uint32_t> history_;
  std::int32_t accessCount_ = 0;
  std::int32_t missCount_ = 0;
  std::int32_t hitCount_ = 0;
};
