#pragma once

// A least-recently-used vertex cache of a fixed number of entries: a miss inserts the index,
// evicting the one used longest ago; a hit makes the entry the most recently used. O(1) per
// access at any size and for any 32-bit index. It counts as TBasicVCache does in LRU mode.
//
// The entries are slots in a circular list from most to least recently used, closed by a
// sentinel slot, so that moving a slot to the front needs no test; each index remembers its
// slot, and a slot that holds another index (or none yet) means "not resident".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reuse/IndexTable.h"
#include "reuse/SettingText.h"

namespace ardentis::reuse {

class LruCache;

struct LruConfig {
  using Model = LruCache;
  static constexpr std::string_view kName = "lru";
  static constexpr std::string_view kSyntax = "lru:N";
  static constexpr std::uint32_t kMaxSize = 1u << 24;

  std::uint32_t size = 16;  // entries, 1 to kMaxSize

  static ConfigParse<LruConfig> Parse(std::string_view settings);
  std::string Settings() const { return std::to_string(size); }

  friend bool operator==(const LruConfig&, const LruConfig&) = default;
};

class LruCache {
 public:
  static constexpr std::uint32_t kMaxSize = LruConfig::kMaxSize;

  // Throws std::invalid_argument for a size outside 1 to kMaxSize.
  explicit LruCache(std::uint32_t size);
  explicit LruCache(const LruConfig& config) : LruCache(config.size) {}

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

  // As a reuse model (ModelRun.h): each draw starts with an empty cache, a miss is a shaded
  // vertex.
  void BeginDraw(std::size_t) { Clear(); }
  unsigned Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    unsigned shaded = Access(a) ? 0u : 1u;
    shaded |= Access(b) ? 0u : 2u;
    shaded |= Access(c) ? 0u : 4u;
    return shaded;
  }
  // The same for a device: shade(index) for each corner that misses, on the branch the miss
  // takes anyway, with no mask to build and test again.
  template <class Shade>
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, Shade&& shade) {
    if (!Access(a)) {
      shade(a);
    }
    if (!Access(b)) {
      shade(b);
    }
    if (!Access(c)) {
      shade(c);
    }
  }
  void Triangles(std::span<const std::uint32_t> indices) { AccessAll(indices); }
  std::uint64_t Shaded() const { return misses_; }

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
