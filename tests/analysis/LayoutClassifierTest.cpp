#include "analysis/LayoutClassifier.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/CountedAnalysis.h"
#include "analysis/ModelCounters.h"
#include "reuse/CanonicalModel.h"
#include "reuse/ModelRun.h"

namespace ardentis::analysis {
namespace {

reuse::ReuseModel Parsed(const std::string& text) {
  const reuse::ReuseModelParse parse = reuse::ParseReuseModel(text);
  EXPECT_TRUE(parse.model) << text << ": " << parse.error;
  return parse.model.value_or(reuse::NoReuseConfig{});
}

// Each probe on the model it is built for, counted by hand.
TEST(LayoutClassifierTest, ProbesShadeAsCountedByHand) {
  struct Case {
    const char* what;
    const char* model;
    std::vector<std::uint32_t> indices;
    std::uint64_t shaded;
  };
  const Case cases[] = {
      // A cycle of K vertices and 0 again: 0 goes once the cache has fewer than K entries.
      {"cycle of 4 in fifo:4", "fifo:4", CycleProbe(4), 4},
      {"cycle of 5 in fifo:4", "fifo:4", CycleProbe(5), 6},
      {"cycle of 5 in direct:4", "batch:96,cache=direct:4", CycleProbe(5), 6},
      {"cycle of 4 in direct:4", "batch:96,cache=direct:4", CycleProbe(4), 4},
      // 0 .. 3, 0, 4, 0: LRU keeps 0 (5 shaded), FIFO lets it go (6).
      {"policy, LRU", "lru:4", PolicyProbe(4), 5},
      {"policy, FIFO", "fifo:4", PolicyProbe(4), 6},
      // (0, X, 0): 0 again after each X that shares its slot: X = 3, 6.
      {"collisions mod 3", "batch:96,cache=direct:3", CollisionProbe(1, 7), 8 + 2},
      {"collisions, no cache", "batch:96", CollisionProbe(1, 7), 8},
      // Over batches of 6 indices: (0, X, 0) twice a batch, 0 once a batch more.
      {"collisions from 5", "batch:96,cache=direct:3", CollisionProbe(5, 7), 4 + 1},
      {"collisions over batches", "batch:6", CollisionProbe(1, 6), 6 + 3},
      // The range probe: L on the range path, 2 otherwise; from0 only from index 0 past B.
      {"range at W", "batch:96,whole=300,range", RangeProbe(300, 0), 300},
      {"range past W", "batch:96,whole=300,range", RangeProbe(303, 0), 2 + 3},
      {"no range", "batch:96,whole=300", RangeProbe(300, 0), 2},
      {"from0 at 0", "batch:96,whole=300,range=from0", RangeProbe(300, 0), 300},
      {"from0 at 1", "batch:96,whole=300,range=from0", RangeProbe(300, 1), 2 + 3},
      {"from0 within a batch", "batch:96,whole=300,range=from0", RangeProbe(96, 7), 96},
      // Disjoint triangles: three new vertices each, cut by a distinct limit of 7 after two.
      {"disjoint", "batch:96,distinct=7", DisjointTriangles(4, 0), 12},
      {"disjoint, repeated", "batch:96,distinct=7",
       [] {
         std::vector<std::uint32_t> indices = DisjointTriangles(3, 0);
         indices.insert(indices.end(), {0, 0, 0});
         return indices;
       }(),
       9 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reuse::CountDraw(Parsed(c.model), c.indices).shaded, c.shaded) << c.what;
  }
}

std::optional<reuse::ReuseModel> Classified(const reuse::ReuseModel& model,
                                            const TLayoutLimits& limits, std::string& reason,
                                            std::size_t* draws = nullptr) {
  TReuseModelCounter counter(model);
  TLayoutDraws recorded(counter, TIndexLayout::Own);
  const TLayoutClassification result = ClassifyLayout(recorded, limits);
  reason = result.unavailableReason;
  if (draws != nullptr) {
    *draws = recorded.Draws();
  }
  return result.model;
}

void ExpectClassifiedBack(const reuse::ReuseModel& model, const TLayoutLimits& limits) {
  std::string reason;
  const std::optional<reuse::ReuseModel> found = Classified(model, limits, reason);
  ASSERT_TRUE(found.has_value()) << reuse::FormatReuseModel(model) << ": " << reason;
  EXPECT_EQ(reuse::FormatReuseModel(*found), reuse::FormatCanonicalReuseModel(model))
      << reuse::FormatReuseModel(model);
}

// Every classic cache of 1 to 256 entries, both rules.
TEST(LayoutClassifierTest, ClassifiesEveryClassicCache) {
  const TLayoutLimits limits{3 * 1024, 300};
  for (std::uint32_t size = 1; size <= 256; ++size) {
    ExpectClassifiedBack(reuse::FifoConfig{size}, limits);
    ExpectClassifiedBack(reuse::LruConfig{size}, limits);
  }
}

// The cases that earlier probes missed: a distinct limit above B/3 + 2, caches of two entries,
// a direct-mapped cache wider than a small distinct limit, whole draws under a batch that only
// the distinct limit shows.
TEST(LayoutClassifierTest, ClassifiesTheHardCases) {
  for (const char* text : {
           "batch:96,distinct=80",
           "batch:384,distinct=200,whole=1000",
           "batch:96,cache=fifo:2",
           "batch:96,cache=lru:2",
           "batch:96,cache=direct:2",
           "batch:96,distinct=16,cache=direct:256",
           "batch:96,cache=direct:1000",
           "batch:96,distinct=10,whole=48",
           "batch:96,whole=48,range",
           "batch:1023,whole=4095,range=from0,cache=direct:256",
           "batch:3",
           "batch:3,whole=9",
           "none",
       }) {
    ExpectClassifiedBack(Parsed(text), {});
  }
}

reuse::BatchCacheConfig RandomCache(std::mt19937& random) {
  using Policy = reuse::BatchCacheConfig::Policy;
  const Policy policies[] = {Policy::kAll, Policy::kFifo, Policy::kLru, Policy::kDirect};
  const Policy policy = policies[random() % 4];
  if (policy == Policy::kAll) {
    return {};
  }
  return {policy, static_cast<std::uint32_t>(1 + random() % 300)};
}

reuse::SingleLayoutModel RandomSingleLayout(std::mt19937& random) {
  const auto pick = [&](std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(random() % (high - low + 1));
  };
  switch (random() % 8) {
    case 0:
      return reuse::FifoConfig{pick(1, 256)};
    case 1:
      return reuse::LruConfig{pick(1, 256)};
    default:
      break;
  }
  reuse::BatchConfig batch;
  batch.maxIndices = 3 * pick(1, random() % 4 == 0 ? 700 : 130);
  if (random() % 2 == 0) {
    batch.maxDistinct = pick(3, batch.maxIndices + 6);
  }
  if (random() % 2 == 0) {
    batch.wholeDrawIndices = pick(3, 3 * batch.maxIndices);
    batch.range = random() % 2 == 0;
    batch.rangeFromZero = batch.range && random() % 2 == 0;
  }
  batch.cache = RandomCache(random);
  return batch;
}

reuse::ReuseModel AsModel(const reuse::SingleLayoutModel& model) {
  return std::visit([](const auto& config) { return reuse::ReuseModel(config); }, model);
}

// Random models of the whole family, alone and as pairs of layouts, classified back to their
// canonical form.
TEST(LayoutClassifierTest, ClassifiesRandomModelsBackToTheirCanonicalForm) {
  std::mt19937 random(20261225);
  const TLayoutLimits limits{3 * 8192, 300};
  for (int i = 0; i < 150; ++i) {
    const reuse::SingleLayoutModel model = RandomSingleLayout(random);
    ExpectClassifiedBack(AsModel(model), limits);
  }
}

TEST(LayoutClassifierTest, ClassifiesRandomLayoutPairsInTheAnalysis) {
  std::mt19937 random(7);
  for (int i = 0; i < 6; ++i) {
    reuse::LayoutConfig pair{RandomSingleLayout(random), RandomSingleLayout(random)};
    TReuseModelCounter counter(pair);
    const CountedReuse counted = RunCountedAnalysis(counter);
    const std::string name = pair.Settings();
    ASSERT_TRUE(counted.own.model) << name << ": " << counted.own.unavailableReason;
    ASSERT_TRUE(counted.shared.model) << name << ": " << counted.shared.unavailableReason;
    EXPECT_EQ(*counted.own.model, reuse::CanonicalReuseModel(AsModel(pair.own))) << name;
    EXPECT_EQ(*counted.shared.model, reuse::CanonicalReuseModel(AsModel(pair.shared))) << name;
  }
}

// A model that no count reproduces is not reported, with the reason.
TEST(LayoutClassifierTest, ACounterOutsideTheFamilyGetsNoModel) {
  // Shades each distinct vertex once, and one more past 3000 indices: a step that no batch
  // length makes.
  class TOdd : public TShadedVertexCounter {
   public:
    std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                             TIndexLayout) override {
      const std::set<std::uint32_t> distinct(indices.begin(), indices.end());
      return distinct.size() + (indices.size() > 3000 ? 1 : 0);
    }
  } counter;
  TLayoutDraws draws(counter, TIndexLayout::Shared);
  const TLayoutClassification result = ClassifyLayout(draws);
  EXPECT_FALSE(result.model.has_value());
  EXPECT_EQ(result.unavailableReason, "the counts fit no reuse model");
}

}  // namespace
}  // namespace ardentis::analysis
