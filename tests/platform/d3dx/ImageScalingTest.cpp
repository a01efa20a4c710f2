/*
 * Checks the arithmetic behind texture scaling with pictures small enough to work out by hand.
 * RoundUpToPowerOfTwo supplies sizes, ResampleBox fits a picture to any size by covered area, and
 * NextMipLevel halves it. Pixels are compared exactly, so a change in rounding shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3dx/ImageScaling.h"

namespace {

using ardentis::bmp::Bitmap;
using ardentis::bmp::NextMipLevel;
using ardentis::bmp::ResampleBox;
using ardentis::bmp::RoundUpToPowerOfTwo;

Bitmap Picture(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> pixels) {
  Bitmap bitmap;
  bitmap.Width = width;
  bitmap.Height = height;
  bitmap.Pixels = std::move(pixels);
  return bitmap;
}

// An opaque grey of the given level.
constexpr std::uint32_t Grey(std::uint32_t level) {
  return 0xFF000000u | level << 16 | level << 8 | level;
}

TEST(RoundUpToPowerOfTwo, GivesTheNextPowerOfTwo) {
  // Zero gives 1. Above 2^31 the next power does not fit in 32 bits, so the result stays at 2^31
  // and is then smaller than the value given.
  const struct {
    std::uint32_t value;
    std::uint32_t expected;
  } cases[] = {{0, 1},
               {1, 1},
               {2, 2},
               {3, 4},
               {5, 8},
               {32, 32},
               {33, 64},
               {16383, 16384},
               {1u << 31, 1u << 31},
               {(1u << 31) + 1, 1u << 31},
               {0xFFFFFFFFu, 1u << 31}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundUpToPowerOfTwo(c.value), c.expected) << c.value;
  }
}

// The expected pixels run row by row from the top, width * height of them.
struct ResampleCase {
  const char* name;
  Bitmap source;
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint32_t> expected;
};

// Worked by hand: target pixel d covers source [d · n / m, (d + 1) · n / m).
const ResampleCase kResampleCases[] = {
    {"SameSizeIsACopy",
     Picture(2, 1, {0x12345678u, 0x9ABCDEF0u}),
     2,
     1,
     {0x12345678u, 0x9ABCDEF0u}},
    // Each channel on its own, rounded to nearest with halves up: alpha and red
    // (0 + 255 + 255 + 255) / 4 = 191.25, green 1 / 4, blue (0 + 0 + 1 + 1) / 4 = 0.5.
    {"TwoByTwoToOne",
     Picture(2, 2, {0x00000000u, 0xFFFF0000u, 0xFFFF0101u, 0xFFFF0001u}),
     1,
     1,
     {0xBFBF0001u}},
    // 3 → 2: (2a + b) / 3 and (b + 2c) / 3.
    {"ThreeToTwo", Picture(3, 1, {Grey(0), Grey(90), Grey(180)}), 2, 1, {Grey(30), Grey(150)}},
    // 3 → 4: a, (a + 2b) / 3, (2b + c) / 3, c.
    {"ThreeToFour",
     Picture(3, 1, {Grey(0), Grey(90), Grey(180)}),
     4,
     1,
     {Grey(0), Grey(60), Grey(120), Grey(180)}},
    {"DoubleEachWay",
     Picture(2, 1, {Grey(10), Grey(20)}),
     4,
     2,
     {Grey(10), Grey(10), Grey(20), Grey(20), Grey(10), Grey(10), Grey(20), Grey(20)}},
    // Down one axis only: rows 0..2 into 2 rows, as ThreeToTwo.
    {"ThreeRowsToTwo", Picture(1, 3, {Grey(0), Grey(90), Grey(180)}), 1, 2, {Grey(30), Grey(150)}},
    {"OnePixelToAnySize", Picture(1, 1, {0x80FF4020u}), 2, 3,
     std::vector<std::uint32_t>(6, 0x80FF4020u)},
};

class ResampleBoxCases : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleBoxCases, AveragesTheCoveredArea) {
  const ResampleCase& c = GetParam();
  // In ThreeToTwo, target pixel 0 covers the source from 0 to 1.5: all of grey 0 and half of grey
  // 90, so 45 / 1.5 = 30.
  const Bitmap result = ResampleBox(c.source, c.width, c.height);
  EXPECT_EQ(result.Width, c.width);
  EXPECT_EQ(result.Height, c.height);
  EXPECT_EQ(result.Pixels, c.expected);
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ResampleBoxCases, ::testing::ValuesIn(kResampleCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// One zero side is enough to leave nothing to average, whichever side it is.
TEST(ResampleBox, EmptySourceOrTargetGivesAnEmptyBitmap) {
  EXPECT_TRUE(ResampleBox(Bitmap{}, 4, 4).Pixels.empty());
  EXPECT_TRUE(ResampleBox(Picture(1, 1, {1}), 0, 4).Pixels.empty());
  EXPECT_TRUE(ResampleBox(Picture(1, 1, {1}), 4, 0).Pixels.empty());
}

TEST(NextMipLevel, HalvesEachSideDownToOne) {
  // A 1 x 1 level yields another 1 x 1, so a caller building a chain has to decide for itself when
  // to stop.
  const struct {
    std::uint32_t width, height, nextWidth, nextHeight;
  } cases[] = {{8, 8, 4, 4}, {8, 2, 4, 1}, {4, 1, 2, 1}, {1, 4, 1, 2}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    const Bitmap next =
        NextMipLevel(Picture(c.width, c.height, std::vector<std::uint32_t>(c.width * c.height)));
    EXPECT_EQ(next.Width, c.nextWidth);
    EXPECT_EQ(next.Height, c.nextHeight);
    EXPECT_EQ(next.Pixels.size(), std::size_t{c.nextWidth} * c.nextHeight);
  }
}

TEST(NextMipLevel, EachPixelIsTheMeanOfItsBlock) {
  // 4 x 2: blocks {0, 10, 40, 50} and {20, 30, 60, 71}.
  const Bitmap level = Picture(4, 2,
                               {Grey(0), Grey(10), Grey(20), Grey(30),  //
                                Grey(40), Grey(50), Grey(60), Grey(71)});
  // The sums are 100 and 181, so the means are 25 and 45.25, which rounds to 45. The pair below
  // averages 1.5 and rounds up to 2.
  EXPECT_EQ(NextMipLevel(level).Pixels, (std::vector<std::uint32_t>{Grey(25), Grey(45)}));
  // 2 x 1 → 1 x 1: a pair.
  EXPECT_EQ(NextMipLevel(Picture(2, 1, {Grey(1), Grey(2)})).Pixels,
            (std::vector<std::uint32_t>{Grey(2)}));
}

}  // namespace
