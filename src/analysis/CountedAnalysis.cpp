#include "analysis/CountedAnalysis.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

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
  indices.reserve(3 * std::size_t{triangles});
  const std::uint32_t ring = std::max(fanVertices, 3u) - 1;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    indices.insert(indices.end(), {0, 1 + t % ring, 1 + (t + 1) % ring});
  }
  return indices;
}

std::vector<std::uint32_t> RepeatedTriangleStream(std::uint32_t indexCount) {
  std::vector<std::uint32_t> indices(indexCount - indexCount % 3);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::uint32_t>(i % 3);
  }
  return indices;
}

std::vector<std::uint32_t> DistinctProbeStream(std::uint32_t fillerIndices,
                                               std::uint32_t triangles) {
  std::vector<std::uint32_t> indices = RepeatedTriangleStream(fillerIndices);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    indices.insert(indices.end(), {3 + t, 4 + t, 5 + t});
  }
  return indices;
}

std::uint32_t DistinctProbeFiller(std::uint32_t batchIndices, std::uint32_t wholeDrawIndices) {
  if (wholeDrawIndices == 0 || batchIndices == 0) {
    return 0;
  }
  return (wholeDrawIndices / batchIndices + 1) * batchIndices;
}

std::vector<std::uint32_t> StrategyProbeStream(std::uint32_t cacheSize) {
  const auto size = static_cast<std::int32_t>(cacheSize);
  std::int32_t pool = 100;
  while (pool < TCacheStrategyIndexGenerator::MaxVertexPool &&
         !TCacheStrategyIndexGenerator::IsValidSize(size, pool)) {
    ++pool;
  }
  if (TCacheStrategyIndexGenerator::IsValidSize(size, pool)) {
    const TCacheStrategyIndexGenerator generator(size, pool);
    const auto& probe = generator.StreamIndices(TCacheStrategyIndexGenerator::StreamProbe);
    return std::vector<std::uint32_t>(probe.begin(), probe.end());
  }
  // Too small for the generator: a fixed pseudo-random stream, on which FIFO and LRU caches
  // of a few entries miss differently.
  std::vector<std::uint32_t> indices(TCacheStrategyIndexGenerator::IndexCount);
  std::uint32_t state = 12345;
  for (std::uint32_t& index : indices) {
    state = state * 1103515245u + 12345u;
    index = (state >> 16) % (cacheSize + 2);
  }
  return indices;
}

namespace {

using CountMap = std::map<std::uint32_t, std::uint64_t>;

// The first key k (step `unit`) after `from` whose count exceeds the count at `from`, where
// the count at k - unit is known too: the rise of a step.
std::vector<std::uint32_t> Steps(const CountMap& counts, std::uint32_t unit) {
  std::vector<std::uint32_t> steps;
  for (const auto& [key, value] : counts) {
    const auto before = counts.find(key - unit);
    if (key >= 2 * unit && before != counts.end() && value > before->second) {
      steps.push_back(key);
    }
  }
  return steps;
}

struct BatchShape {
  std::uint32_t batchIndices = 0;
  std::uint32_t wholeDrawIndices = 0;  // 0: none found
};

// The batch length and the whole-draw length that the staircase's steps give.
std::optional<BatchShape> ShapeFromSteps(const std::vector<std::uint32_t>& steps) {
  if (steps.empty()) {
    return std::nullopt;
  }
  BatchShape shape;
  // Later steps come a batch length apart; the first one comes after the longest draw reused
  // whole, which is longer than a batch when there is one.
  shape.batchIndices =
      steps.size() >= 2 ? steps[steps.size() - 1] - steps[steps.size() - 2] : steps[0] - 3;
  if (steps[0] - 3 > shape.batchIndices) {
    shape.wholeDrawIndices = steps[0] - 3;
  }
  return shape;
}

// Shaded count of the distinct probe when all its triangles are in one batch.
std::uint64_t OneBatchProbe(const BatchShape& shape, std::uint32_t triangles) {
  const std::uint32_t filler = DistinctProbeFiller(shape.batchIndices, shape.wholeDrawIndices);
  return 3 * std::uint64_t{filler / std::max(shape.batchIndices, 1u)} + triangles + 2;
}

// The largest number of probe triangles one batch held, when a larger number was seen not to
// fit; nothing when every count seen fitted one batch.
std::optional<std::uint32_t> ProbeTrianglesPerBatch(const CountMap& probe,
                                                    const BatchShape& shape) {
  for (const auto& [triangles, shaded] : probe) {
    if (shaded > OneBatchProbe(shape, triangles)) {
      if (triangles <= 1 || !probe.contains(triangles - 1)) {
        return std::nullopt;
      }
      return triangles - 1;
    }
  }
  return std::nullopt;
}

class TExperiments {
 public:
  TExperiments(TShadedVertexCounter& counter, const TCountedLimits& limits, CountedReuse& out)
      : counter_(counter), limits_(limits), out_(out) {}

