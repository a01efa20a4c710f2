#include "reuse/CanonicalModel.h"

#include <algorithm>

namespace ardentis::reuse {

namespace {

BatchConfig Canonical(BatchConfig config) {
  using Policy = BatchCacheConfig::Policy;
  config.wholeDrawIndices = config.wholeDrawIndices / 3 * 3;
  if (config.maxDistinct >= config.maxIndices) {
    config.maxDistinct = 0;
  }
  if (!config.range && config.maxDistinct == 0 && config.wholeDrawIndices <= config.maxIndices) {
    config.wholeDrawIndices = 0;
  }
  BatchCacheConfig& cache = config.cache;
  if (cache.policy != Policy::kAll && cache.entries == 1) {
    cache.policy = Policy::kLru;
  }
  if (cache.policy == Policy::kFifo || cache.policy == Policy::kLru) {
    std::uint32_t mostVertices = config.maxDistinct != 0
                                     ? std::min(config.maxDistinct, config.maxIndices)
                                     : config.maxIndices;
    if (!config.range) {
      mostVertices = std::max(mostVertices, config.wholeDrawIndices);
    }
    if (cache.entries >= mostVertices) {
      cache = {};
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
