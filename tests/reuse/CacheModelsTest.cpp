// The O(1) FIFO and LRU caches against TBasicVCache, the documented model: hit for hit on
// random and crafted streams, for many sizes and index ranges, alone and run as reuse models.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/StrategyIndexGenerator.h"
#include "model/VCacheSimulator.h"
#include "reuse/FifoCache.h"
#include "reuse/LruCache.h"
#include "reuse/ModelRun.h"

namespace ardentis::reuse {
namespace {

struct Stream {
  const char* name;
  std::uint32_t low;
  std::uint32_t high;  // indices are drawn from low .. high - 1
};

// Narrow ranges hit often; 2^20 widens the flat table as the stream goes on; the ranges far
// above it run on the hashed entries; the last mixes both.
const Stream kStreams[] = {
    {"narrow", 0, 12},
    {"twice the cache", 0, 0},  // 0, 0: twice the cache size
    {"wide", 0, 1u << 20},
    {"far", 3000000000u, 3000000000u + 64},
    {"far and wide", 0xF0000000u, 0xFFFFFFFEu},
};

// What a device is asked to shade before each triangle it draws, triangle by triangle.
std::vector<std::vector<std::uint32_t>> ShadedCorners(ModelRun& run,
                                                      const std::vector<std::uint32_t>& indices) {
  std::vector<std::vector<std::uint32_t>> shaded(1);
  run.Run(
      std::span<const std::uint32_t>(indices),
      [&](std::uint32_t index) { shaded.back().push_back(index); },
      [&](const std::uint32_t*) { shaded.emplace_back(); });
  shaded.pop_back();
  return shaded;
}

// The same from the bits of the corners shaded (bit k: corner k), in corner order.
std::vector<std::vector<std::uint32_t>> ShadedIndices(const std::vector<std::uint32_t>& indices,
                                                      const std::vector<unsigned>& masks) {
  std::vector<std::vector<std::uint32_t>> shaded;
  for (std::size_t t = 0; t < masks.size(); ++t) {
    shaded.emplace_back();
    for (std::size_t k = 0; k < 3; ++k) {
      if ((masks[t] & (1u << k)) != 0) {
        shaded.back().push_back(indices[3 * t + k]);
      }
    }
  }
  return shaded;
}

std::vector<std::uint32_t> RandomIndices(std::mt19937& random, const Stream& stream,
                                         std::uint32_t size, std::size_t count) {
  const std::uint32_t low = stream.low;
  const std::uint32_t high = stream.high != 0 ? stream.high : 2 * size;
  std::uniform_int_distribution<std::uint32_t> pick(low, high - 1);
  std::vector<std::uint32_t> indices(count);
  for (std::uint32_t& index : indices) {
    // Now and then an index from the other end of the range, so that both paths mix.
    index = random() % 97 == 0 ? (low < 1000 ? 4000000000u + random() % 8 : random() % 8)
                               : pick(random);
  }
  return indices;
}

template <class Cache>
void ExpectSameAsModel(Cache& cache, bool lru, const std::vector<std::uint32_t>& indices,
                       const std::string& what, int clearEvery = 0) {
  TBasicVCache model(static_cast<std::int32_t>(cache.Size()));
  model.IsLRU = lru;
  std::uint64_t misses = 0;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (clearEvery != 0 && i % clearEvery == 0) {
      cache.Clear();
      model.Reset(true, true);
    }
    const std::int32_t before = model.MissCount();
    model.Access(indices[i]);
    const bool modelHit = model.MissCount() == before;
    ASSERT_EQ(cache.Access(indices[i]), modelHit) << what << ", access " << i;
    misses += !modelHit;
  }
  EXPECT_EQ(cache.Misses(), misses) << what;
  EXPECT_EQ(cache.Accesses(), indices.size()) << what;
}

// AccessAll, a span at a time, misses as often as one access after the other.
template <class Cache>
void ExpectSameInBulk(Cache cache, const std::vector<std::uint32_t>& indices, std::uint64_t misses,
                      const std::string& what) {
  std::uint64_t counted = 0;
  for (std::size_t at = 0; at < indices.size(); at += 1000) {
    counted += cache.AccessAll(
        std::span(indices).subspan(at, std::min<std::size_t>(1000, indices.size() - at)));
  }
  EXPECT_EQ(counted, misses) << what << ", in bulk";
  EXPECT_EQ(cache.Misses(), misses) << what << ", in bulk";
}

class CacheModelsTest : public testing::TestWithParam<bool> {};

TEST_P(CacheModelsTest, HitWhereTBasicVCacheHitsOnRandomStreams) {
  const bool lru = GetParam();
  std::mt19937 random(lru ? 11 : 7);
  for (std::uint32_t size : {1u, 2u, 3u, 5u, 8u, 16u, 24u, 63u, 64u, 100u, 1000u, 4096u}) {
    for (const Stream& stream : kStreams) {
      const std::vector<std::uint32_t> indices =
          RandomIndices(random, stream, size, std::max<std::size_t>(6000, 6 * size));
      const std::string what =
          std::string(lru ? "lru " : "fifo ") + std::to_string(size) + ", " + stream.name;
      if (lru) {
        LruCache cache(size);
        ExpectSameAsModel(cache, lru, indices, what);
        ExpectSameInBulk(LruCache(size), indices, cache.Misses(), what);
      } else {
        FifoCache cache(size);
        ExpectSameAsModel(cache, lru, indices, what);
        ExpectSameInBulk(FifoCache(size), indices, cache.Misses(), what);
      }
    }
  }
}

TEST_P(CacheModelsTest, ClearEmptiesTheCacheLikeAReset) {
  const bool lru = GetParam();
  std::mt19937 random(3);
  for (std::uint32_t size : {1u, 7u, 32u}) {
    for (const Stream& stream : kStreams) {
      const auto indices = RandomIndices(random, stream, size, 5000);
      const std::string what = std::to_string(size) + ", " + stream.name;
      if (lru) {
        LruCache cache(size);
        ExpectSameAsModel(cache, lru, indices, what, 333);
      } else {
        FifoCache cache(size);
        ExpectSameAsModel(cache, lru, indices, what, 333);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, CacheModelsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& testInfo) {
                           return testInfo.param ? "Lru" : "Fifo";
                         });

TEST_P(CacheModelsTest, ResidentEntriesMoveFromTheHashedToTheFlatTable) {
  // Indices past the flat table's first reach, which it covers once the stream is long
  // enough: the entries resident at that moment must keep hitting.
  const bool lru = GetParam();
  std::mt19937 random(9);
  for (std::uint32_t size : {1u, 16u, 64u}) {
    const auto indices =
        RandomIndices(random, {"later flat", 100000, 100000 + 2 * size}, size, 150000);
    const std::string what = "later flat, " + std::to_string(size);
    if (lru) {
      LruCache cache(size);
      ExpectSameAsModel(cache, lru, indices, what);
    } else {
      FifoCache cache(size);
      ExpectSameAsModel(cache, lru, indices, what);
    }
  }
}

TEST(FifoCacheTest, KeepsCountingRightAcrossTheStampRenumbering) {
  // A low renumbering point brings many renumberings into a short stream, with hashed and
  // flat entries resident at the time.
  std::mt19937 random(5);
  for (std::uint32_t size : {1u, 4u, 16u, 50u}) {
    for (const Stream& stream : kStreams) {
      FifoCache cache(size, 4 * size + 4);
      const auto indices = RandomIndices(random, stream, size, 8000);
      const std::string what = std::to_string(size) + ", " + stream.name;
      ExpectSameAsModel(cache, false, indices, what);
      ExpectSameInBulk(FifoCache(size, 4 * size + 4), indices, cache.Misses(), what);
      FifoCache cleared(size, 4 * size + 4);
      ExpectSameAsModel(cleared, false, indices, what + ", cleared", 777);
    }
  }
}

TEST(CacheModelsTest, AccessAllCountsTheMissesOfTheSpan) {
  FifoCache fifo(3);
  LruCache lru(3);
  const std::vector<std::uint32_t> indices = {1, 2, 3, 1, 4, 1};
  EXPECT_EQ(fifo.AccessAll(indices), 5u);  // 4 evicts 1 in FIFO order
  EXPECT_EQ(lru.AccessAll(indices), 4u);   // ... and 2 in LRU order
  EXPECT_EQ(fifo.Hits(), 1u);
  EXPECT_EQ(lru.Hits(), 2u);
  EXPECT_EQ(lru.AccessAll({}), 0u);
}

// Streams that put a cache of `size` entries at its edges: fans of size and size + 1 vertices,
// the strategy streams, a sweep up and down, the repeated triangle, recent vertices revisited,
// and random indices over twice the cache.
std::vector<std::pair<std::string, std::vector<std::uint32_t>>> CraftedStreams(std::uint32_t size) {
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> streams;
  for (std::uint32_t fan : {size, size + 1, size + 2}) {
    std::vector<std::uint32_t> indices;
    const std::uint32_t ring = std::max(fan, 3u) - 1;
    for (std::uint32_t t = 0; t < 1200; ++t) {
      indices.insert(indices.end(), {0, 1 + t % ring, 1 + (t + 1) % ring});
    }
    streams.emplace_back("fan " + std::to_string(fan), indices);
  }
  if (TCacheStrategyIndexGenerator::IsValidSize(static_cast<std::int32_t>(size), 400)) {
    const TCacheStrategyIndexGenerator generator(static_cast<std::int32_t>(size), 400);
    for (std::uint8_t kind = 0; kind < 3; ++kind) {
      const auto& stream = generator.StreamIndices(kind);
      streams.emplace_back("strategy " + std::to_string(kind),
                           std::vector<std::uint32_t>(stream.begin(), stream.end()));
    }
  }
  std::vector<std::uint32_t> sweep;
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t i = 0; i <= size + 1; ++i) {
      sweep.push_back(pass % 2 == 0 ? i : size + 1 - i);
    }
  }
  sweep.resize(sweep.size() / 3 * 3);
  streams.emplace_back("sweep", sweep);
  std::vector<std::uint32_t> repeated(999);
  for (std::size_t i = 0; i < repeated.size(); ++i) {
    repeated[i] = static_cast<std::uint32_t>(i % 3);
  }
  streams.emplace_back("repeated triangle", repeated);
  std::vector<std::uint32_t> recent;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    recent.push_back(i / 3 % (size + 5) + i % 3 * (i / 7 % 5));
  }
  streams.emplace_back("recent", recent);
  std::mt19937 random(size);
  std::vector<std::uint32_t> noise(3000);
  for (std::uint32_t& index : noise) {
    index = static_cast<std::uint32_t>(random() % (2 * size + 2));
  }
  streams.emplace_back("random", noise);
  return streams;
}

