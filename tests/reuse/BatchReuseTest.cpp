#include "reuse/BatchReuse.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "reuse/ModelRun.h"

namespace ardentis::reuse {
namespace {

std::vector<std::uint32_t> RepeatedTriangle(std::size_t indexCount) {
  std::vector<std::uint32_t> indices(indexCount);
  for (std::size_t i = 0; i < indexCount; ++i) {
    indices[i] = static_cast<std::uint32_t>(i % 3);
  }
  return indices;
}

std::vector<std::uint32_t> Fan(std::uint32_t triangles) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    indices.insert(indices.end(), {0, t + 1, t + 2});
  }
  return indices;
}

BatchConfig Config(std::uint32_t indices, std::uint32_t distinct = 0, std::uint32_t whole = 0,
                   BatchCacheConfig cache = {}, bool range = false, bool fromZero = false) {
  return {indices, distinct, whole, cache, range, fromZero};
}

TEST(BatchReuseTest, CountsShadedVerticesPerBatch) {
  struct Case {
    const char* name;
    BatchConfig config;
    std::vector<std::uint32_t> indices;
    std::uint64_t shaded;
  };
  const Case cases[] = {
      // Three shaded per batch of the repeated triangle: 96 indices a batch.
      {"repeated, one batch", Config(96), RepeatedTriangle(96), 3},
      {"repeated, one more triangle", Config(96), RepeatedTriangle(99), 6},
      {"repeated, ten batches", Config(96), RepeatedTriangle(960), 30},
      {"whole draw reused", Config(1023, 0, 4095), RepeatedTriangle(4095), 3},
      {"past the whole-draw length", Config(1023, 0, 4095), RepeatedTriangle(4098), 15},
      // A fan of 40 triangles: 120 indices, 42 vertices; batches of 96 hold 32 triangles.
      {"fan, two batches", Config(96), Fan(40), 34 + 10},
      // Distinct limit of 10: a batch of the fan holds the hub and 9 rim vertices, 8 triangles.
      {"fan, distinct binds", Config(96, 10), Fan(16), 10 + 10},
      {"fan, distinct wider than the batch", Config(12, 64), Fan(8), 6 + 6},
      {"degenerate triangle shades once", Config(3), {5, 5, 5, 5, 5, 6}, 3},
      {"partial triangle ignored", Config(96), {0, 1, 2, 3, 4}, 3},
      {"empty draw", Config(96), {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountDraw(c.config, c.indices).shaded, c.shaded) << c.name;
  }
}

TEST(BatchReuseTest, MarksShadedCornersAndCountsBatchesAcrossDraws) {
  BatchReuse model(Config(6));
  model.BeginDraw({9});
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);
  EXPECT_EQ(model.Triangle(2, 1, 3), 0b100u);
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);  // a new batch reuses nothing
  model.BeginDraw({3});                        // nor does a new draw
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);
  model.BeginDraw({0});
  EXPECT_EQ(model.Shaded(), 10u);
  EXPECT_EQ(model.Batches(), 3u);
}

TEST(BatchReuseTest, WholeDrawsGrowPastTheBatchTable) {
  // A whole draw of 3000 distinct vertices outgrows the table sized for a batch of 3.
  std::vector<std::uint32_t> indices(3000);
  std::iota(indices.begin(), indices.end(), 100000u);
  indices.insert(indices.end(), indices.begin(), indices.end());
  EXPECT_EQ(CountDraw(Config(3, 0, 6000), indices).shaded, 3000u);
  EXPECT_EQ(CountDraw(Config(3, 0, 5999), indices).shaded, 6000u);
}

std::vector<std::uint32_t> Cycle(std::uint32_t vertices, std::size_t indexCount) {
  std::vector<std::uint32_t> indices(indexCount);
  for (std::size_t i = 0; i < indexCount; ++i) {
    indices[i] = static_cast<std::uint32_t>(i % vertices);
  }
  return indices;
}

std::vector<std::uint32_t> Repeat(std::vector<std::uint32_t> head,
                                  const std::vector<std::uint32_t>& triangle, std::size_t times) {
  for (std::size_t i = 0; i < times; ++i) {
    head.insert(head.end(), triangle.begin(), triangle.end());
  }
  return head;
}

