#pragma once

// A first-in-first-out vertex cache of a fixed number of entries: a miss inserts the index,
// evicting the one inserted longest ago; a hit changes nothing. O(1) per access at any size
// and for any 32-bit index. It counts as TBasicVCache does in FIFO mode.
//
// Each index remembers the insertion count at which it was inserted; it is resident while
// fewer than `size` insertions came after it. Emptying the cache moves the count on by
// `size`, which costs nothing per entry.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "reuse/IndexTable.h"
#include "reuse/SettingText.h"

namespace ardentis::reuse {

class FifoCache;

struct FifoConfig {
  using Model = FifoCache;
  static constexpr std::string_view kName = "fifo";
  static constexpr std::string_view kSyntax = "fifo:N";
  static constexpr std::uint32_t kMaxSize = 1u << 24;

  std::uint32_t size = 16;  // entries, 1 to kMaxSize

  static ConfigParse<FifoConfig> Parse(std::string_view settings);
  std::string Settings() const { return std::to_string(size); }

  friend bool operator==(const FifoConfig&, const FifoConfig&) = default;
};

class FifoCache {
 public:
  static constexpr std::uint32_t kMaxSize = FifoConfig::kMaxSize;

  // The insertion count stays below `renumberAt`; then every stamp is rewritten near 0 (tests
  // lower it to reach that). Throws std::invalid_argument for a size outside 1 to kMaxSize.
  explicit FifoCache(std::uint32_t size, std::uint32_t renumberAt = 1u << 31);
  explicit FifoCache(const FifoConfig& config) : FifoCache(config.size) {}

  std::uint32_t Size() const { return size_; }

  // Empties the cache; the counters go on.
  void Clear();

  // One access: true on a hit; on a miss the index is inserted.
  bool Access(std::uint32_t index) {
    if (table_.IsFlat(index)) [[likely]] {
      std::uint32_t& insertedAt = table_.Flat(index);
      if (now_ - insertedAt <= size_) {
        ++hits_;
        return true;
      }
      insertedAt = now_;
      Inserted();
      return false;
    }
    return AccessHashed(index);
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
  void Inserted() {
    ++misses_;
    if (++now_ >= renumberAt_) [[unlikely]] {
      Renumber();
    }
  }
  bool AccessHashed(std::uint32_t index);
  void Renumber();

  std::uint32_t size_;
  std::uint32_t renumberAt_;
  // The count of the next insertion; an index whose stamp is more than `size_` behind it is
  // not resident. It starts past `size_`, so that a stamp of 0 means "not resident".
  std::uint32_t now_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
  detail::IndexTable<std::uint32_t> table_{0};
  // The hashed insertions in order, so that they are dropped once evicted.
  struct HashedInsertion {
    std::uint32_t index;
    std::uint32_t insertedAt;
  };
  std::deque<HashedInsertion> hashedOrder_;
};

}  // namespace ardentis::reuse
