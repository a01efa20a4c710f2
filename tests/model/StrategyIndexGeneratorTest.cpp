/*
 * Checks the index streams of the strategy detection by replaying them through the cache model
 * TBasicVCache. The probe stream makes LRU and FIFO caches miss at different places; the two
 * replay streams turn the misses of one policy into a pattern that comes out the same on either
 * kind of cache. Small helpers feed a stream into a fresh cache and record which accesses miss.
 * Fixed examples pin the first triangles and the miss totals, and parameterised tests then cover
 * the valid range of cache sizes and index pools.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Assertion.h"
#include "model/StrategyIndexGenerator.h"
#include "model/VCacheSimulator.h"

using testing::HasSubstr;
using Generator = TCacheStrategyIndexGenerator;
using Stream = Generator::TIndexStream;

namespace {

constexpr std::uint8_t kLRU = Generator::StreamSimulLRU;
constexpr std::uint8_t kFIFO = Generator::StreamSimulFIFO;
constexpr std::uint8_t kProbe = Generator::StreamProbe;

// Which accesses miss when Indices are fed into a fresh cache of Size entries.
std::vector<bool> MissPattern(const Stream& Indices, std::int32_t Size, bool Lru) {
  TBasicVCache cache(Size);
  cache.IsLRU = Lru;
  std::vector<bool> misses;
  misses.reserve(Indices.size());
  for (std::uint16_t index : Indices) {
    // Access returns nothing, so a miss is seen by the counter moving. The cache must be new for
    // each pattern, since entries left from another stream would turn misses into hits.
    const std::int32_t before = cache.MissCount();
    cache.Access(index);
    misses.push_back(cache.MissCount() != before);
  }
  return misses;
}

std::int32_t Misses(const Stream& Indices, std::int32_t Size, bool Lru) {
  const auto pattern = MissPattern(Indices, Size, Lru);
  return static_cast<std::int32_t>(std::count(pattern.begin(), pattern.end(), true));
}

// T counts triangles, not indices, and is not range-checked: it must be below Indices.size() / 3.
std::array<std::uint16_t, 3> Triangle(const Stream& Indices, std::size_t T) {
  return {Indices[3 * T], Indices[3 * T + 1], Indices[3 * T + 2]};
}

// Built once per test process; the object is read-only after construction.
const Generator& Gen() {
  static const Generator generator(16, 100);
  return generator;
}

TEST(Size16Test, FirstThirteenTriangles) {
  using T = std::array<std::uint16_t, 3>;
  struct Row {
    T probe, lru, fifo;
  };
  // After the warm-up a 16-entry cache holds 5 to 20. Triangle 7 hits, so both replays repeat 18,
  // 19, 20. Triangle 8 (4, 3, 2) misses and both take three new indices. It pushes 5, 6, 7 out of
  // a FIFO but not out of an LRU cache, which has just used them. Triangle 9 therefore makes the
  // FIFO replay move on to 24, 25, 26 while the LRU replay repeats 21, 22, 23.
  const Row rows[] = {
      {{7, 6, 5}, {18, 19, 20}, {18, 19, 20}},     // 7
      {{4, 3, 2}, {21, 22, 23}, {21, 22, 23}},     // 8
      {{7, 6, 5}, {21, 22, 23}, {24, 25, 26}},     // 9
      {{13, 12, 11}, {21, 22, 23}, {24, 25, 26}},  // 10
      {{10, 9, 8}, {24, 25, 26}, {27, 28, 29}},    // 11
      {{13, 12, 11}, {24, 25, 26}, {30, 31, 32}},  // 12
  };
  // The warm-up has size / 3 + 2 triangles, here 16 / 3 + 2 = 7, and counts straight up from 0 to
  // 20 in all three streams.
  for (std::uint16_t t = 0; t <= 6; ++t) {
    const T warmUp{static_cast<std::uint16_t>(3 * t), static_cast<std::uint16_t>(3 * t + 1),
                   static_cast<std::uint16_t>(3 * t + 2)};
    for (std::uint8_t kind : {kProbe, kLRU, kFIFO}) {
      EXPECT_EQ(Triangle(Gen().StreamIndices(kind), t), warmUp) << "triangle " << t;
    }
  }
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::size_t t = 7 + i;
    EXPECT_EQ(Triangle(Gen().StreamIndices(kProbe), t), rows[i].probe) << "triangle " << t;
    EXPECT_EQ(Triangle(Gen().StreamIndices(kLRU), t), rows[i].lru) << "triangle " << t;
    EXPECT_EQ(Triangle(Gen().StreamIndices(kFIFO), t), rows[i].fifo) << "triangle " << t;
  }
}

TEST(Size16Test, IndexRanges) {
  const Stream& probe = Gen().StreamIndices(kProbe);
  EXPECT_EQ(*std::max_element(probe.begin(), probe.end()), 20);
  for (std::uint8_t kind : {kLRU, kFIFO}) {
    const Stream& stream = Gen().StreamIndices(kind);
    EXPECT_EQ(*std::max_element(stream.begin(), stream.end()), 99) << "kind " << int{kind};
  }
}

TEST(Size16Test, UnknownKindIsRefused) {
  EXPECT_THROW(Gen().StreamIndices(3), std::invalid_argument);
}

struct MissCountCase {
  std::int32_t size;
  std::uint8_t kind;
  bool lru;
  std::int32_t misses;
};

class MissCountTest : public testing::TestWithParam<MissCountCase> {};

TEST_P(MissCountTest, FreshCacheMissesThisOften) {
  const MissCountCase& c = GetParam();
  const Generator generator(c.size, 100);
  EXPECT_EQ(Misses(generator.StreamIndices(c.kind), c.size, c.lru), c.misses);
}

// For size 16, 7 warm-up triangles miss and 3326 follow. They repeat in threes: hit, miss, hit on
// LRU and hit, miss, miss on FIFO. LRU thus misses 7 + 1109 = 1116 triangles, or 3348 indices, and
// FIFO 7 + 2217 = 2224, or 6672. The replay streams keep their total whichever policy runs them.
INSTANTIATE_TEST_SUITE_P(
    Examples, MissCountTest,
    testing::Values(MissCountCase{16, kProbe, true, 3348}, MissCountCase{16, kProbe, false, 6672},
                    MissCountCase{16, kLRU, true, 3348}, MissCountCase{16, kLRU, false, 3348},
                    MissCountCase{16, kFIFO, true, 6672}, MissCountCase{16, kFIFO, false, 6672},
                    MissCountCase{24, kProbe, true, 3354}, MissCountCase{24, kProbe, false, 6675}));

TEST(StrategyIndexGeneratorTest, SmallestSizeWarmsUpWithFourTriangles) {
  const Generator generator(6, 100);
  const Stream& probe = generator.StreamIndices(kProbe);
  for (std::uint16_t i = 0; i < 12; ++i) {
    EXPECT_EQ(probe[i], i);
  }
  // After indices 0 to 11 a six-entry cache holds 6 to 11, so the first probe triangle asks for
  // the three oldest entries.
  EXPECT_EQ(Triangle(probe, 4), (std::array<std::uint16_t, 3>{8, 7, 6}));
}

struct ValidSizeCase {
  std::int32_t size;
  std::int32_t pool;
  bool valid;
};

class ValidSizeTest : public testing::TestWithParam<ValidSizeCase> {};

TEST_P(ValidSizeTest, OnlyValidSizesAreBuilt) {
  const ValidSizeCase& c = GetParam();
  EXPECT_EQ(Generator::IsValidSize(c.size, c.pool), c.valid);
  if (c.valid) {
    return;  // ReplayTest builds valid sizes
  }
  // Refused up front with an explanation, not by an assertion halfway through.
  try {
    Generator generator(c.size, c.pool);
    ADD_FAILURE() << "accepted";
  } catch (const ardentis::AssertionFailure& failure) {
    ADD_FAILURE() << "refused by " << failure.what();
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), HasSubstr(std::to_string(c.pool)));
  }
}

// The highest probe index, 3 * (size / 3) + 5, has to lie inside the pool. Size 95 needs index 98
// of 100, but 96 needs 101; size 8 needs 11 and just fits a pool of 12. For INT32_MAX that sum
// would overflow 32 bits. A pool of 65536 is the largest whose indices fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ValidSizeTest,
    testing::Values(ValidSizeCase{6, 100, true}, ValidSizeCase{95, 100, true},
                    ValidSizeCase{0, 100, false}, ValidSizeCase{-6, 100, false},
                    ValidSizeCase{4, 100, false}, ValidSizeCase{5, 100, false},
                    ValidSizeCase{96, 100, false}, ValidSizeCase{97, 100, false},
                    ValidSizeCase{98, 100, false}, ValidSizeCase{99, 100, false},
                    ValidSizeCase{100, 100, false}, ValidSizeCase{INT32_MAX, 100, false},
                    ValidSizeCase{8, 12, true}, ValidSizeCase{9, 12, false},
                    ValidSizeCase{6, 11, false}, ValidSizeCase{6, -1, false},
                    ValidSizeCase{6, 65536, true}, ValidSizeCase{6, 65537, false},
                    ValidSizeCase{6, INT32_MAX, false}));

TEST(StrategyIndexGeneratorTest, RefusalNamesTheSizeAndTheValidRange) {
  try {
    Generator generator(4, 100);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), HasSubstr("cache size 4"));
    EXPECT_THAT(error.what(), HasSubstr("6 to 95"));
  }
}

// The replay streams must miss exactly where the model misses on the probe, on a FIFO and
// on an LRU cache alike.
struct ReplayCase {
  std::int32_t size;
  std::int32_t pool;
};

class ReplayTest : public testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTest, ReplayStreamsReproduceTheModelsMisses) {
  const auto [size, pool] = GetParam();
  const Generator generator(size, pool);
  // Last index of the warm-up: 3 * (size / 3 + 2) - 1, which is 20 for size 16.
  const std::int32_t probeLimit = 3 * (size / 3) + 5;
  for (std::uint8_t kind : {kProbe, kLRU, kFIFO}) {
    const Stream& stream = generator.StreamIndices(kind);
    // 999 is the fill value of unwritten slots, outside every pool used here.
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 999), 0) << "kind " << int{kind};
    const std::int32_t limit = kind == kProbe ? probeLimit : pool - 1;
    EXPECT_EQ(*std::max_element(stream.begin(), stream.end()), limit) << "kind " << int{kind};
  }
  const Stream& probe = generator.StreamIndices(kProbe);
  const std::vector<bool> lruMisses = MissPattern(probe, size, true);
  const std::vector<bool> fifoMisses = MissPattern(probe, size, false);
  for (bool lru : {false, true}) {
    EXPECT_EQ(MissPattern(generator.StreamIndices(kLRU), size, lru), lruMisses) << lru;
    EXPECT_EQ(MissPattern(generator.StreamIndices(kFIFO), size, lru), fifoMisses) << lru;
  }
  // Detection depends on this gap: with equal totals the probe could not tell the policies apart.
  EXPECT_LT(std::count(lruMisses.begin(), lruMisses.end(), true),
            std::count(fifoMisses.begin(), fifoMisses.end(), true));
}

// Every size over the detection's pool of 100 and over two small pools, and a few sizes
// over a large pool, as vcachesim users may ask for.
std::vector<ReplayCase> ReplayCases() {
  std::vector<ReplayCase> cases;
  for (std::int32_t pool : {100, 12, 40}) {
    // The loop runs up to the pool itself and leaves it to IsValidSize to drop sizes too close to
    // it, such as 9 with a pool of 12.
    for (std::int32_t size = 6; size <= pool; ++size) {
      if (Generator::IsValidSize(size, pool)) {
        cases.push_back({size, pool});
      }
    }
  }
  // Size 97 is refused for a pool of 100 but fits here.
  for (std::int32_t size : {6, 97, 200}) {
    cases.push_back({size, 600});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplayTest, testing::ValuesIn(ReplayCases()),
                         [](const testing::TestParamInfo<ReplayCase>& testInfo) {
                           return "Pool" + std::to_string(testInfo.param.pool) + "Size" +
                                  std::to_string(testInfo.param.size);
                         });

}  // namespace