// An n x n grid of quads in row order, two triangles each, its vertices from `first` on.
std::vector<std::uint32_t> Grid(std::uint32_t n, std::uint32_t first) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t y = 0; y < n; ++y) {
    for (std::uint32_t x = 0; x < n; ++x) {
      const std::uint32_t a = first + y * (n + 1) + x;
      const std::uint32_t c = a + n + 1;
      indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
    }
  }
  return indices;
}

BatchConfig Parsed(const char* settings) {
  const ConfigParse<BatchConfig> parse = BatchConfig::Parse(settings);
  EXPECT_TRUE(parse.config) << settings << ": " << parse.error;
  return parse.config.value_or(BatchConfig{});
}

TEST(BatchReuseTest, CacheAndRangeOptionsCountAsByHand) {
  struct Case {
    const char* settings;
    std::vector<std::uint32_t> indices;
    std::uint64_t shaded;
  };
  const char* const kOwn = "1023,cache=direct:256";
  const char* const kShared = "1023,whole=4095,range,cache=direct:256";
  const Case cases[] = {
      // FIFO keeps the order of insertion, LRU moves a hit to the front: 3 evicts 0 in FIFO.
      {"96,cache=fifo:3", {0, 1, 2, 0, 3, 0}, 5},
      {"96,cache=lru:3", {0, 1, 2, 0, 3, 0}, 4},
      // Direct-mapped: 4 takes 0's slot mod 4, 5 does not.
      {"96,cache=direct:4", {0, 4, 0}, 3},
      {"96,cache=direct:4", {0, 5, 0}, 2},
      // The cache is emptied when a batch starts.
      {"3,cache=lru:8", {0, 1, 2, 0, 1, 2}, 6},
      // The distinct limit counts the batch's vertices, not the cache's: (0,1,4) is a fifth
      // distinct vertex, so a new batch; lru:1 reuses nothing in these triangles.
      {"96,distinct=4,cache=lru:1", {0, 1, 2, 0, 1, 3, 0, 1, 4}, 9},
      {"96,distinct=4", {0, 1, 2, 0, 1, 3, 0, 1, 4}, 7},
      // Inside a draw reused whole the cache applies too.
      {"3,whole=12,cache=fifo:2", {0, 1, 2, 0, 1, 2}, 6},
      {"3,whole=12,cache=lru:3", {0, 1, 2, 0, 1, 2}, 3},
      // Range path: [0, 5] holds 6 vertices, no more than the draw's 12 indices.
      {"1023,whole=12,range", Repeat({0, 1, 5}, {0, 1, 2}, 3), 6},
      // Past W, or a range wider than the draw: batches as usual, not one whole batch.
      {"1023,whole=12,range", Repeat({0, 1, 5}, {0, 1, 2}, 4), 4},
      {"1023,whole=12,range", Repeat({0, 1, 20}, {0, 1, 2}, 3), 4},
      {"3,whole=12,range", Repeat({0, 1, 20}, {0, 1, 2}, 3), 12},
      // The range boundary: range == count takes the path, count + 1 does not.
      {kShared, Repeat({0, 1, 599}, {0, 1, 2}, 199), 600},
      {kShared, Repeat({0, 1, 600}, {0, 1, 2}, 199), 4},
      // A cycle of 258 over 900 indices: 256 and 257 evict 0 and 1 on each pass and back,
      // 258 + 4 + 4 + 2; with range the path shades the 258 once.
      {kOwn, Cycle(256, 900), 256},
      {kOwn, Cycle(258, 900), 268},
      {kShared, Cycle(258, 900), 258},
      // Three vertices in one slot mod 256: every reference misses, unless the range path
      // takes the draw ([0, 512] holds 513 vertices, no more than 600 indices).
      {kOwn, Repeat({}, {0, 256, 512}, 200), 600},
      {kShared, Repeat({}, {0, 256, 512}, 200), 513},
      {kOwn, Repeat({}, {3, 260, 517}, 200), 3},
      {kShared, Repeat({}, {3, 260, 517}, 200), 515},
      {kShared, Repeat({}, {0, 512, 1024}, 200), 600},
      // range=from0: past one batch the range path is taken only from index 0 (grid 20x20 in
      // rows, 2400 indices over vertices [0, 440], and the same grid one index higher).
      {"1023,whole=4095,range=from0,cache=direct:256", Grid(20, 0), 441},
      {"1023,whole=4095,range=from0,cache=direct:256", Grid(20, 1), 484},
      {"1023,whole=4095,range,cache=direct:256", Grid(20, 1), 441},
      // Up to one batch every lowest index takes it.
      {"1023,whole=4095,range=from0", Repeat({5, 6, 1027}, {5, 5, 5}, 340), 1023},
      {"1023,whole=4095,range=from0", Repeat({0, 1, 1025}, {0, 0, 0}, 341), 1026},
      {"1023,whole=4095,range=from0", Repeat({1, 2, 1026}, {1, 1, 1}, 341), 3 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountDraw(Parsed(c.settings), c.indices).shaded, c.shaded)
        << c.settings << ", " << c.indices.size() << " indices";
  }
}

