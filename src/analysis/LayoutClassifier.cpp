#include "analysis/LayoutClassifier.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "reuse/CanonicalModel.h"
#include "reuse/ModelRun.h"

namespace ardentis::analysis {

namespace {

using Indices = std::vector<std::uint32_t>;

Indices Joined(Indices head, const Indices& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::int64_t Simulated(const reuse::ReuseModel& model, const Indices& indices) {
  return static_cast<std::int64_t>(reuse::CountDraw(model, indices).shaded);
}

class TClassifier {
 public:
  TClassifier(TLayoutDraws& draws, const TLayoutLimits& limits, TLayoutClassification& result)
      : draws_(draws), limits_(limits), result_(result) {}

  std::optional<reuse::ReuseModel> Run() {
    if (Count({0, 0, 0}) == 3) {
      return reuse::NoReuseConfig{};
    }
    const std::vector<std::uint32_t> steps = Staircase();
    if (draws_.Failed()) {
      return std::nullopt;
    }
    if (steps.empty()) {
      return ClassicCache();
    }
    reuse::BatchConfig batch;
    batch.maxIndices =
        steps.size() >= 2 ? steps[steps.size() - 1] - steps[steps.size() - 2] : steps[0] - 3;
    batch.wholeDrawIndices = steps[0] - 3 > batch.maxIndices ? steps[0] - 3 : 0;
    if (batch.maxIndices < 3 || batch.maxIndices % 3 != 0 ||
        batch.maxIndices > reuse::BatchConfig::kMaxBatchIndices) {
      return Unfit();
    }
    hypothesis_ = batch;
    FindRange();
    FindDistinctLimit();
    FindWholeDrawsUnderABatch();
    FindCache();
    if (draws_.Failed()) {
      return std::nullopt;
    }
    return hypothesis_;
  }

 private:
  std::int64_t Count(const Indices& indices) {
    return static_cast<std::int64_t>(draws_.Count(indices).value_or(0));
  }

  std::optional<reuse::ReuseModel> Unfit() {
    result_.unavailableReason = "the counts fit no reuse model";
    return std::nullopt;
  }

  // The first x in (from, last] where `rises(low, x)` holds, `rises` being false up to some
  // point and true after it, and told the largest x known not to rise (a probe may test the
  // span (low, x] alone): doubling steps, then halving. Nothing when it never holds.
  std::optional<std::uint32_t> FirstRise(
      std::uint32_t from, std::uint32_t last,
      const std::function<bool(std::uint32_t low, std::uint32_t x)>& rises) {
    std::uint32_t low = from;  // known not to rise
    std::uint32_t step = 1;
    std::optional<std::uint32_t> high;
    while (!draws_.Failed() && low < last) {
      const std::uint32_t x = std::min(last, low + step);
      if (rises(low, x)) {
        high = x;
        break;
      }
      low = x;
      step *= 2;
    }
    while (high.has_value() && !draws_.Failed() && *high - low > 1) {
      const std::uint32_t mid = low + (*high - low) / 2;
      if (rises(low, mid)) {
        high = mid;
      } else {
        low = mid;
      }
    }
    return draws_.Failed() ? std::nullopt : high;
  }
  std::optional<std::uint32_t> FirstRise(std::uint32_t from, std::uint32_t last,
                                         const std::function<bool(std::uint32_t)>& rises) {
    return FirstRise(from, last, [&](std::uint32_t, std::uint32_t x) { return rises(x); });
  }

  // The draw lengths (in indices) where the repeated triangle's count rises: up to three.
  std::vector<std::uint32_t> Staircase() {
    // (0, 1, 2) is what the curves show; a cache of one or two entries inside batches does not
    // reuse it from one triangle to the next, (0, 0, 0) it does.
    const bool plain = Count(RepeatedTriangle(6, 0, 1, 2)) == Count(RepeatedTriangle(3, 0, 1, 2));
    const auto shaded = [&](std::uint32_t triangles) {
      const Indices indices = plain ? RepeatedTriangle(3 * triangles, 0, 1, 2)
                                    : RepeatedTriangle(3 * triangles, 0, 0, 0);
      const std::int64_t count = Count(indices);
      if (plain && !draws_.Failed()) {
        result_.staircase[3 * triangles] = static_cast<std::uint64_t>(count);
      }
      return count;
    };
    std::vector<std::uint32_t> steps;
    std::uint32_t level = 1;
    for (int step = 0; step < 3 && !draws_.Failed(); ++step) {
      const std::int64_t base = shaded(level);
      const std::optional<std::uint32_t> rise = FirstRise(
          level, limits_.longestDraw / 3, [&](std::uint32_t t) { return shaded(t) > base; });
      if (!rise.has_value()) {
        break;
      }
      steps.push_back(3 * *rise);
      level = *rise;
    }
    return steps;
  }

  // No batches: a classic FIFO or LRU cache, as large as the largest cycle it holds.
  std::optional<reuse::ReuseModel> ClassicCache() {
    const std::optional<std::uint32_t> overflow =
        FirstRise(1, limits_.largestCache + 1,
                  [&](std::uint32_t vertices) { return Count(CycleRounds(vertices)) != vertices; });
    if (draws_.Failed()) {
      return std::nullopt;
    }
    if (!overflow.has_value()) {
      result_.unavailableReason = "the reuse reaches past the largest cache counted (" +
                                  std::to_string(limits_.largestCache) + " entries)";
      return std::nullopt;
    }
    const std::uint32_t size = *overflow - 1;
    if (size == 1) {
      return reuse::LruConfig{1};
    }
    const Indices probe = PolicyProbe(size);
    const std::int64_t shaded = Count(probe);
    if (shaded == Simulated(reuse::LruConfig{size}, probe)) {
      return reuse::LruConfig{size};
    }
    if (shaded == Simulated(reuse::FifoConfig{size}, probe)) {
      return reuse::FifoConfig{size};
    }
    return Unfit();
  }

  void FindRange() {
    reuse::BatchConfig& batch = hypothesis_;
    if (batch.wholeDrawIndices != 0) {
      const std::uint32_t whole = batch.wholeDrawIndices;
      if (Count(RangeProbe(whole, 0)) == whole) {
        batch.range = true;
        batch.rangeFromZero = Count(RangeProbe(whole, 1)) != whole;
      }
      return;
    }
    // Draws reused whole up to a batch show only on the range path.
    if (Count(RangeProbe(3, 0)) != 3) {
      return;
    }
    const std::optional<std::uint32_t> past =
        FirstRise(1, batch.maxIndices / 3, [&](std::uint32_t triangles) {
          return Count(RangeProbe(3 * triangles, 0)) != 3 * triangles;
        });
    batch.range = true;
    batch.wholeDrawIndices = past.has_value() ? 3 * (*past - 1) : batch.maxIndices;
  }

  // Whole batches of (0, 0, 0) past the longest draw reused whole, so that what follows starts a
  // fresh batch of a draw that is cut into batches; `pastOneBatch` where a draw reused whole
  // that no step showed (up to one batch) must be ruled out too.
  Indices InFreshBatch(const Indices& indices, bool pastOneBatch = false) const {
    const reuse::BatchConfig& batch = hypothesis_;
    const std::uint32_t filler =
        batch.wholeDrawIndices != 0 || pastOneBatch
            ? (batch.wholeDrawIndices / batch.maxIndices + 1) * batch.maxIndices
            : 0;
    return Joined(RepeatedTriangle(filler, 0, 0, 0), indices);
  }

  // The count of `indices` less what the model found so far predicts for them.
  std::int64_t Excess(const Indices& indices) {
    return Count(indices) - Simulated(hypothesis_, indices);
  }

  void FindDistinctLimit() {
    reuse::BatchConfig& batch = hypothesis_;
    if (batch.maxIndices < 6 || draws_.Failed()) {
      return;
    }
    // j disjoint triangles, then the last vertex again up to one index past the batch: shaded
    // once more when the batch held them all, not when the distinct limit cut it earlier.
    const auto cut = [&](std::uint32_t triangles) {
      Indices indices = DisjointTriangles(triangles, 1);
      const std::uint32_t last = 3 * triangles;
      while (indices.size() < std::size_t{batch.maxIndices} + 3) {
        indices.insert(indices.end(), {last, last, last});
      }
      return Excess(InFreshBatch(indices)) < 0;
    };
    const std::optional<std::uint32_t> first = FirstRise(1, batch.maxIndices / 3, cut);
    if (!first.has_value() || *first < 2) {
      return;
    }
    // The limit is base, base + 1 or base + 2: add the vertices one at a time after the last
    // one, which a cut shades again.
    const std::uint32_t base = 3 * (*first - 1);
    const Indices held = DisjointTriangles(*first - 1, 1);
    const bool cutAtOne = Excess(InFreshBatch(Joined(held, {base, base, base + 1}), true)) > 0;
    const bool cutAtTwo =
        !cutAtOne && Excess(InFreshBatch(Joined(held, {base, base + 1, base + 2}), true)) > 0;
    batch.maxDistinct = cutAtOne ? base : cutAtTwo ? base + 1 : base + 2;
  }

  // Without the range path, draws of up to W <= B indices show only in that the distinct limit
  // does not cut them: D - 1 distinct vertices, then a triangle of the last one and two more,
  // which a cut shades again.
  void FindWholeDrawsUnderABatch() {
    reuse::BatchConfig& batch = hypothesis_;
    if (batch.maxDistinct == 0 || batch.range || batch.wholeDrawIndices != 0 || draws_.Failed()) {
      return;
    }
    // D - 1 distinct vertices, then a triangle of the last one and two new ones.
    const std::uint32_t held = batch.maxDistinct - 1;
    Indices prefix = DisjointTriangles(held / 3, 1);
    std::uint32_t last = 3 * (held / 3);
    if (held % 3 == 1) {
      prefix.insert(prefix.end(), {last, last, last + 1});
    } else if (held % 3 == 2) {
      prefix.insert(prefix.end(), {last, last + 1, last + 2});
    }
    last = held;
    prefix.insert(prefix.end(), {last, last + 1, last + 2});
    last += 2;
    if (prefix.size() > batch.maxIndices) {
      return;
    }
    const auto cutAt = [&](std::uint32_t triangles) {
      Indices indices = prefix;
      while (indices.size() < 3 * std::size_t{triangles}) {
        indices.insert(indices.end(), {last + 1, last + 1, last + 1});
      }
      return Excess(indices) == 0;
    };
    const auto shortest = static_cast<std::uint32_t>(prefix.size() / 3);
    if (cutAt(shortest)) {
      return;
    }
    const std::optional<std::uint32_t> past = FirstRise(shortest, batch.maxIndices / 3, cutAt);
    batch.wholeDrawIndices = past.has_value() ? 3 * (*past - 1) : batch.maxIndices;
  }

  void FindCache() {
    reuse::BatchConfig& batch = hypothesis_;
    if (draws_.Failed()) {
      return;
    }
    // The largest room for a cycle: one fresh batch, or one draw reused whole (no distinct
    // limit there): K vertices and one index more.
    const std::uint32_t batchRoom = std::min(
        batch.maxDistinct != 0 ? batch.maxDistinct : batch.maxIndices, batch.maxIndices - 1);
    const std::uint32_t wholeRoom =
        !batch.range && batch.wholeDrawIndices != 0 ? batch.wholeDrawIndices - 1 : 0;
    const bool inWholeDraw = wholeRoom > batchRoom;
    const std::uint32_t room = std::max(batchRoom, wholeRoom);
    const std::uint32_t regionIndices = inWholeDraw ? batch.wholeDrawIndices : batch.maxIndices;
    const auto region = [&](const Indices& indices) {
      return inWholeDraw ? indices : InFreshBatch(indices);
    };
    const std::optional<std::uint32_t> overflow = FirstRise(
        1, room, [&](std::uint32_t vertices) { return Excess(region(CycleProbe(vertices))) > 0; });
    using Policy = reuse::BatchCacheConfig::Policy;
    if (overflow.has_value()) {
      const std::uint32_t entries = *overflow - 1;
      if (entries == 1) {
        batch.cache = {Policy::kLru, 1};
        return;
      }
      if (Excess(region({0, entries, 0, entries, 0, entries})) > 0) {
        batch.cache = {Policy::kDirect, entries};
        return;
      }
      batch.cache = {Policy::kLru, entries};
      if (std::size_t{entries} + 3 <= regionIndices) {
        // Which of 0 and 1 the cache lets go when vertex M comes after a hit on 0.
        const Indices probe = region(PolicyProbe(entries));
        const std::int64_t shaded = Count(probe);
        reuse::BatchConfig fifo = batch;
        fifo.cache.policy = Policy::kFifo;
        if (shaded != Simulated(batch, probe) && shaded == Simulated(fifo, probe)) {
          batch = fifo;
        }
      }
      return;
    }
    // A direct-mapped cache wider than a batch holds vertices: 0 against each X in turn, over as
    // many batches as it takes.
    const std::size_t filler = InFreshBatch({}).size();
    const auto widest = static_cast<std::uint32_t>(std::min<std::size_t>(
        reuse::BatchCacheConfig::kMaxEntries,
        (limits_.longestDraw - std::min<std::size_t>(filler, limits_.longestDraw)) / 3));
    if (room >= widest) {
      return;
    }
    // No X up to `low` shares 0's slot, so each probe tries the X after it alone.
    const std::optional<std::uint32_t> slots =
        FirstRise(room, widest, [&](std::uint32_t low, std::uint32_t last) {
          return Excess(InFreshBatch(CollisionProbe(low + 1, last))) > 0;
        });
    if (slots.has_value()) {
      batch.cache = {Policy::kDirect, *slots};
    }
  }

  TLayoutDraws& draws_;
  const TLayoutLimits& limits_;
  TLayoutClassification& result_;
  reuse::BatchConfig hypothesis_;
};

}  // namespace

TLayoutClassification ClassifyLayout(TLayoutDraws& draws, const TLayoutLimits& limits) {
  TLayoutClassification result;
  std::optional<reuse::ReuseModel> model = TClassifier(draws, limits, result).Run();
  if (draws.Failed()) {
    result.model.reset();
    result.unavailableReason = "a counted draw failed";
    return result;
  }
  if (!model.has_value()) {
    if (result.unavailableReason.empty()) {
      result.unavailableReason = "the counts fit no reuse model";
    }
    return result;
  }
  reuse::ReuseModel canonical = reuse::CanonicalReuseModel(*model);
  if (!draws.Reproduces(canonical)) {
    result.unavailableReason = "the counts fit no reuse model";
    return result;
  }
  result.model = std::move(canonical);
  return result;
}

}  // namespace ardentis::analysis
