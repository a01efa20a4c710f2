// What the pixels of a drawn triangle become: Gouraud colour, texture stage 0, the overlay
// font's glyph quads with alpha test and blending, and the packing of both target formats.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/software/RasterSupport.h"
#include "platform/d3d8/software/Rasterizer.h"
#include "platform/d3d8/software/TransformLighting.h"

namespace ardentis::d3d8::software {
namespace {

using testing::Canvas16;
using testing::Canvas32;
using testing::Clip;
using testing::Screen;

// Draws the quad (x0, y0)–(x1, y1) on the screen as two triangles, texture coordinates
// (u0, v0)–(u1, v1), one colour.
std::uint32_t DrawQuad(Rasterizer& raster, float x0, float y0, float x1, float y1,
                       D3DCOLOR color = 0xFFFFFFFF, float u0 = 0, float v0 = 0, float u1 = 1,
                       float v1 = 1) {
  // The overlay font's order: bottom left, top left, bottom right; top right, bottom right,
  // top left. Both run clockwise on the screen.
  return raster.DrawPretransformedTriangle(Screen(x0, y1, color, u0, v1),
                                           Screen(x0, y0, color, u0, v0),
                                           Screen(x1, y1, color, u1, v1)) +
         raster.DrawPretransformedTriangle(Screen(x1, y0, color, u1, v0),
                                           Screen(x1, y1, color, u1, v1),
                                           Screen(x0, y0, color, u0, v0));
}

// A texture with its own memory, one level, all texels 0.
struct OwnTexture {
  std::vector<std::uint8_t> bytes;
  TextureView view;
  OwnTexture(D3DFORMAT format, std::uint32_t width, std::uint32_t height) {
    const unsigned size = format == D3DFMT_X8R8G8B8 ? 4 : 2;
    bytes.assign(std::size_t{width} * height * size, 0);
    view.format = format;
    view.levelCount = 1;
    view.levels[0] = {bytes.data(), width, height, width * size};
  }
  void Set16(std::uint32_t x, std::uint32_t y, std::uint16_t texel) {
    std::memcpy(bytes.data() + y * view.levels[0].pitch + x * 2, &texel, 2);
  }
  void Set32(std::uint32_t x, std::uint32_t y, std::uint32_t texel) {
    std::memcpy(bytes.data() + y * view.levels[0].pitch + x * 4, &texel, 4);
  }
};

TEST(GouraudTest, ColourRunsLinearlyAcrossTheScreen) {
  // Black at x = 0, white at x = 17: pixel i is 15 × i in every channel.
  Canvas32 canvas(17, 2);
  PixelState state;
  state.stage0.colorOp = D3DTOP_SELECTARG1;
  state.stage0.colorArg1 = D3DTA_DIFFUSE;
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  const D3DCOLOR black = 0xFF000000, white = 0xFFFFFFFF;
  raster.DrawPretransformedTriangle(Screen(0, 2, black), Screen(0, 0, black), Screen(17, 2, white));
  raster.DrawPretransformedTriangle(Screen(17, 0, white), Screen(17, 2, white),
                                    Screen(0, 0, black));
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 17; ++x) {
      const std::uint32_t c = 15 * x;
      EXPECT_EQ(canvas.At(x, y), 0xFF000000u | c << 16 | c << 8 | c) << x << "," << y;
    }
  }
}

// The overlay font shifts its quads by half a pixel up and left, so that with pixel centres
// on whole coordinates each texel lands on one pixel.
TEST(TextureTest, ShiftedQuadMapsTexelsOneToOne) {
  OwnTexture texture(D3DFMT_X8R8G8B8, 4, 3);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      texture.Set32(x, y, 0xFF000000u | (x * 60) << 16 | (y * 100) << 8 | 7);
    }
  }
  PixelState state;  // MODULATE with the texture, point filtering
  state.stage0.alphaOp = D3DTOP_MODULATE;
  state.stage0.alphaArg2 = D3DTA_DIFFUSE;
  state.texture = &texture.view;
  Canvas32 canvas(7, 5);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  EXPECT_EQ(DrawQuad(raster, 2 - 0.5f, 1 - 0.5f, 6 - 0.5f, 4 - 0.5f), 12u);
  for (std::uint32_t y = 0; y < 5; ++y) {
    for (std::uint32_t x = 0; x < 7; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      const std::uint32_t want =
          inside ? 0xFF000000u | ((x - 2) * 60) << 16 | ((y - 1) * 100) << 8 | 7 : 0xFF000000u;
      EXPECT_EQ(canvas.At(x, y), want) << x << "," << y;
    }
  }
}