TEST(BatchReuseTest, RangePathMarksEachVertexOnItsFirstCorner) {
  BatchReuse model(Parsed("3,whole=9,range"));
  model.BeginDraw({9, 0, 4});
  EXPECT_EQ(model.Shaded(), 5u);  // the range, 3 never named
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);
  EXPECT_EQ(model.Triangle(2, 1, 4), 0b100u);
  EXPECT_EQ(model.Triangle(0, 4, 4), 0b000u);
  EXPECT_EQ(model.Shaded(), 5u);
  EXPECT_EQ(model.Batches(), 1u);
}

TEST(BatchReuseTest, ParsesAndFormatsConfigs) {
  struct Case {
    const char* text;
    BatchConfig config;
  };
  const Case good[] = {
      {"96", Config(96)},
      {"384,distinct=128", Config(384, 128)},
      {"1023,WHOLE=4095", Config(1023, 0, 4095)},
      {"3,whole=3,distinct=3", Config(3, 3, 3)},
      {"65535", Config(65535)},
      {"96,cache=fifo:1", Config(96, 0, 0, {BatchCacheConfig::Policy::kFifo, 1})},
      {"96,CACHE=LRU:65535", Config(96, 0, 0, {BatchCacheConfig::Policy::kLru, 65535})},
      {"1023,range,cache=Direct:256,whole=4095",
       Config(1023, 0, 4095, {BatchCacheConfig::Policy::kDirect, 256}, true)},
      {"1023,whole=4095,Range=From0", Config(1023, 0, 4095, {}, true, true)},
  };
  for (const Case& c : good) {
    const ConfigParse<BatchConfig> parse = BatchConfig::Parse(c.text);
    ASSERT_TRUE(parse.config) << c.text << ": " << parse.error;
    EXPECT_EQ(*parse.config, c.config) << c.text;
    EXPECT_EQ(BatchConfig::Parse(c.config.Settings()).config, c.config) << c.text;
  }
  const char* bad[] = {"",
                       "0",
                       "95",
                       "65538",
                       "-3",
                       "96x",
                       "96,",
                       "96,distinct",
                       "96,distinct=2",
                       "96,foo=1",
                       "96,whole=1",
                       "96,whole=16777216",
                       "96,distinct=9,distinct=9",
                       " 96",
                       "96,range",
                       "96,whole=99,range=1",
                       "96,whole=99,range,range",
                       "96,whole=99,range=from1",
                       "96,whole=99,range=",
                       "96,range=from0",
                       "96,whole=99,range=from0,range",
                       "96,cache",
                       "96,cache=",
                       "96,cache=mru:4",
                       "96,cache=fifo",
                       "96,cache=fifo:0",
                       "96,cache=lru:65536",
                       "96,cache=direct:-1",
                       "96,cache=lru:4,cache=lru:4",
                       "4294967298"};
  for (const char* text : bad) {
    const ConfigParse<BatchConfig> parse = BatchConfig::Parse(text);
    EXPECT_FALSE(parse.config) << text;
    EXPECT_FALSE(parse.error.empty()) << text;
  }
}

}  // namespace
}  // namespace ardentis::reuse