  bool Failed() const { return failed_; }

  std::optional<std::uint64_t> Staircase(std::uint32_t triangles) {
    return Count(out_.staircase, 3 * triangles,
                 [&] { return RepeatedTriangleStream(3 * triangles); });
  }
  std::optional<std::uint64_t> Fan(std::uint32_t size) {
    return Count(out_.fan, size, [&] { return FanStream(size, limits_.fanTriangles); });
  }
  std::optional<std::uint64_t> Probe(const BatchShape& shape, std::uint32_t triangles) {
    return Count(out_.distinctProbe, triangles, [&] {
      return DistinctProbeStream(DistinctProbeFiller(shape.batchIndices, shape.wholeDrawIndices),
                                 triangles);
    });
  }
  std::optional<std::uint64_t> Stream(const std::vector<std::uint32_t>& indices) {
    if (failed_) {
      return std::nullopt;
    }
    const std::optional<std::uint64_t> shaded = counter_.CountShaded(indices, TIndexLayout::Shared);
    failed_ = !shaded.has_value();
    return shaded;
  }

  // The first x in (from, last] where `rises(x)` holds, `rises` being false up to some point
  // and true after it: doubling steps, then halving. Nothing when it never holds.
  std::optional<std::uint32_t> FirstRise(std::uint32_t from, std::uint32_t last,
                                         const std::function<bool(std::uint32_t)>& rises) {
    std::uint32_t low = from;  // known not to rise
    std::uint32_t step = 1;
    std::optional<std::uint32_t> high;
    while (!failed_ && low < last) {
      const std::uint32_t x = std::min(last, low + step);
      if (rises(x)) {
        high = x;
        break;
      }
      low = x;
      step *= 2;
    }
    if (!high.has_value() || failed_) {
      return std::nullopt;
    }
    while (!failed_ && *high - low > 1) {
      const std::uint32_t mid = low + (*high - low) / 2;
      (rises(mid) ? *high : low) = mid;
    }
    return failed_ ? std::nullopt : high;
  }

 private:
  std::optional<std::uint64_t> Count(CountMap& map, std::uint32_t key,
                                     const std::function<std::vector<std::uint32_t>()>& stream) {
    if (const auto known = map.find(key); known != map.end()) {
      return known->second;
    }
    const std::optional<std::uint64_t> shaded = Stream(stream());
    if (shaded.has_value()) {
      map[key] = *shaded;
    }
    return shaded;
  }

