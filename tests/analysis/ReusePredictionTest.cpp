/*
 * Checks PredictShadedVertices against counts worked out by hand. Cache, Batch and Kind build a
 * counted result with just the fields given, and fans or a repeated triangle serve as streams.
 * Results that lack a policy or batch length must give no prediction.
 */
#include "analysis/ReusePrediction.h"

#include <gtest/gtest.h>

#include <vector>

namespace ardentis::analysis {
namespace {

// The test fan's pattern: (0, 1, 2), (0, 2, 3), ..., (0, n - 1, 1), again and again.
std::vector<std::uint32_t> Fan(std::uint32_t vertices, std::uint32_t triangles) {
  std::vector<std::uint32_t> indices;
  // The modulo by ring needs at least 2 vertices. Fan(4, 4) has a ring of 3 and gives (0, 1, 2),
  // (0, 2, 3), (0, 3, 1), (0, 1, 2).
  const std::uint32_t ring = vertices - 1;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    indices.insert(indices.end(), {0, 1 + t % ring, 1 + (t + 1) % ring});
  }
  return indices;
}

CountedReuse Cache(std::uint32_t size, std::optional<CachePolicy> policy) {
  CountedReuse counted;
  counted.kind = ReuseKind::Cache;
  counted.cacheSize = size;
  counted.policy = policy;
  return counted;
}

CountedReuse Batch(std::uint32_t indices, std::optional<std::uint32_t> distinct = {},
                   std::optional<std::uint32_t> whole = {}) {
  CountedReuse counted;
  counted.kind = ReuseKind::Batch;
  counted.batchIndices = indices;
  counted.batchDistinct = distinct;
  counted.wholeDrawIndices = whole;
  return counted;
}

CountedReuse Kind(ReuseKind kind) {
  CountedReuse counted;
  counted.kind = kind;
  return counted;
}

TEST(ReusePredictionTest, PredictsTheShadedCountOfEachKind) {
  // The fan of 17 vertices overflows a cache of 16: FIFO and LRU then miss differently
  // (LRU keeps the hub, FIFO evicts it).
  const std::vector<std::uint32_t> fan17 = Fan(17, 3333);
  const std::vector<std::uint32_t> fan16 = Fan(16, 3333);
  struct Case {
    const char* name;
    CountedReuse counted;
    const std::vector<std::uint32_t>* indices;
    std::optional<std::uint64_t> shaded;
  };
  const std::vector<std::uint32_t> repeated = [] {
    std::vector<std::uint32_t> v;
    for (int i = 0; i < 5000; ++i)
      v.insert(v.end(), {0, 1, 2});
    return v;
  }();
  // The batch rows, worked out: 15000 indices make 156 full batches of 96 and one of 24, each
  // shading 3 vertices, so 471. With at most 10 distinct vertices, 8 fan triangles fill a batch
  // (the hub and 9 rim vertices); 416 such batches shade 4160, and the last 5 triangles shade 7
  // more.
  const Case cases[] = {
      {"fifo, fits", Cache(16, kFifoPolicy), &fan16, 16},
      {"lru, fits", Cache(16, kLruPolicy), &fan16, 16},
      // FIFO: a rim vertex misses every triangle, and the hub again after every 16 insertions.
      {"fifo, one too many", Cache(16, kFifoPolicy), &fan17, 3543},
      // LRU: the hub stays; every rim vertex misses, once per triangle.
      {"lru, one too many", Cache(16, kLruPolicy), &fan17, 3333 + 2},
      {"batch of 96", Batch(96), &repeated, 3 * (15000 / 96 + 1)},
      {"batch, whole draws of 15000", Batch(96, {}, 15000), &repeated, 3},
      {"batch, distinct 10 on the fan", Batch(96, 10), &fan17, 3333 / 8 * 10 + (3333 % 8 + 2)},
      {"none", Kind(ReuseKind::None), &fan17, 9999},
      {"unavailable", Kind(ReuseKind::Unavailable), &fan17, std::nullopt},
      {"cache, neither policy", Cache(16, std::nullopt), &fan17, std::nullopt},
      {"batch without its length", Kind(ReuseKind::Batch), &fan17, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PredictShadedVertices(c.counted, *c.indices), c.shaded) << c.name;
  }
}

TEST(ReusePredictionTest, IgnoresATrailingPartialTriangle) {
  // One triangle and two indices left over. Counting the leftovers would give 5 under each of the
  // three models, so 3 shows that they are dropped.
  const std::vector<std::uint32_t> indices{0, 1, 2, 3, 4};
  EXPECT_EQ(PredictShadedVertices(Kind(ReuseKind::None), indices), 3u);
  EXPECT_EQ(PredictShadedVertices(Cache(4, kFifoPolicy), indices), 3u);
  EXPECT_EQ(PredictShadedVertices(Batch(3), indices), 3u);
}

}  // namespace
}  // namespace ardentis::analysis
