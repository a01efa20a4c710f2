// Texture sampling: texel formats, point and linear filters, addressing, level choice, and
// the textures the sampler refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d8/software/Sampler.h"

namespace ardentis::d3d8::software {
namespace {

// Checks Sampler against small textures held in memory. A test fills a TestTexture, hands its view
// to Sampler::Prepare with a filter and address state, chooses a level with SelectLevel or
// SelectLevelFromAreas, and compares the result of Sample with a colour worked out by hand. The
// view holds raw pointers into the TestTexture's storage, so the texture has to outlive the
// sampler that was prepared with it. Textures that Prepare refuses must leave the sampler reading
// white.
constexpr float kTolerance = 1e-5f;

// A texture with its own memory: levels of width × height texels of `bytes` each, filled by
// a function of the level.
struct TestTexture {
  D3DFORMAT format;
  // One byte array per level, with rows packed without padding. The view points into these arrays,
  // so a copied TestTexture would still have a view of the original's memory.
  std::vector<std::vector<std::uint8_t>> storage;
  TextureView view;

  // Each level halves both sides and stops at one texel: 8 × 8 with four levels gives 8, 4, 2 and
  // 1. The texels start at zero.
  TestTexture(D3DFORMAT f, std::uint32_t width, std::uint32_t height, unsigned levels) : format(f) {
    // Formats other than X8R8G8B8 are taken to have two bytes per texel, which holds for the
    // 16-bit formats used here. Another 32-bit format would need its own case.
    const unsigned bytes = f == D3DFMT_X8R8G8B8 ? 4 : 2;
    view.format = f;
    view.levelCount = levels;
    storage.resize(levels);
    for (unsigned i = 0; i < levels; ++i) {
      storage[i].assign(std::size_t{width} * height * bytes, 0);
      view.levels[i] = {storage[i].data(), width, height, width * bytes};
      width = std::max(1u, width / 2);
      height = std::max(1u, height / 2);
    }
  }
  // Writes a raw texel that is already in the texture's format. The position is not checked, so x
  // and y must lie inside the level.
  void Set(unsigned level, std::uint32_t x, std::uint32_t y, std::uint32_t texel) {
    const TextureLevelView& l = view.levels[level];
    std::uint8_t* at = storage[level].data() + std::size_t{y} * l.pitch;
    if (format == D3DFMT_X8R8G8B8) {
      std::memcpy(at + x * 4, &texel, 4);
    } else {
      // Narrowing to 16 bits first keeps the low half of the value; copying two bytes straight
      // from the 32-bit value would depend on the byte order.
      const auto t = static_cast<std::uint16_t>(texel);
      std::memcpy(at + x * 2, &t, 2);
    }
  }
  void Fill(unsigned level, std::uint32_t texel) {
    for (std::uint32_t y = 0; y < view.levels[level].height; ++y) {
      for (std::uint32_t x = 0; x < view.levels[level].width; ++x) {
        Set(level, x, y, texel);
      }
    }
  }
};

// The checks are non-fatal, so one run reports each channel that differs. The tolerance is far
// below one 8-bit step of about 0.0039.
void ExpectColor(const Color4& got, const Color4& want) {
  EXPECT_NEAR(got.r, want.r, kTolerance);
  EXPECT_NEAR(got.g, want.g, kTolerance);
  EXPECT_NEAR(got.b, want.b, kTolerance);
  EXPECT_NEAR(got.a, want.a, kTolerance);
}

struct FormatCase {
  const char* name;
  D3DFORMAT format;
  std::uint32_t texel;
  Color4 expected;
};

class TexelFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Texel 1 of 2 has its centre at (1 + 0.5) / 2 = 0.75. At a texel centre the point and linear
// filters agree, so the default sampler state does not influence the result.
TEST_P(TexelFormatTest, DecodesTheTexel) {
  const FormatCase& c = GetParam();
  TestTexture texture(c.format, 2, 2, 1);
  texture.Set(0, 1, 0, c.texel);
  Sampler sampler;
  ASSERT_TRUE(sampler.Prepare(&texture.view, SamplerState{}));
  sampler.SelectLevel(0);
  ExpectColor(sampler.Sample(0.75f, 0.25f), c.expected);
  // The neighbouring texel is still all zero bits. Its alpha is 0 where the format stores alpha
  // and 1 where it does not.
  ExpectColor(sampler.Sample(0.25f, 0.25f),
              c.format == D3DFMT_A4R4G4B4 ? Color4{0, 0, 0, 0} : Color4{0, 0, 0, 1});
}

// The expected values divide each field by its largest value. 0xF36C splits into alpha 15, red 3,
// green 6 and blue 12, each over 15; 0x0420 has 33 in the six green bits, giving 33/63.
INSTANTIATE_TEST_SUITE_P(
    Formats, TexelFormatTest,
    ::testing::Values(
        FormatCase{"GlyphCovered", D3DFMT_A4R4G4B4, 0x8FFF, {1, 1, 1, 8.0f / 15}},
        FormatCase{
            "A4R4G4B4Channels", D3DFMT_A4R4G4B4, 0xF36C, {3.0f / 15, 6.0f / 15, 12.0f / 15, 1}},
        FormatCase{
            "X8R8G8B8IgnoresX", D3DFMT_X8R8G8B8, 0x00FF8040, {1, 128.0f / 255, 64.0f / 255, 1}},
        FormatCase{"R5G6B5Channels", D3DFMT_R5G6B5, 0xF81F, {1, 0, 1, 1}},
        FormatCase{"R5G6B5Green", D3DFMT_R5G6B5, 0x07E0 & 0x0420, {0, 33.0f / 63, 0, 1}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A 2 × 1 texture, black then white, sampled along u at v 0.5.
struct FilterCase {
  const char* name;
  D3DTEXTUREFILTERTYPE filter;
  D3DTEXTUREADDRESS address;
  float u;
  float expected;  // red channel
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// The texture is one texel high, so v 0.5 is the texel centre and the addressing along v has no
// effect.
TEST_P(FilterTest, SamplesAlongU) {
  const FilterCase& c = GetParam();
  TestTexture texture(D3DFMT_X8R8G8B8, 2, 1, 1);
  texture.Set(0, 1, 0, 0xFFFFFFFF);
  SamplerState state;
  // Just the magnification filter is set, so the cases rely on level of detail 0 counting as
  // magnification.
  state.magFilter = c.filter;
  state.addressU = c.address;
  Sampler sampler;
  ASSERT_TRUE(sampler.Prepare(&texture.view, state));
  sampler.SelectLevel(0);
  EXPECT_NEAR(sampler.Sample(c.u, 0.5f).r, c.expected, kTolerance);
}

// Point cases take the floor of u × 2: -0.25 gives texel -1, which wraps to the white texel 1, and
// 1.25 gives texel 2, which wraps to black 0 but mirrors to white 1. Linear cases blend around u ×
// 2 - 0.5: 0.375 gives 0.25, a quarter of the way from black to white.
INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTest,
    ::testing::Values(
        FilterCase{"PointLeftTexel", D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.49f, 0},
        FilterCase{"PointRightTexel", D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.5f, 1},
        FilterCase{"PointWrapsNegative", D3DTEXF_POINT, D3DTADDRESS_WRAP, -0.25f, 1},
        FilterCase{"PointWrapsPastOne", D3DTEXF_POINT, D3DTADDRESS_WRAP, 1.25f, 0},
        FilterCase{"PointClamps", D3DTEXF_POINT, D3DTADDRESS_CLAMP, -3.0f, 0},
        FilterCase{"PointMirrors", D3DTEXF_POINT, D3DTADDRESS_MIRROR, 1.25f, 1},
        FilterCase{"LinearAtTexelCentre", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.25f, 0},
        FilterCase{"LinearQuarterWay", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.375f, 0.25f},
        FilterCase{"LinearHalfWay", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.5f, 0.5f},
        // Wrapping blends the last texel with the first.
        FilterCase{"LinearWrapsAtTheEdge", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.0f, 0.5f},
        FilterCase{"LinearClampsAtTheEdge", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 0.0f, 0.0f},
        FilterCase{"LinearClampsFarOut", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 7.0f, 1.0f}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so such coordinates
// need handling before they become texel indices. Which texel is read stays open: both have alpha
// 1, and a NaN leaking into the blend would fail the comparison.
TEST(SamplerTest, CoordinatesThatAreNotNumbersReadATexel) {
  TestTexture texture(D3DFMT_X8R8G8B8, 2, 1, 1);
  for (auto address : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP}) {
    for (auto filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      SamplerState state;
      state.magFilter = filter;
      state.addressU = state.addressV = address;
      Sampler sampler;
      ASSERT_TRUE(sampler.Prepare(&texture.view, state));
      sampler.SelectLevel(0);
      for (float u : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), -3e38f, 3e38f}) {
        EXPECT_EQ(sampler.Sample(u, u).a, 1.0f);
      }
    }
  }
}

// An 8 × 8 texture whose four levels are red, green, blue and white.
struct LevelCase {
  const char* name;
  D3DTEXTUREFILTERTYPE mipFilter;
  float pixelsAcross;  // the size on screen of a square showing the whole texture
  Color4 expected;
};

class LevelTest : public ::testing::TestWithParam<LevelCase> {};

// Each level has a single colour, so the colour names the level that was read and the sample
// position does not matter.
TEST_P(LevelTest, ChoosesTheLevelFromTheTrianglesScale) {
  const LevelCase& c = GetParam();
  TestTexture texture(D3DFMT_X8R8G8B8, 8, 8, 4);
  texture.Fill(0, 0xFFFF0000);
  texture.Fill(1, 0xFF00FF00);
  texture.Fill(2, 0xFF0000FF);
  texture.Fill(3, 0xFFFFFFFF);
  SamplerState state;
  state.minFilter = D3DTEXF_POINT;
  state.mipFilter = c.mipFilter;
  Sampler sampler;
  ASSERT_TRUE(sampler.Prepare(&texture.view, state));
  // Half the square: texture area 0.5, screen area half the square.
  sampler.SelectLevelFromAreas(0.5f, 0.5f * c.pixelsAcross * c.pixelsAcross);
  ExpectColor(sampler.Sample(0.3f, 0.6f), c.expected);
}

// The expected level of detail is log2(8 / pixelsAcross). For 4 pixels it is 1; for 8 / 1.6 it is
// about 0.68 and rounds to 1; for 8 / 1.3 it is about 0.38 and rounds to 0; for 0.1 it is about
// 6.3 and is held at the last level, 3.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelTest,
    ::testing::Values(LevelCase{"OneToOne", D3DTEXF_POINT, 8, {1, 0, 0, 1}},
                      LevelCase{"Magnified", D3DTEXF_POINT, 64, {1, 0, 0, 1}},
                      LevelCase{"HalfSize", D3DTEXF_POINT, 4, {0, 1, 0, 1}},
                      LevelCase{"QuarterSize", D3DTEXF_POINT, 2, {0, 0, 1, 1}},
                      LevelCase{"RoundsToTheNearestLevel", D3DTEXF_POINT, 8 / 1.6f, {0, 1, 0, 1}},
                      LevelCase{"StaysBelowHalfWay", D3DTEXF_POINT, 8 / 1.3f, {1, 0, 0, 1}},
                      LevelCase{"SmallestLevelBeyondTheChain", D3DTEXF_POINT, 0.1f, {1, 1, 1, 1}},
                      LevelCase{"NoMipsReadsLevelZero", D3DTEXF_NONE, 1, {1, 0, 0, 1}},
                      // Level of detail 1.25: a quarter of the way from green to blue.
                      LevelCase{"LinearBlendsTwoLevels",
                                D3DTEXF_LINEAR,
                                8 / std::pow(2.0f, 1.25f),
                                {0, 0.75f, 0.25f, 1}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Magnification and minification use their own filters.
TEST(SamplerTest, MagnifyAndMinifyWithTheirOwnFilter) {
  // At u 0.5 the two filters disagree: point reads the white texel, linear gives the half-way
  // grey. The texture has a single level, so changing the level of detail can change nothing but
  // the filter.
  TestTexture texture(D3DFMT_X8R8G8B8, 2, 1, 1);
  texture.Set(0, 1, 0, 0xFFFFFFFF);
  SamplerState state;
  state.magFilter = D3DTEXF_POINT;
  state.minFilter = D3DTEXF_LINEAR;
  Sampler sampler;
  ASSERT_TRUE(sampler.Prepare(&texture.view, state));
  sampler.SelectLevel(-1.0f);
  EXPECT_EQ(sampler.Sample(0.5f, 0.5f).r, 1.0f);
  sampler.SelectLevel(1.0f);
  EXPECT_NEAR(sampler.Sample(0.5f, 0.5f).r, 0.5f, kTolerance);
}

TEST(SamplerTest, RefusesTexturesItCannotRead) {
  TestTexture good(D3DFMT_A4R4G4B4, 4, 4, 3);
  // The unspoiled view must be accepted first, or the refusals below would prove nothing.
  ASSERT_TRUE(IsUsableTexture(good.view));
  struct Fault {
    const char* what;
    void (*spoil)(TextureView&);
  };
  // Each entry spoils one property, some of them in levels 1 and 2, so that checking level 0 alone
  // is not enough. A row of four 2-byte texels needs 8 bytes, which makes a pitch of 7 one byte
  // short.
  const Fault faults[] = {
      {"format", [](TextureView& v) { v.format = D3DFMT_A8R8G8B8; }},
      {"no levels", [](TextureView& v) { v.levelCount = 0; }},
      {"too many levels", [](TextureView& v) { v.levelCount = kMaxTextureLevels + 1; }},
      {"no data", [](TextureView& v) { v.levels[1].data = nullptr; }},
      {"empty level", [](TextureView& v) { v.levels[2].width = 0; }},
      {"short pitch", [](TextureView& v) { v.levels[0].pitch = 7; }},
  };
  for (const Fault& fault : faults) {
    // The copy shares the texel memory but has its own description, so each fault starts from the
    // good one.
    TextureView view = good.view;
    fault.spoil(view);
    EXPECT_FALSE(IsUsableTexture(view)) << fault.what;
    Sampler sampler;
    EXPECT_FALSE(sampler.Prepare(&view, SamplerState{})) << fault.what;
    EXPECT_FALSE(sampler.HasTexture());
    ExpectColor(sampler.Sample(0.5f, 0.5f), {1, 1, 1, 1});  // reads as no texture
  }
  // A null view is a valid way to say there is no texture: Prepare returns false and samples are
  // white, which leaves a colour unchanged when multiplied.
  Sampler none;
  EXPECT_FALSE(none.Prepare(nullptr, SamplerState{}));
  ExpectColor(none.Sample(0.5f, 0.5f), {1, 1, 1, 1});
}

}  // namespace
}  // namespace ardentis::d3d8::software
