#pragma once

// Per-vertex state of the cache models, kept for any 32-bit index at O(1) per look-up.
//
// Small indices address a flat table directly, which is what makes the models as fast as a
// plain array. The table grows on demand, but only while its size stays within a multiple of
// the accesses made so far (and a fixed cap), so memory follows the work done, never the
// largest index alone: a stream of a few indices near 4e9 costs a few hash entries, not 16 GB.
// Indices beyond the flat table live in a hash map, which the models keep down to the
// entries that are resident in the cache.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ardentis::reuse::detail {

template <class Value>
class IndexTable {
 public:
  // The flat table's least and greatest sizes, and how many entries it may have per access.
  static constexpr std::uint64_t kMinFlat = 1024;
  static constexpr std::uint64_t kFreeFlat = 1u << 16;
  static constexpr std::uint64_t kMaxFlat = 1u << 24;
  static constexpr std::uint64_t kFlatPerAccess = 2;

  explicit IndexTable(Value absent) : absent_(absent) {}

  bool IsFlat(std::uint32_t index) const { return index < flat_.size(); }
  Value& Flat(std::uint32_t index) { return flat_[index]; }

  // Widens the flat table to cover `index` when `accesses` allow it; true if it now does.
  // Hashed entries that the wider table covers move into it.
  bool TryWiden(std::uint32_t index, std::uint64_t accesses) {
    const std::uint64_t wanted = std::bit_ceil(std::max<std::uint64_t>(index + 1ull, kMinFlat));
    const std::uint64_t allowed =
        std::min(kMaxFlat, std::max(kFreeFlat, accesses * kFlatPerAccess));
    if (wanted > allowed) {
      return false;
    }
    flat_.resize(wanted, absent_);
    for (auto entry = hashed_.begin(); entry != hashed_.end();) {
      if (entry->first < wanted) {
        flat_[entry->first] = entry->second;
        entry = hashed_.erase(entry);
      } else {
        ++entry;
      }
    }
    return true;
  }

  // Hashed entries, for indices the flat table does not cover.
  Value Hashed(std::uint32_t index) const {
    const auto found = hashed_.find(index);
    return found == hashed_.end() ? absent_ : found->second;
  }
  void SetHashed(std::uint32_t index, Value value) { hashed_[index] = value; }
  void EraseHashed(std::uint32_t index) { hashed_.erase(index); }
  void ClearHashed() { hashed_.clear(); }

  // Every stored value, flat and hashed, for a rewrite of them all.
  template <class Rewrite>
  void RewriteAll(Rewrite rewrite) {
    for (Value& value : flat_) {
      value = rewrite(value);
    }
    for (auto& entry : hashed_) {
      entry.second = rewrite(entry.second);
    }
  }

 private:
  Value absent_;
  std::vector<Value> flat_;
  std::unordered_map<std::uint32_t, Value> hashed_;
};

}  // namespace ardentis::reuse::detail
