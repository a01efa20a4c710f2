#include "reuse/CanonicalModel.h"

#include <cstdint>

namespace ardentis::reuse {

namespace {

// Where a FIFO or LRU cache inside batches can show: a region of `indices` indices holding at
// most `distinct` vertices.
struct CacheRegion {
  std::uint32_t indices = 0;
  std::uint32_t distinct = 0;
  // An eviction shows only when the evicted vertex comes back: M + 1 distinct vertices and
  // one more index.
  bool ShowsEviction(std::uint32_t entries) const {
    return entries + 1 <= distinct && entries + 2 <= indices;
  }
  // The replacement rule shows only when a hit came before the eviction, and one more index.
  bool ShowsRule(std::uint32_t entries) const {
    return entries + 1 <= distinct && entries + 3 <= indices;
  }
};

BatchConfig Canonical(BatchConfig config) {
  using Policy = BatchCacheConfig::Policy;
  config.wholeDrawIndices = config.wholeDrawIndices / 3 * 3;
  if (config.maxDistinct >= config.maxIndices) {
    config.maxDistinct = 0;
  }
  // Without range, a draw of at most B indices reused whole differs from one batch only where
  // the distinct limit would cut it: D + 1 vertices and a reference to one before the cut,
  // in whole triangles.
  const std::uint32_t shortestCut =
      config.maxDistinct == 0 ? 0 : (config.maxDistinct + 1) / 3 * 3 + 3;
  if (!config.range && config.wholeDrawIndices <= config.maxIndices &&
      (config.maxDistinct == 0 || config.wholeDrawIndices < shortestCut)) {
    config.wholeDrawIndices = 0;
  }
  if (config.range && config.wholeDrawIndices <= config.maxIndices) {
    config.rangeFromZero = false;  // no draw past a batch takes the range path anyway
  }
  BatchCacheConfig& cache = config.cache;
  if (cache.policy != Policy::kAll && cache.entries == 1) {
    cache.policy = Policy::kLru;
  }
  if (cache.policy == Policy::kFifo || cache.policy == Policy::kLru) {
    const CacheRegion batch{config.maxIndices,
                            config.maxDistinct != 0 ? config.maxDistinct : config.maxIndices};
    // Draws reused whole without the range path are one batch without a distinct limit.
    const CacheRegion whole = config.range
                                  ? CacheRegion{}
                                  : CacheRegion{config.wholeDrawIndices, config.wholeDrawIndices};
    if (!batch.ShowsEviction(cache.entries) && !whole.ShowsEviction(cache.entries)) {
      cache = {};
    } else if (!batch.ShowsRule(cache.entries) && !whole.ShowsRule(cache.entries)) {
      cache.policy = Policy::kLru;
    }
  }
  return config;
}

ReuseModel Canonical(const FifoConfig& config) {
  if (config.size == 1) {
    return LruConfig{1};
  }
  return config;
}

template <class Config>
ReuseModel Canonical(const Config& config) {
  return config;
}

}  // namespace

ReuseModel CanonicalReuseModel(const ReuseModel& model) {
  return std::visit([](const auto& config) -> ReuseModel { return Canonical(config); }, model);
}

std::string FormatCanonicalReuseModel(const ReuseModel& model) {
  return FormatReuseModel(CanonicalReuseModel(model));
}

}  // namespace ardentis::reuse