  TShadedVertexCounter& counter_;
  const TCountedLimits& limits_;
  CountedReuse& out_;
  bool failed_ = false;
};

CountedReuse NotAvailable(std::string reason) {
  CountedReuse counted;
  counted.kind = ReuseKind::Unavailable;
  counted.unavailableReason = std::move(reason);
  return counted;
}

// The largest fan size whose vertices were each shaded once, below a measured size where
// they were not; nothing when the smallest fan already shaded more.
std::optional<std::uint32_t> FittingFan(const CountMap& fan) {
  std::optional<std::uint32_t> fits;
  for (const auto& [size, shaded] : fan) {
    if (shaded != size) {
      return fits;
    }
    fits = size;
  }
  return std::nullopt;  // no fan overflowed it: the search did not reach its end
}

bool Reproduces(const CountedReuse& model, const CountedReuse& counts,
                const TCountedLimits& limits) {
  auto same = [&](const std::vector<std::uint32_t>& stream, std::uint64_t shaded) {
    const std::optional<std::uint64_t> predicted = PredictShadedVertices(model, stream);
    return !predicted.has_value() || *predicted == shaded;
  };
  for (const auto& [length, shaded] : counts.staircase) {
    if (!same(RepeatedTriangleStream(length), shaded)) {
      return false;
    }
  }
  for (const auto& [size, shaded] : counts.fan) {
    // For a cache the sizes around it are the ones that decide.
    if (model.kind == ReuseKind::Cache && size != model.cacheSize && size != model.cacheSize + 1) {
      continue;
    }
    if (!same(FanStream(size, limits.fanTriangles), shaded)) {
      return false;
    }
  }
  if (model.kind == ReuseKind::Batch && model.batchIndices.has_value()) {
    const std::uint32_t filler =
        DistinctProbeFiller(*model.batchIndices, model.wholeDrawIndices.value_or(0));
    for (const auto& [triangles, shaded] : counts.distinctProbe) {
      if (!same(DistinctProbeStream(filler, triangles), shaded)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Classification

void ClassifyCounts(CountedReuse& counted, const TCountedLimits& limits) {
  counted.kind = ReuseKind::Unavailable;
  counted.cacheSize = 0;
  counted.policy.reset();
  counted.batchIndices.reset();
  counted.batchDistinct.reset();
  counted.wholeDrawIndices.reset();
  if (counted.staircase.empty() || counted.fan.empty()) {
    if (counted.unavailableReason.empty()) {
      counted.unavailableReason = "no counts";
    }
    return;
  }
  CountedReuse model = counted;
  const std::vector<std::uint32_t> steps = Steps(counted.staircase, 3);
  if (steps.empty()) {
    // Every repeated-triangle draw reused its three vertices: a classic cache, as large as
    // the largest fan it held.
    const std::optional<std::uint32_t> size = FittingFan(counted.fan);
    if (!size.has_value()) {
      counted.unavailableReason = counted.fan.begin()->second == counted.fan.begin()->first
                                      ? "the reuse reaches past the largest fan counted"
                                      : "the counts fit no reuse model";
      return;
    }
    model.kind = ReuseKind::Cache;
    model.cacheSize = *size;
    if (const auto& s = counted.strategyCounts; s.has_value() && s->fifo != s->lru) {
      model.policy = s->measured == s->fifo  ? std::optional(kFifoPolicy)
                     : s->measured == s->lru ? std::optional(kLruPolicy)
                                             : std::nullopt;
    }
  } else {
    const BatchShape shape = *ShapeFromSteps(steps);
    if (shape.batchIndices == 3 && shape.wholeDrawIndices == 0) {
      model.kind = ReuseKind::None;  // batches of one triangle reuse nothing
    } else {
      model.kind = ReuseKind::Batch;
      model.batchIndices = shape.batchIndices;
      if (shape.wholeDrawIndices != 0) {
        model.wholeDrawIndices = shape.wholeDrawIndices;
      }
      const std::optional<std::uint32_t> perBatch =
          ProbeTrianglesPerBatch(counted.distinctProbe, shape);
      if (perBatch.has_value() && *perBatch < shape.batchIndices / 3) {
        model.batchDistinct = *perBatch + 2;
      }
    }
  }
  if (!Reproduces(model, counted, limits)) {
    counted.unavailableReason = "the counts fit no reuse model";
    return;
  }
  model.unavailableReason.clear();
  counted = std::move(model);
}

// ---------------------------------------------------------------------------------------------
// The experiments

CountedReuse RunCountedAnalysis(TShadedVertexCounter& counter, const TCountedLimits& limits) {
  CountedReuse counted;
  TExperiments run(counter, limits, counted);
  const std::uint32_t longest = limits.longestDraw / 3;  // in triangles

  // The staircase: up to three steps, each after the level of the one before.
  std::uint32_t level = 1;
  for (int step = 0; step < 3 && !run.Failed(); ++step) {
    const std::optional<std::uint64_t> base = run.Staircase(level);
    if (!base.has_value()) {
      break;
    }
    const std::optional<std::uint32_t> rise = run.FirstRise(level, longest, [&](std::uint32_t t) {
      const std::optional<std::uint64_t> shaded = run.Staircase(t);
      return shaded.has_value() && *shaded > *base;
    });
    if (!rise.has_value()) {
      break;
    }
    level = *rise;
  }

  // The fan of every size the timed sweep draws.
  for (std::uint32_t size = 3; size <= limits.sweptFanSizes && !run.Failed(); ++size) {
    run.Fan(size);
  }
  const std::vector<std::uint32_t> steps = Steps(counted.staircase, 3);
  if (!run.Failed() && steps.empty()) {
    // A classic cache: search past the swept sizes for the fan it no longer holds.
    const std::uint32_t swept = counted.fan.rbegin()->first;
    if (counted.fan.rbegin()->second == swept) {
      run.FirstRise(swept, limits.largestFan, [&](std::uint32_t size) {
        const std::optional<std::uint64_t> shaded = run.Fan(size);
        return shaded.has_value() && *shaded != size;
      });
    }
    if (const std::optional<std::uint32_t> size = FittingFan(counted.fan)) {
      const std::vector<std::uint32_t> probe = StrategyProbeStream(*size);
      if (const std::optional<std::uint64_t> measured = run.Stream(probe)) {
        counted.strategyCounts = CountedReuse::StrategyCounts{
            *measured, reuse::CountDraw(reuse::FifoConfig{*size}, probe).shaded,
            reuse::CountDraw(reuse::LruConfig{*size}, probe).shaded};
      }
    }
  } else if (!run.Failed()) {
    // Batches: how many probe triangles a batch holds, up to what its index limit allows.
    const BatchShape shape = *ShapeFromSteps(steps);
    if (shape.batchIndices > 3) {
      run.FirstRise(0, shape.batchIndices / 3 + 1, [&](std::uint32_t triangles) {
        const std::optional<std::uint64_t> shaded = run.Probe(shape, triangles);
        return shaded.has_value() && *shaded > OneBatchProbe(shape, triangles);
      });
    }
  }
  if (run.Failed()) {
    return NotAvailable("a counted draw failed");
  }
  ClassifyCounts(counted, limits);
  // TEMPORARY until the per-layout classifier lands: both layouts take the one model found.
  if (!counted.own.model.has_value() && !counted.shared.model.has_value()) {
    counted.own.model = counted.shared.model = ModelOf(counted);
  }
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
      return counted.policy.has_value() && timed.strategy == counted.policy;
    case ReuseKind::Batch:
    case ReuseKind::None:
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
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

std::string DescribeCountedReuse(const CountedReuse& counted) {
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
  return "Counting not available" +
         (counted.unavailableReason.empty() ? std::string() : ": " + counted.unavailableReason) +
         ".";
}

std::string DescribeAgreement(const CountedReuse& counted, const TimedReuse& timed) {
  std::string timing =
      timed.size == 0 ? "no cache" : "a cache of " + std::to_string(timed.size) + " entries";
  if (timed.size != 0) {
    timing += timed.strategy.has_value() ? std::string(", ") + PolicyName(*timed.strategy)
                                         : std::string(", no strategy tested");
  }
  if (counted.kind == ReuseKind::Cache && !TimingCanMeasure(counted.cacheSize)) {
    return "The timing cannot measure this size: it finds caches of " +
           std::to_string(kSmallestTimedCache) + " to " + std::to_string(kLargestTimedCache) +
           " entries (it found " + timing + ").";
  }
  const std::optional<bool> agrees = AgreesWithTiming(counted, timed);
  if (!agrees.has_value()) {
    return {};
  }
  return (*agrees ? "The timing agrees (" : "The timing disagrees (") + timing + ").";
}

}  // namespace ardentis::analysis
