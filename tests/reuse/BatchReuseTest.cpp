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

BatchConfig Config(std::uint32_t indices, std::uint32_t distinct = 0, std::uint32_t whole = 0) {
  return {indices, distinct, whole};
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
  model.BeginDraw(9);
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);
  EXPECT_EQ(model.Triangle(2, 1, 3), 0b100u);
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);  // a new batch reuses nothing
  model.BeginDraw(3);                          // nor does a new draw
  EXPECT_EQ(model.Triangle(0, 1, 2), 0b111u);
  model.BeginDraw(0);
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
                       "4294967298"};
  for (const char* text : bad) {
    const ConfigParse<BatchConfig> parse = BatchConfig::Parse(text);
    EXPECT_FALSE(parse.config) << text;
    EXPECT_FALSE(parse.error.empty()) << text;
  }
}

}  // namespace
}  // namespace ardentis::reuse
