#pragma once

// The cache a batch reuses through: none (every vertex already shaded in the batch is
// reused), or FIFO, LRU or direct-mapped of a number of entries, emptied at each batch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "reuse/DirectMappedCache.h"
#include "reuse/FifoCache.h"
#include "reuse/LruCache.h"

namespace ardentis::reuse {

struct BatchCacheConfig {
  enum class Policy { kAll, kFifo, kLru, kDirect };
  static constexpr std::uint32_t kMaxEntries = 65535;

  Policy policy = Policy::kAll;
  std::uint32_t entries = 0;  // 1 to kMaxEntries, except for kAll

  // "fifo:M", "lru:M" or "direct:M", in any letter case.
  static std::optional<BatchCacheConfig> Parse(std::string_view text, std::string& error);
  std::string Text() const;  // empty for kAll

  friend bool operator==(const BatchCacheConfig&, const BatchCacheConfig&) = default;
};

class BatchCache {
 public:
  explicit BatchCache(const BatchCacheConfig& config);

  // False for kAll: the batch's own set of shaded vertices decides.
  bool Limited() const { return !std::holds_alternative<std::monostate>(cache_); }

  void Clear();
  bool Access(std::uint32_t index);

 private:
  std::variant<std::monostate, FifoCache, LruCache, DirectMappedCache> cache_;
};

}  // namespace ardentis::reuse