// What the device, the analysis and vcachesim run: the cache as a reuse model, triangle by
// triangle and in bulk, one draw after another.
TEST_P(CacheModelsTest, AsReuseModelsShadeWhereTBasicVCacheMisses) {
  const bool lru = GetParam();
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t size = 1; size <= 40; ++size) {
    sizes.push_back(size);
  }
  sizes.insert(sizes.end(), {47, 48, 63, 64, 65, 95, 96, 127, 128, 129, 200, 255, 256});
  for (const std::uint32_t size : sizes) {
    const ReuseModel model = lru ? ReuseModel(LruConfig{size}) : ReuseModel(FifoConfig{size});
    ModelRun run(model);
    for (const auto& [name, indices] : CraftedStreams(size)) {
      const std::string what = FormatReuseModel(model) + ", " + name;
      TBasicVCache seed(static_cast<std::int32_t>(size));
      seed.IsLRU = lru;
      std::vector<unsigned> expected;
      for (std::size_t i = 0; i < indices.size(); i += 3) {
        unsigned shaded = 0;
        for (int k = 0; k < 3; ++k) {
          const std::int32_t before = seed.MissCount();
          seed.Access(indices[i + k]);
          shaded |= seed.MissCount() != before ? 1u << k : 0u;
        }
        expected.push_back(shaded);
      }
      const std::uint64_t shadedBefore = run.Counts().shaded;
      run.BeginDraw(DrawShape::Of(std::span<const std::uint32_t>(indices)));
      ASSERT_EQ(ShadedCorners(run, indices), ShadedIndices(indices, expected)) << what;
      EXPECT_EQ(run.Counts().shaded - shadedBefore, static_cast<std::uint64_t>(seed.MissCount()))
          << what;
      EXPECT_EQ(CountDraw(model, indices).shaded, static_cast<std::uint64_t>(seed.MissCount()))
          << what << ", in bulk";
    }
  }
}

