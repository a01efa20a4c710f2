#include "analysis/ReusePrediction.h"

#include "reuse/ModelRun.h"

namespace ardentis::analysis {

std::optional<reuse::ReuseModel> ModelOf(const CountedReuse& counted) {
  switch (counted.kind) {
    case ReuseKind::Cache:
      if (counted.cacheSize == 0 || counted.cacheSize > reuse::FifoConfig::kMaxSize) {
        return std::nullopt;
      }
      if (counted.policy == kFifoPolicy) {
        return reuse::FifoConfig{counted.cacheSize};
      }
      if (counted.policy == kLruPolicy) {
        return reuse::LruConfig{counted.cacheSize};
      }
      return std::nullopt;
    case ReuseKind::Batch: {
      if (!counted.batchIndices.has_value()) {
        return std::nullopt;
      }
      reuse::BatchConfig config;
      config.maxIndices = *counted.batchIndices;
      config.maxDistinct = counted.batchDistinct.value_or(0);
      config.wholeDrawIndices = counted.wholeDrawIndices.value_or(0);
      return config;
    }
    case ReuseKind::None:
      return reuse::NoReuseConfig{};
    case ReuseKind::Unavailable:
      break;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> PredictShadedVertices(const CountedReuse& counted,
                                                   std::span<const std::uint32_t> indices) {
  const std::optional<reuse::ReuseModel> model = ModelOf(counted);
  if (!model.has_value()) {
    return std::nullopt;
  }
  return reuse::CountDraw(*model, indices).shaded;
}

}  // namespace ardentis::analysis
