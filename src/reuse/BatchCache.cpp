/*
 * Reads and writes the cache part of a batch setting and forwards each vertex access to the cache
 * it selects. The policy decides once, in the constructor, which type the variant holds; Clear and
 * Access then reach it through std::visit. An unlimited cache is the empty alternative, for which
 * both do nothing useful, so callers ask Limited first.
 */
#include "reuse/BatchCache.h"

#include "reuse/SettingText.h"

namespace ardentis::reuse {

std::optional<BatchCacheConfig> BatchCacheConfig::Parse(std::string_view text, std::string& error) {
  const std::size_t colon = text.find(':');
  const std::string name = Lowercase(text.substr(0, colon));
  BatchCacheConfig config;
  if (name == "fifo") {
    config.policy = Policy::kFifo;
  } else if (name == "lru") {
    config.policy = Policy::kLru;
  } else if (name == "direct") {
    config.policy = Policy::kDirect;
  } else {
    error = "cache= takes fifo:M, lru:M or direct:M";
    return std::nullopt;
  }
  // A name without a colon, such as "fifo", gets this far and is refused here with the message
  // about the number. "LRU:16" gives kLru with 16 entries, which Text writes as "lru:16".
  const std::optional<std::uint32_t> entries =
      colon == std::string_view::npos ? std::nullopt : ParseDecimal(text.substr(colon + 1));
  if (!entries || *entries < 1 || *entries > kMaxEntries) {
    error = "cache=" + name + ":M takes a number of entries from 1 to 65535";
    return std::nullopt;
  }
  config.entries = *entries;
  return config;
}

std::string BatchCacheConfig::Text() const {
  switch (policy) {
    case Policy::kFifo:
      return "fifo:" + std::to_string(entries);
    case Policy::kLru:
      return "lru:" + std::to_string(entries);
    case Policy::kDirect:
      return "direct:" + std::to_string(entries);
    case Policy::kAll:
      break;
  }
  return {};
}

BatchCache::BatchCache(const BatchCacheConfig& config) {
  switch (config.policy) {
    case BatchCacheConfig::Policy::kFifo:
      cache_.emplace<FifoCache>(config.entries);
      break;
    case BatchCacheConfig::Policy::kLru:
      cache_.emplace<LruCache>(config.entries);
      break;
    case BatchCacheConfig::Policy::kDirect:
      cache_.emplace<DirectMappedCache>(config.entries);
      break;
    // The variant starts with its first alternative, monostate, which is what Limited looks for.
    case BatchCacheConfig::Policy::kAll:
      break;
  }
}

void BatchCache::Clear() {
  std::visit(
      [](auto& cache) {
        if constexpr (requires { cache.Clear(); }) {
          cache.Clear();
        }
      },
      cache_);
}

// True means the vertex is reused, false that it has to be shaded. The empty alternative answers
// false each time, which would count every corner as shaded if a caller skipped Limited.
bool BatchCache::Access(std::uint32_t index) {
  return std::visit(
      [index](auto& cache) {
        if constexpr (requires { cache.Access(index); }) {
          return cache.Access(index);
        } else {
          return false;
        }
      },
      cache_);
}

}  // namespace ardentis::reuse