struct StageCase {
  const char* name;
  TextureStageState stage;
  bool withTexture;
  std::uint32_t expected;  // the pixel, X8R8G8B8
};

class StageTest : public ::testing::TestWithParam<StageCase> {};

// Texel 0xFF8040C0 (blended as alpha 1: X8R8G8B8 has none) under diffuse 0x80 grey with
// texture factor 0x20406080.
TEST_P(StageTest, CombinesTextureAndDiffuse) {
  const StageCase& c = GetParam();
  OwnTexture texture(D3DFMT_X8R8G8B8, 1, 1);
  texture.Set32(0, 0, 0x00FF8040);
  PixelState state;
  state.stage0 = c.stage;
  state.texture = c.withTexture ? &texture.view : nullptr;
  state.textureFactor = 0x20406080;
  Canvas32 canvas(2, 2);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  DrawQuad(raster, -0.5f, -0.5f, 1.5f, 1.5f, 0x80808080);
  EXPECT_EQ(canvas.At(1, 1), c.expected);
}

constexpr D3DTEXTUREOP kSel1 = D3DTOP_SELECTARG1, kSel2 = D3DTOP_SELECTARG2, kMod = D3DTOP_MODULATE,
                       kOff = D3DTOP_DISABLE;

INSTANTIATE_TEST_SUITE_P(
    Ops, StageTest,
    ::testing::Values(
        // 0xFF × 0x80 / 0xFF = 0x80; 0x80 × 0x80 / 0xFF ≈ 0x40; 0x40 × 0x80 / 0xFF ≈ 0x20.
        StageCase{"Modulate",
                  {kMod, D3DTA_TEXTURE, D3DTA_DIFFUSE, kMod, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  true,
                  0xFF804020},
        StageCase{"ModulateCurrent",
                  {kMod, D3DTA_CURRENT, D3DTA_TEXTURE, kMod, D3DTA_TEXTURE, D3DTA_CURRENT},
                  true,
                  0xFF804020},
        StageCase{"SelectTexture",
                  {kSel1, D3DTA_TEXTURE, D3DTA_DIFFUSE, kSel1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  true,
                  0xFFFF8040},
        StageCase{"SelectDiffuse",
                  {kSel2, D3DTA_TEXTURE, D3DTA_DIFFUSE, kSel2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  true,
                  0xFF808080},
        StageCase{"Disabled",
                  {kOff, D3DTA_TEXTURE, D3DTA_DIFFUSE, kOff, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  true,
                  0xFF808080},
        StageCase{"TextureFactor",
                  {kSel1, D3DTA_TFACTOR, D3DTA_DIFFUSE, kSel1, D3DTA_TFACTOR, D3DTA_DIFFUSE},
                  true,
                  0xFF406080},
        StageCase{"Add",
                  {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, kSel1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  true,
                  0xFFFFFFC0},
        // Without a texture, the texture reads as opaque white.
        StageCase{"ModulateWithoutTexture",
                  {kMod, D3DTA_TEXTURE, D3DTA_DIFFUSE, kMod, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  false,
                  0xFF808080},
        StageCase{"SelectMissingTexture",
                  {kSel1, D3DTA_TEXTURE, D3DTA_DIFFUSE, kSel1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                  false,
                  0xFFFFFFFF}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Linear filtering on the screen: a 2 × 1 black and white texture stretched over 8 pixels.
// Pixel i samples u = (i + 0.5) / 8, between texel centres at 0.25 and 0.75.
TEST(TextureTest, LinearFilterBlendsNeighbouringTexels) {
  OwnTexture texture(D3DFMT_X8R8G8B8, 2, 1);
  texture.Set32(1, 0, 0xFFFFFFFF);
  for (auto address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}) {
    PixelState state;
    state.stage0.colorOp = D3DTOP_SELECTARG1;
    state.texture = &texture.view;
    state.sampler.magFilter = D3DTEXF_LINEAR;
    state.sampler.addressU = address;
    Canvas32 canvas(8, 1);
    Rasterizer raster;
    ASSERT_TRUE(raster.Begin(canvas.Target(), state));
    DrawQuad(raster, -0.5f, -0.5f, 7.5f, 0.5f);
    std::vector<std::uint32_t> red;
    for (std::uint32_t x = 0; x < 8; ++x) {
      red.push_back((canvas.At(x, 0) >> 16) & 0xFF);
    }
    if (address == D3DTADDRESS_WRAP) {
      EXPECT_EQ(red, (std::vector<std::uint32_t>{96, 32, 32, 96, 159, 223, 223, 159}));
    } else {
      EXPECT_EQ(red, (std::vector<std::uint32_t>{0, 0, 32, 96, 159, 223, 255, 255}));
    }
  }
}

// The level of detail follows each triangle's size on the screen: an 8 × 8 texture of a red
// level 0 and a green level 1, drawn 8 and 4 pixels wide.
TEST(TextureTest, MipLevelFollowsTheTrianglesSize) {
  std::vector<std::uint32_t> level0(64, 0xFFFF0000), level1(16, 0xFF00FF00);
  TextureView view;
  view.format = D3DFMT_X8R8G8B8;
  view.levelCount = 2;
  view.levels[0] = {reinterpret_cast<const std::uint8_t*>(level0.data()), 8, 8, 32};
  view.levels[1] = {reinterpret_cast<const std::uint8_t*>(level1.data()), 4, 4, 16};
  PixelState state;
  state.stage0.colorOp = D3DTOP_SELECTARG1;
  state.texture = &view;
  state.sampler.minFilter = D3DTEXF_LINEAR;
  state.sampler.magFilter = D3DTEXF_LINEAR;
  state.sampler.mipFilter = D3DTEXF_POINT;
  Canvas32 canvas(12, 8);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  DrawQuad(raster, -0.5f, -0.5f, 7.5f, 7.5f);
  DrawQuad(raster, 7.5f, -0.5f, 11.5f, 3.5f);
  EXPECT_EQ(canvas.At(3, 3), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(9, 1), 0xFF00FF00u);
}

// --- The program's small triangles ----------------------------------------------------------

// The scene's pixel state (the texture wrapped and linearly filtered, modulated by the lit
// colour, no blending) takes an inline path for triangles a few pixels wide. Drawn through it
// and through the general path (which an always-passing alpha test selects), many small lit,
// textured, perspective triangles cover the same pixels with colours at most 1 apart, and
// triangles of projected vertices give exactly the pixels of their clip-space forms.
TEST(SmallTriangleTest, InlinePathMatchesTheGeneralPath) {
  std::vector<std::uint32_t> level0(64), level1(16), level2(4), level3(1);
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (auto* level : {&level0, &level1, &level2, &level3}) {
    for (std::uint32_t& texel : *level) {
      texel = 0xFF000000u | (next() & 0xFFFFFF);
    }
  }
  TextureView view;
  view.format = D3DFMT_X8R8G8B8;
  view.levelCount = 4;
  view.levels[0] = {reinterpret_cast<const std::uint8_t*>(level0.data()), 8, 8, 32};
  view.levels[1] = {reinterpret_cast<const std::uint8_t*>(level1.data()), 4, 4, 16};
  view.levels[2] = {reinterpret_cast<const std::uint8_t*>(level2.data()), 2, 2, 8};
  view.levels[3] = {reinterpret_cast<const std::uint8_t*>(level3.data()), 1, 1, 4};
  PixelState scene;
  scene.stage0 = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
                  D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT};
  scene.texture = &view;
  scene.sampler.minFilter = D3DTEXF_LINEAR;
  scene.sampler.magFilter = D3DTEXF_LINEAR;
  scene.sampler.mipFilter = D3DTEXF_POINT;
  scene.cullMode = D3DCULL_NONE;
  PixelState general = scene;
  general.alphaTestEnable = true;

  auto unit = [&next] { return static_cast<float>(next() & 0xFFFF) / 65536.0f; };
  auto vertex = [&](float cx, float cy) {
    const float w = 1.0f + 3.0f * unit();
    // Within about 2.5 pixels of (cx, cy) on a 16 × 16 target.
    const float x = (cx + 5.0f * (unit() - 0.5f)) / 8.0f - 1.0f;
    const float y = 1.0f - (cy + 5.0f * (unit() - 0.5f)) / 8.0f;
    return ShadedVertex{x * w,
                        y * w,
                        0.5f * w,
                        w,
                        unit(),
                        unit(),
                        unit(),
                        1.0f,
                        4.0f * unit() - 2.0f,
                        4.0f * unit() - 2.0f};
  };
  std::uint32_t drawn = 0;
  for (int t = 0; t < 2000; ++t) {
    const float cx = 3.0f + 10.0f * unit(), cy = 3.0f + 10.0f * unit();
    const ShadedVertex corners[3] = {vertex(cx, cy), vertex(cx, cy), vertex(cx, cy)};
    Canvas32 fast(16, 16, 0), slow(16, 16, 0), clip(16, 16, 0);
    Rasterizer fastRaster, slowRaster, clipRaster;
    ASSERT_TRUE(fastRaster.Begin(fast.Target(), scene));
    ASSERT_TRUE(slowRaster.Begin(slow.Target(), general));
    ASSERT_TRUE(clipRaster.Begin(clip.Target(), scene));
    ProjectedVertex projected[3];
    for (int k = 0; k < 3; ++k) {
      fastRaster.ProjectVertex(corners[k], projected[k]);
      ASSERT_EQ(projected[k].clip, 0u);
    }
    const std::uint32_t written =
        fastRaster.DrawProjectedTriangle(projected[0], projected[1], projected[2]);
    EXPECT_EQ(written, slowRaster.DrawTriangle(corners[0], corners[1], corners[2]));
    EXPECT_EQ(written, clipRaster.DrawTriangle(corners[0], corners[1], corners[2]));
    drawn += written;
    EXPECT_EQ(fast.pixels, clip.pixels) << "triangle " << t;
    for (std::size_t i = 0; i < fast.pixels.size(); ++i) {
      const std::uint32_t a = fast.pixels[i], b = slow.pixels[i];
      ASSERT_EQ(a == 0, b == 0) << "triangle " << t << ", pixel " << i;
      for (int shift = 0; shift < 24; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        ASSERT_LE(std::abs(difference), 1) << "triangle " << t << ", pixel " << i;
      }
    }
  }
  EXPECT_GT(drawn, 1000u);  // the triangles do cover pixels
}

// --- The overlay font ----------------------------------------------------------------------

// The font's states: glyph texels (alpha a, white) modulated with yellow, alpha test
// GREATEREQUAL ref, SRCALPHA / INVSRCALPHA blending over the blue clear colour.
PixelState FontState(const TextureView* glyphs, DWORD ref) {
  PixelState state;
  state.alphaBlendEnable = true;
  state.srcBlend = D3DBLEND_SRCALPHA;
  state.destBlend = D3DBLEND_INVSRCALPHA;
  state.alphaTestEnable = true;
  state.alphaRef = ref;
  state.alphaFunc = D3DCMP_GREATEREQUAL;
  state.cullMode = D3DCULL_CCW;
  state.stage0 = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                  D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE};
  state.texture = glyphs;
  return state;
}

struct GlyphCase {
  const char* name;
  DWORD ref;
  std::vector<std::uint32_t> expected;  // the pixels over texels of alpha 0, 1, 8, 15
};

class GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, AlphaTestThenBlendOverTheScene) {
  const GlyphCase& c = GetParam();
  OwnTexture glyphs(D3DFMT_A4R4G4B4, 4, 1);
  const std::uint16_t alphas[4] = {0, 1, 8, 15};
  for (std::uint32_t x = 0; x < 4; ++x) {
    glyphs.Set16(x, 0, alphas[x] == 0 ? 0 : static_cast<std::uint16_t>(alphas[x] << 12 | 0x0FFF));
  }
  Canvas32 canvas(4, 1, 0x000000FF);  // the scene's clear colour
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), FontState(&glyphs.view, c.ref)));
  const std::uint32_t written = DrawQuad(raster, -0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFF00);
  EXPECT_EQ(canvas.pixels, c.expected);
  std::uint32_t changed = 0;
  for (std::uint32_t p : canvas.pixels) {
    changed += p != 0x000000FFu;
  }
  EXPECT_EQ(written, changed);
  EXPECT_EQ(raster.Counters().pixelsRejected, 4u - changed);
}

// Alpha a / 15 reads as 17 × a of 255: yellow × 17a/255 + blue × (1 − 17a/255).
INSTANTIATE_TEST_SUITE_P(
    Font, GlyphTest,
    ::testing::Values(
        GlyphCase{"ProgramsReference", 8, {0x000000FF, 0xFF1111EE, 0xFF888877, 0xFFFFFF00}},
        GlyphCase{"HigherReference", 18, {0x000000FF, 0x000000FF, 0xFF888877, 0xFFFFFF00}},
        GlyphCase{"ExactReference", 136, {0x000000FF, 0x000000FF, 0xFF888877, 0xFFFFFF00}},
        GlyphCase{"AboveEverything", 255, {0x000000FF, 0x000000FF, 0x000000FF, 0xFFFFFF00}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- R5G6B5 targets ------------------------------------------------------------------------

struct PackCase {
  const char* name;
  D3DCOLOR color;
  std::uint16_t expected;
};

class PackTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackTest, R5G6B5RoundsEachChannel) {
  const PackCase& c = GetParam();
  Canvas16 canvas(3, 2, 0x1234);
  PixelState state;
  state.stage0.colorOp = D3DTOP_SELECTARG1;
  state.stage0.colorArg1 = D3DTA_DIFFUSE;
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  EXPECT_EQ(DrawQuad(raster, 0.5f, -0.5f, 2.5f, 0.5f, c.color), 2u);
  EXPECT_EQ(canvas.pixels,
            (std::vector<std::uint16_t>{0x1234, c.expected, c.expected, 0x1234, 0x1234, 0x1234}));
}

INSTANTIATE_TEST_SUITE_P(
    Colours, PackTest,
    ::testing::Values(PackCase{"White", 0xFFFFFFFF, 0xFFFF}, PackCase{"Black", 0xFF000000, 0x0000},
                      PackCase{"Red", 0xFFFF0000, 0xF800}, PackCase{"Green", 0xFF00FF00, 0x07E0},
                      PackCase{"Blue", 0xFF0000FF, 0x001F}, PackCase{"Grey", 0xFF808080, 0x8410},
                      PackCase{"Yellow", 0x00FFFF00, 0xFFE0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PackTest, BlendingReadsTheR5G6B5Target) {
  // Half of 0xF800 (red 31) over half of white: red 31, green 32 of 63, blue 16 of 31.
  Canvas16 canvas(1, 1, 0xF800);
  PixelState state;
  state.alphaBlendEnable = true;
  state.srcBlend = D3DBLEND_SRCALPHA;
  state.destBlend = D3DBLEND_INVSRCALPHA;
  state.stage0.colorOp = D3DTOP_SELECTARG1;
  state.stage0.colorArg1 = D3DTA_DIFFUSE;
  state.stage0.alphaArg1 = D3DTA_DIFFUSE;
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  DrawQuad(raster, -0.5f, -0.5f, 0.5f, 0.5f, 0x80FFFFFF);
  EXPECT_EQ(canvas.At(0, 0), (31u << 11) | (32u << 5) | 16u);
}

// --- The test fan ----------------------------------------------------------------------------

// The fan of three vertices alternates one triangle with its mirror image: under the default
// culling every other triangle is removed, with culling off all are drawn.
TEST(FanTest, ThreeVertexFanLosesEveryOtherTriangleToCulling) {
  // Ring vertices at 0°, 120° and 240°: (sin a, cos a, 0), seen from z = −3 straight on.
  const float s = std::sqrt(3.0f) / 2;
  const float corners[3][3] = {{0, 1, 0}, {s, -0.5f, 0}, {-s, -0.5f, 0}};
  LightingState lighting;
  lighting.lighting = false;
  const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  D3DMATRIX view = identity;
  view.m[3][2] = 3;  // the eye at z = −3
  const float q = 10.0f / 9.0f;
  const D3DMATRIX projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}}};
  VertexProcessor processor;
  processor.Prepare(DescribeVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), identity, view,
                    projection, lighting);
  ShadedVertex v[3];
  for (int i = 0; i < 3; ++i) {
    const float vertex[8] = {corners[i][0], corners[i][1], corners[i][2], 0, 0, 1, 0, 0};
    processor.Process(reinterpret_cast<const BYTE*>(vertex), v[i]);
  }
  for (D3DCULL mode : {D3DCULL_CCW, D3DCULL_NONE}) {
    Canvas32 canvas(16, 16);
    PixelState state;
    state.cullMode = mode;
    Rasterizer raster;
    ASSERT_TRUE(raster.Begin(canvas.Target(), state));
    for (int t = 0; t < 10; ++t) {
      if (t % 2 == 0) {
        raster.DrawTriangle(v[0], v[1], v[2]);
      } else {
        raster.DrawTriangle(v[0], v[2], v[1]);
      }
    }
    EXPECT_EQ(raster.Counters().trianglesCulled, mode == D3DCULL_CCW ? 5u : 0u);
    EXPECT_EQ(raster.Counters().trianglesSetUp, mode == D3DCULL_CCW ? 5u : 10u);
    EXPECT_GT(raster.Counters().pixelsWritten, 0u);
  }
}

}  // namespace
}  // namespace ardentis::d3d8::software