// Hit or miss on sequences whose answer is known by hand.
TEST(CacheModelsTest, AnswerHandCountedSequences) {
  struct Case {
    const char* name;
    ReuseModel model;
    std::vector<std::uint32_t> triangles;
    std::vector<unsigned> shaded;  // bit k: corner k of the triangle shaded
  };
  const Case cases[] = {
      // The worked example of the cache model: 1, 2, 3, 1, 4 then 1 again.
      {"fifo:3", FifoConfig{3}, {1, 2, 3, 1, 4, 1}, {0b111, 0b110}},
      {"lru:3", LruConfig{3}, {1, 2, 3, 1, 4, 1}, {0b111, 0b010}},
      {"fifo:1", FifoConfig{1}, {7, 7, 8, 7, 7, 7}, {0b101, 0b001}},
      {"lru:1", LruConfig{1}, {7, 7, 8, 7, 7, 7}, {0b101, 0b001}},
      {"highest 16-bit index", LruConfig{2}, {65535, 0, 65535}, {0b011}},
      {"none", NoReuseConfig{}, {1, 1, 1}, {0b111}},
  };
  for (const Case& c : cases) {
    ModelRun run(c.model);
    run.BeginDraw(DrawShape::Of(std::span<const std::uint32_t>(c.triangles)));
    EXPECT_EQ(ShadedCorners(run, c.triangles), ShadedIndices(c.triangles, c.shaded)) << c.name;
  }
}

TEST(CacheModelsTest, ADrawForgetsWhatTheDrawBeforeCached) {
  for (const ReuseModel& model : {ReuseModel(FifoConfig{4}), ReuseModel(LruConfig{4})}) {
    ModelRun run(model);
    run.Draw(std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1});
    EXPECT_EQ(run.Counts().shaded, 4u) << FormatReuseModel(model);
    run.Draw(std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1});
    EXPECT_EQ(run.Counts().shaded, 8u) << FormatReuseModel(model);
  }
}

TEST(CacheModelsTest, RefusesSizesOutsideTheRange) {
  EXPECT_THROW(FifoCache(0), std::invalid_argument);
  EXPECT_THROW(LruCache(0), std::invalid_argument);
  EXPECT_THROW(FifoCache(FifoCache::kMaxSize + 1), std::invalid_argument);
  EXPECT_THROW(LruCache(LruCache::kMaxSize + 1), std::invalid_argument);
  EXPECT_NO_THROW(LruCache(70000));
}

}  // namespace
}  // namespace ardentis::reuse
