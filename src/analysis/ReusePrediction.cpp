#include "analysis/ReusePrediction.h"

#include <limits>

#include "model/VCacheSimulator.h"

namespace ardentis::analysis {

std::optional<reuse::BatchConfig> BatchModelOf(const CountedReuse& counted) {
  if (counted.kind != ReuseKind::Batch || !counted.batchIndices.has_value()) {
    return std::nullopt;
  }
  reuse::BatchConfig config;
  config.maxIndices = *counted.batchIndices;
  config.maxDistinct = counted.batchDistinct.value_or(0);
  config.wholeDrawIndices = counted.wholeDrawIndices.value_or(0);
  return config;
}

std::optional<std::uint64_t> PredictShadedVertices(const CountedReuse& counted,
                                                   std::span<const std::uint32_t> indices) {
  const std::span<const std::uint32_t> triangles =
      indices.first(indices.size() - indices.size() % 3);
  switch (counted.kind) {
    case ReuseKind::Cache: {
      if (counted.policy == CachePolicy::Other || counted.cacheSize == 0) {
        return std::nullopt;
      }
      // The model counts in 32 bits.
      if (triangles.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
      }
      TBasicVCache cache(static_cast<std::int32_t>(counted.cacheSize));
      cache.IsLRU = counted.policy == CachePolicy::Lru;
      for (const std::uint32_t index : triangles) {
        cache.Access(index);
      }
      const auto misses = static_cast<std::uint64_t>(cache.MissCount());
      return misses;
    }
    case ReuseKind::Batch: {
      const std::optional<reuse::BatchConfig> config = BatchModelOf(counted);
      if (!config.has_value()) {
        return std::nullopt;
      }
      return reuse::CountShadedVertices(*config, triangles);
    }
    case ReuseKind::None:
      return triangles.size();
    case ReuseKind::Unavailable:
      break;
  }
  return std::nullopt;
}

}  // namespace ardentis::analysis
