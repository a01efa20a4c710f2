#include "analysis/ModelCounters.h"

#include "analysis/ReusePrediction.h"

namespace ardentis::analysis {

std::optional<std::uint64_t> TCacheModelCounter::CountShaded(std::span<const std::uint32_t> indices,
                                                             TIndexLayout) {
  CountedReuse cache;
  cache.kind = ReuseKind::Cache;
  cache.cacheSize = static_cast<std::uint32_t>(cacheSize_);
  cache.policy = lru_ ? CachePolicy::Lru : CachePolicy::Fifo;
  return PredictShadedVertices(cache, indices);
}

std::optional<std::uint64_t> TBatchModelCounter::CountShaded(std::span<const std::uint32_t> indices,
                                                             TIndexLayout) {
  return reuse::CountShadedVertices(config_, indices.first(indices.size() - indices.size() % 3));
}

}  // namespace ardentis::analysis
