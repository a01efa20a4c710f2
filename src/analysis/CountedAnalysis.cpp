/*
 * Finds how vertices are reused by counting the shaded ones over chosen draws, and puts the
 * finding into words. RunCountedAnalysis classifies the own layout, then sweeps fans and
 * classifies the shared layout through one TLayoutDraws; a FIFO or LRU model found there must also
 * explain a probe stream. The older members are then derived from the shared model, and the
 * profile is validated last. A failed draw at any stage replaces the whole result with an
 * unavailable one. The remaining functions only read a finished result, to compare it with the
 * timing or describe it.
 */
#include "analysis/CountedAnalysis.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "analysis/LayoutClassifier.h"
#include "analysis/ReusePrediction.h"
#include "analysis/Validation.h"
#include "model/StrategyIndexGenerator.h"
#include "reuse/ModelRun.h"

namespace ardentis::analysis {

// ---------------------------------------------------------------------------------------------
// Streams

std::vector<std::uint32_t> FanStream(std::uint32_t fanVertices, std::uint32_t triangles) {
  // (0, 1, 2), (0, 2, 3), ..., (0, N - 1, 1), and round the ring again, as the test fan.
  std::vector<std::uint32_t> indices;
  // Widened before use, because a 32-bit product would wrap for very large triangle counts.
  indices.reserve(3 * std::size_t{triangles});
  // Vertex 0 is the hub and the others form the ring. Sizes below 3 count as 3, so the ring has at
  // least 2 vertices and the modulo never divides by zero. With 5 vertices the ring is 4: triangle
  // 3 is (0, 4, 1) and triangle 4 is (0, 1, 2) again.
  const std::uint32_t ring = std::max(fanVertices, 3u) - 1;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    indices.insert(indices.end(), {0, 1 + t % ring, 1 + (t + 1) % ring});
  }
  return indices;
}

std::vector<std::uint32_t> RepeatedTriangleStream(std::uint32_t indexCount) {
  // Rounded down to whole triangles: 8 gives the 6 indices 0 1 2 0 1 2, and anything below 3 gives
  // an empty stream.
  std::vector<std::uint32_t> indices(indexCount - indexCount % 3);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::uint32_t>(i % 3);
  }
  return indices;
}

std::vector<std::uint32_t> StrategyProbeStream(std::uint32_t cacheSize) {
  const auto size = static_cast<std::int32_t>(cacheSize);
  // Looks for the first pool from 100 up that the generator accepts for this size. The loop also
  // ends at MaxVertexPool without having found one, so validity is asked again after it.
  std::int32_t pool = 100;
  while (pool < TCacheStrategyIndexGenerator::MaxVertexPool &&
         !TCacheStrategyIndexGenerator::IsValidSize(size, pool)) {
    ++pool;
  }
  if (TCacheStrategyIndexGenerator::IsValidSize(size, pool)) {
    const TCacheStrategyIndexGenerator generator(size, pool);
    const auto& probe = generator.StreamIndices(TCacheStrategyIndexGenerator::StreamProbe);
    // Copied into unsigned indices, since the generator ends with this block.
    return std::vector<std::uint32_t>(probe.begin(), probe.end());
  }
  // Too small for the generator: a fixed pseudo-random stream, on which FIFO and LRU caches
  // of a few entries miss differently.
  std::vector<std::uint32_t> indices(TCacheStrategyIndexGenerator::IndexCount);
  // A fixed start value makes the stream the same on every run, so measured and simulated counts
  // can be compared and repeated.
  std::uint32_t state = 12345;
  for (std::uint32_t& index : indices) {
    state = state * 1103515245u + 12345u;
    // The high bits are used because the low bits of such a generator repeat after short periods.
    // There are two more vertices than cache entries, so the cache cannot hold them all: size 4
    // draws from vertices 0 to 5.
    index = (state >> 16) % (cacheSize + 2);
  }
  return indices;
}

