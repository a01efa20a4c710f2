/*
 * Turns a counted classification back into a reuse model and runs index streams through it to
 * predict shaded vertices. There are two routes: ModelOf describes the shared layout and feeds
 * PredictShadedVertices, while ProfileModel needs a model for both layouts and feeds
 * PredictShaded. Either route gives nothing when its model cannot be built, and the model is
 * rebuilt on each prediction.
 */
#include "analysis/ReusePrediction.h"

#include <type_traits>
#include <variant>

#include "reuse/ModelRun.h"

namespace ardentis::analysis {

std::optional<reuse::ReuseModel> ModelOf(const CountedReuse& counted) {
  // A model found for the shared layout wins over the summary members, which are read only when it
  // is absent.
  if (counted.shared.model.has_value()) {
    return counted.shared.model;
  }
  switch (counted.kind) {
    case ReuseKind::Cache:
      // Sizes outside 1 to kMaxSize give no model, whichever the policy.
      if (counted.cacheSize == 0 || counted.cacheSize > reuse::FifoConfig::kMaxSize) {
        return std::nullopt;
      }
      // policy is optional; an empty one equals neither constant and so falls through to the empty
      // result.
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
      // Only the batch length is required; a distinct limit or whole-draw length that was not
      // found goes into the config as 0.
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

namespace {

std::optional<reuse::SingleLayoutModel> SingleLayout(const reuse::ReuseModel& model) {
  return std::visit(
      [](const auto& config) -> std::optional<reuse::SingleLayoutModel> {
        // The branch is chosen at compile time, so the conversion below is never instantiated for
        // LayoutConfig, which holds one model per layout and cannot itself be one of them.
        if constexpr (std::is_same_v<std::decay_t<decltype(config)>, reuse::LayoutConfig>) {
          return std::nullopt;
        } else {
          return reuse::SingleLayoutModel(config);
        }
      },
      model);
}

}  // namespace

std::optional<reuse::ReuseModel> ProfileModel(const CountedReuse& counted) {
  if (!counted.own.model.has_value() || !counted.shared.model.has_value()) {
    return std::nullopt;
  }
  // Equal models are returned as they are, so a LayoutConfig is built only when the layouts
  // differ.
  if (*counted.own.model == *counted.shared.model) {
    return counted.own.model;
  }
  const std::optional<reuse::SingleLayoutModel> own = SingleLayout(*counted.own.model);
  const std::optional<reuse::SingleLayoutModel> shared = SingleLayout(*counted.shared.model);
  if (!own.has_value() || !shared.has_value()) {
    return std::nullopt;
  }
  reuse::LayoutConfig layouts;
  layouts.own = *own;
  layouts.shared = *shared;
  return layouts;
}

std::optional<std::uint64_t> PredictShaded(const CountedReuse& counted,
                                           std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) {
  const std::optional<reuse::ReuseModel> model = ProfileModel(counted);
  if (!model.has_value()) {
    return std::nullopt;
  }
  return reuse::CountDraw(*model, indices, layout == TIndexLayout::Own).shaded;
}

}  // namespace ardentis::analysis