namespace {

// Starts from a fresh result, so whatever was gathered before the failure is dropped.
CountedReuse NotAvailable(std::string reason) {
  CountedReuse counted;
  counted.kind = ReuseKind::Unavailable;
  counted.unavailableReason = std::move(reason);
  return counted;
}

CountedLayout LayoutResult(const TLayoutClassification& classification) {
  CountedLayout layout;
  layout.model = classification.model;
  layout.unavailableReason = classification.unavailableReason;
  return layout;
}

// The members that readers of the JSON knew before layouts were told apart, from the shared
// layout's model.
void DescribeSharedLayoutAsBefore(CountedReuse& counted) {
  // Stays in force for a model that none of the branches below handles; such a model is still
  // found in counted.shared.
  counted.kind = ReuseKind::Unavailable;
  if (!counted.shared.model.has_value()) {
    counted.unavailableReason = counted.shared.unavailableReason;
    counted.strategyCounts.reset();  // they go with a cache
    return;
  }
  counted.unavailableReason.clear();
  std::visit(
      [&counted](const auto& config) {
        using Config = std::decay_t<decltype(config)>;
        if constexpr (std::is_same_v<Config, reuse::NoReuseConfig>) {
          counted.kind = ReuseKind::None;
        } else if constexpr (std::is_same_v<Config, reuse::FifoConfig> ||
                             std::is_same_v<Config, reuse::LruConfig>) {
          counted.kind = ReuseKind::Cache;
          counted.cacheSize = config.size;
          counted.policy = CachePolicy::Of<Config>();
        } else if constexpr (std::is_same_v<Config, reuse::BatchConfig>) {
          counted.kind = ReuseKind::Batch;
          counted.batchIndices = config.maxIndices;
          // Zero means there is no such limit. The optional then stays unset, and the description
          // leaves the limit out.
          if (config.maxDistinct != 0) {
            counted.batchDistinct = config.maxDistinct;
          }
          if (config.wholeDrawIndices != 0) {
            counted.wholeDrawIndices = config.wholeDrawIndices;
          }
        }
      },
      *counted.shared.model);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The experiments

CountedReuse RunCountedAnalysis(TShadedVertexCounter& counter, const TCountedLimits& limits) {
  const TLayoutLimits layoutLimits{limits.longestDraw, limits.largestFan};
  TLayoutDraws own(counter, TIndexLayout::Own);
  const TLayoutClassification ownClass = ClassifyLayout(own, layoutLimits);
  // Checked before the shared layout is touched, so no further draws are made after a failure.
  if (own.Failed()) {
    return NotAvailable("a counted draw failed");
  }
  CountedReuse counted;
  TLayoutDraws shared(counter, TIndexLayout::Shared);
  // The fan of every size the timed sweep draws, for the curves and the timing; the shared
  // layout's model must reproduce these counts too.
  for (std::uint32_t size = 3; size <= limits.sweptFanSizes && !shared.Failed(); ++size) {
    // A failed count leaves no entry for its size, and the loop condition then ends the sweep.
    if (const auto shaded = shared.Count(FanStream(size, limits.fanTriangles))) {
      counted.fan[size] = *shaded;
    }
  }
  // Runs on the same TLayoutDraws as the sweep and after it, so that the fan counts are there for
  // the model to be held against.
  TLayoutClassification sharedClass = ClassifyLayout(shared, layoutLimits);
  // At most one of the two pointers is set. Both point into sharedClass.model and dangle once it
  // is reset below, so the size is copied out first.
  const auto* cache =
      sharedClass.model.has_value() ? std::get_if<reuse::FifoConfig>(&*sharedClass.model) : nullptr;
  const auto* lru =
      sharedClass.model.has_value() ? std::get_if<reuse::LruConfig>(&*sharedClass.model) : nullptr;
  if (cache != nullptr || lru != nullptr) {
    // The strategy generator's probe, set beside both simulations, as the timing's strategy
    // test draws it.
    const std::uint32_t size = cache != nullptr ? cache->size : lru->size;
    const std::vector<std::uint32_t> probe = StrategyProbeStream(size);
    if (const auto measured = shared.Count(probe)) {
      // The same indices are counted on the device and run through both simulations at the found
      // size, so the three numbers can be compared directly.
      counted.strategyCounts = CountedReuse::StrategyCounts{
          *measured, reuse::CountDraw(reuse::FifoConfig{size}, probe).shaded,
          reuse::CountDraw(reuse::LruConfig{size}, probe).shaded};
      // The probe was drawn after the classification, so the model has not yet been held against
      // it. If it does not fit, the model is given up, and DescribeSharedLayoutAsBefore then
      // clears the strategy counts too.
      if (!shared.Reproduces(*sharedClass.model)) {
        sharedClass.model.reset();
        sharedClass.unavailableReason = "the counts fit no reuse model";
      }
    }
  }
  // One check covers the sweep, the classification and the probe. It must come before the results
  // are copied, or a model based on incomplete counts could be reported.
  if (shared.Failed()) {
    return NotAvailable("a counted draw failed");
  }
  counted.staircase = sharedClass.staircase;
  counted.own = LayoutResult(ownClass);
  // Copied only now, because the probe may have removed the model.
  counted.shared = LayoutResult(sharedClass);
  // Needs counted.shared and the strategy counts in place: it reads the first and may clear the
  // second.
  DescribeSharedLayoutAsBefore(counted);
  // Comes once both layouts are filled in. A false return is treated like a failed draw and
  // discards the whole result.
  if (!ValidateProfile(counter, counted)) {
    return NotAvailable("a counted draw failed");
  }
  return counted;
}

// ---------------------------------------------------------------------------------------------
// Agreement and words

std::optional<bool> AgreesWithTiming(const CountedReuse& counted, const TimedReuse& timed) {
  switch (counted.kind) {
    case ReuseKind::Cache:
      // A size the timing cannot find gives no verdict, as a mismatch there would say nothing
      // about the count.
      if (!TimingCanMeasure(counted.cacheSize)) {
        return std::nullopt;
      }
      if (timed.size != counted.cacheSize) {
        return false;
      }
      // Below 6 entries the timing tests no strategy: the size is all it can agree on.
      if (!timed.strategy.has_value()) {
        return true;
      }
      // A counted cache without a policy never agrees once the timing has tested a strategy.
      return counted.policy.has_value() && timed.strategy == counted.policy;
    case ReuseKind::Batch:
    case ReuseKind::None:
      // The timing only looks for a cache, so it agrees with batches or no reuse by finding none,
      // which is size 0.
      return timed.size == 0;
    case ReuseKind::Unavailable:
      break;
  }
  return std::nullopt;
}

namespace {

std::string PolicyName(std::optional<CachePolicy> policy) {
  if (!policy.has_value()) {
    return "neither FIFO nor LRU";
  }
  std::string name(policy->Name());
  for (char& c : name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

namespace {

std::string CacheWords(const reuse::BatchCacheConfig& cache) {
  using Policy = reuse::BatchCacheConfig::Policy;
  const std::string entries = std::to_string(cache.entries) + " entries";
  switch (cache.policy) {
    case Policy::kFifo:
      return "a FIFO cache of " + entries;
    case Policy::kLru:
      return "an LRU cache of " + entries;
    case Policy::kDirect:
      return "a direct-mapped cache of " + entries;
    case Policy::kAll:
      break;
  }
  // Reached for kAll, which has no words of its own; BatchWords does not ask for it.
  return {};
}

// Adds a phrase only for limits that are set. With 96 indices, 32 distinct vertices and nothing
// else it gives "Batch reuse: batches of 96 indices, at most 32 distinct vertices; nothing is
// reused across batches".
std::string BatchWords(const reuse::BatchConfig& batch) {
  std::string text = "Batch reuse: batches of " + std::to_string(batch.maxIndices) + " indices";
  if (batch.maxDistinct != 0) {
    text += ", at most " + std::to_string(batch.maxDistinct) + " distinct vertices";
  }
  if (batch.cache.policy != reuse::BatchCacheConfig::Policy::kAll) {
    text += ", reused through " + CacheWords(batch.cache);
  }
  // The range case must be tested first, since the condition of the second branch is true for it
  // as well.
  if (batch.wholeDrawIndices != 0 && batch.range) {
    text += ", draws of up to " + std::to_string(batch.wholeDrawIndices) +
            " indices shade their index range once" +
            (batch.rangeFromZero ? " (past one batch only from index 0)" : "");
  } else if (batch.wholeDrawIndices != 0) {
    text += ", draws of up to " + std::to_string(batch.wholeDrawIndices) + " indices reused whole";
  }
  return text + "; nothing is reused across batches";
}

// One layout's model in words, without the closing full stop.
std::string ModelWords(const reuse::ReuseModel& model,
                       const std::optional<CountedReuse::StrategyCounts>& strategy) {
  // The strategy counts appear only with a FIFO or LRU model; the other branches ignore them.
  return std::visit(
      [&strategy](const auto& config) -> std::string {
        using Config = std::decay_t<decltype(config)>;
        if constexpr (std::is_same_v<Config, reuse::FifoConfig> ||
                      std::is_same_v<Config, reuse::LruConfig>) {
          std::string text = "A post-transform cache of " + std::to_string(config.size) +
                             " entries, " + PolicyName(CachePolicy::Of<Config>());
          if (strategy.has_value()) {
            text += " (probe stream: " + std::to_string(strategy->measured) + " shaded; FIFO " +
                    std::to_string(strategy->fifo) + ", LRU " + std::to_string(strategy->lru) + ")";
          }
          return text;
        } else if constexpr (std::is_same_v<Config, reuse::BatchConfig>) {
          return BatchWords(config);
        } else if constexpr (std::is_same_v<Config, reuse::NoReuseConfig>) {
          return "No reuse: every index is shaded";
        } else {
          // A model without a sentence here is given in its FormatReuseModel text, so a new kind
          // of model still gets a description.
          return FormatReuseModel(config);
        }
      },
      model);
}

std::string NotAvailableWords(const std::string& reason) {
  return "Counting not available" + (reason.empty() ? std::string() : ": " + reason);
}

std::string LayoutWords(const CountedLayout& layout,
                        const std::optional<CountedReuse::StrategyCounts>& strategy) {
  if (!layout.model.has_value()) {
    return NotAvailableWords(layout.unavailableReason);
  }
  return ModelWords(*layout.model, strategy);
}

// Lets a sentence follow a colon. Only the first letter changes, so names such as FIFO further on
// keep their capitals.
std::string Lowered(std::string text) {
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace

std::string DescribeCountedReuse(const CountedReuse& counted) {
  const bool perLayout = counted.own.model.has_value() || counted.shared.model.has_value();
  // Compares the optionals, so a layout with a model and one without also count as different, and
  // the missing one is described by its reason.
  if (perLayout && counted.own.model != counted.shared.model) {
    return "In an index buffer of its own: " + Lowered(LayoutWords(counted.own, std::nullopt)) +
           ". In a shared index buffer: " +
           Lowered(LayoutWords(counted.shared, counted.strategyCounts)) + ".";
  }
  if (perLayout) {
    // The two are equal here and at least one has a model, so both have one and the dereference is
    // valid.
    return ModelWords(*counted.shared.model, counted.strategyCounts) + ".";
  }
  // Reached when neither layout has a model, so the words come from the older members alone.
  switch (counted.kind) {
    case ReuseKind::Cache: {
      std::string text = "A post-transform cache of " + std::to_string(counted.cacheSize) +
                         " entries, " + PolicyName(counted.policy);
      if (const auto& s = counted.strategyCounts) {
        text += " (probe stream: " + std::to_string(s->measured) + " shaded; FIFO " +
                std::to_string(s->fifo) + ", LRU " + std::to_string(s->lru) + ")";
      }
      return text + ".";
    }
    case ReuseKind::Batch: {
      // Relies on batchIndices being set whenever the kind is Batch; the other two limits may be
      // missing.
      std::string text =
          "Batch reuse: batches of " + std::to_string(*counted.batchIndices) + " indices";
      if (counted.batchDistinct.has_value()) {
        text += ", at most " + std::to_string(*counted.batchDistinct) + " distinct vertices";
      }
      if (counted.wholeDrawIndices.has_value()) {
        text += ", draws of up to " + std::to_string(*counted.wholeDrawIndices) +
                " indices reused whole";
      }
      return text + "; nothing is reused across batches.";
    }
    case ReuseKind::None:
      return "No reuse: every index is shaded.";
    case ReuseKind::Unavailable:
      break;
  }
  return NotAvailableWords(counted.unavailableReason) + ".";
}

std::string DescribeAgreement(const CountedReuse& counted, const TimedReuse& timed) {
  std::string timing =
      timed.size == 0 ? "no cache" : "a cache of " + std::to_string(timed.size) + " entries";
  if (timed.size != 0) {
    timing += timed.strategy.has_value() ? std::string(", ") + PolicyName(*timed.strategy)
                                         : std::string(", no strategy tested");
  }
  // Handled ahead of AgreesWithTiming, which has no verdict for such a size and would leave the
  // text empty instead of giving the reason.
  if (counted.kind == ReuseKind::Cache && !TimingCanMeasure(counted.cacheSize)) {
    return "The timing cannot measure this size: it finds caches of " +
           std::to_string(kSmallestTimedCache) + " to " + std::to_string(kLargestTimedCache) +
           " entries (it found " + timing + ").";
  }
  const std::optional<bool> agrees = AgreesWithTiming(counted, timed);
  if (!agrees.has_value()) {
    // Without a verdict there is nothing to say, and the caller gets an empty string.
    return {};
  }
  // The parentheses keep the timing's words in both cases; without them they would be joined to
  // the second alternative only.
  return (*agrees ? "The timing agrees (" : "The timing disagrees (") + timing + ").";
}

}  // namespace ardentis::analysis
