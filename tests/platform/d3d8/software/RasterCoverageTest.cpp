// Which pixels a triangle covers: the top-left rule, shared edges, culling, clipping against
// the near and far planes and the guard band, the viewport.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d8/software/RasterSupport.h"
#include "platform/d3d8/software/Rasterizer.h"

namespace ardentis::d3d8::software {
namespace {

using testing::Canvas32;
using testing::Clip;
using testing::CountingState;
using testing::kCountColor;
using testing::Screen;
using testing::UnpackColor;

using Picture = std::vector<std::string>;

struct ScreenTriangle {
  float x0, y0, x1, y1, x2, y2;
};

struct CoverageCase {
  const char* name;
  std::uint32_t width, height;
  std::vector<ScreenTriangle> triangles;
  Picture expected;
};

class CoverageTest : public ::testing::TestWithParam<CoverageCase> {};

// Every triangle is drawn counting its writes per pixel, so a pixel written twice shows 2.
TEST_P(CoverageTest, CoversThePixelsWhoseCentresLieInsideOnce) {
  const CoverageCase& c = GetParam();
  Canvas32 canvas(c.width, c.height);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), CountingState()));
  for (const ScreenTriangle& t : c.triangles) {
    raster.DrawPretransformedTriangle(Screen(t.x0, t.y0, kCountColor),
                                      Screen(t.x1, t.y1, kCountColor),
                                      Screen(t.x2, t.y2, kCountColor));
  }
  EXPECT_EQ(canvas.Picture(), c.expected);
  std::uint64_t written = 0;
  for (std::uint32_t p : canvas.pixels) {
    written += p & 0xFF;
  }
  EXPECT_EQ(raster.Counters().pixelsWritten, written);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, CoverageTest,
    ::testing::Values(
        // Centres on the hypotenuse (a bottom-right edge) are outside, on the left and top
        // edges inside.
        CoverageCase{"RightTriangle",
                     5,
                     5,
                     {{0, 0, 4, 0, 0, 4}},
                     {"1111.", "111..", "11...", "1....", "....."}},
        // The same corners in the other order draw the same pixels.
        CoverageCase{"RightTriangleReversed",
                     5,
                     5,
                     {{0, 0, 0, 4, 4, 0}},
                     {"1111.", "111..", "11...", "1....", "....."}},
        CoverageCase{"QuadOnWholePixels",
                     6,
                     4,
                     {{1, 0, 5, 0, 1, 3}, {5, 0, 5, 3, 1, 3}},
                     {".1111.", ".1111.", ".1111.", "......"}},
        CoverageCase{"QuadSplitTheOtherWay",
                     6,
                     4,
                     {{1, 0, 5, 0, 5, 3}, {1, 0, 5, 3, 1, 3}},
                     {".1111.", ".1111.", ".1111.", "......"}},
        // Edges between pixel centres: the centres inside are those from 1 to 3 across and
        // 1 to 2 down.
        CoverageCase{"QuadOnHalfPixels",
                     5,
                     4,
                     {{0.5f, 0.5f, 3.5f, 0.5f, 0.5f, 2.5f}, {3.5f, 0.5f, 3.5f, 2.5f, 0.5f, 2.5f}},
                     {".....", ".111.", ".111.", "....."}},
        CoverageCase{"QuadOnFractions",
                     6,
                     5,
                     {{0.3f, 0.7f, 4.6f, 0.7f, 0.3f, 3.2f}, {4.6f, 0.7f, 4.6f, 3.2f, 0.3f, 3.2f}},
                     {"......", ".1111.", ".1111.", ".1111.", "......"}},
        // A fan around a pixel centre, like the test disks: the centre and every shared
        // spoke are written once.
        CoverageCase{
            "FanAroundAPixelCentre",
            7,
            7,
            {{3, 3, 3, 0, 6, 3}, {3, 3, 6, 3, 3, 6}, {3, 3, 3, 6, 0, 3}, {3, 3, 0, 3, 3, 0}},
            {".......", "..11...", ".1111..", "111111.", ".1111..", "..11...", "......."}},
        // Five triangles from one corner, four of them thin slivers.
        CoverageCase{"FanOfSlivers",
                     4,
                     4,
                     {{0, 0, 4, 0, 4, 1},
                      {0, 0, 4, 1, 4, 2},
                      {0, 0, 4, 2, 4, 3},
                      {0, 0, 4, 3, 4, 4},
                      {0, 0, 4, 4, 0, 4}},
                     {"1111", "1111", "1111", "1111"}},
        CoverageCase{"ZeroArea", 4, 4, {{0, 0, 2, 2, 4, 4}}, {"....", "....", "....", "...."}},
        // Corners outside the target: only its pixels are written.
        CoverageCase{
            "CutAtTheTargetEdges", 3, 3, {{-2, -2, 10, -2, -2, 10}}, {"111", "111", "111"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Culling -----------------------------------------------------------------------------

struct CullCase {
  const char* name;
  D3DCULL mode;
  bool clockwise;  // as seen on the screen
  bool drawn;
};

class CullTest : public ::testing::TestWithParam<CullCase> {};

// The same triangle through both paths: transformed (clip space, y up) and pre-transformed
// (screen, y down). Its winding as seen decides, whatever the direction of y.
TEST_P(CullTest, KeepsOrRemovesByScreenWinding) {
  const CullCase& c = GetParam();
  PixelState state = CountingState();
  state.cullMode = c.mode;
  // Clockwise on the screen: top left, top right, bottom left. A third version reaches in
  // front of the near plane at its first corner and is culled as the polygon left by
  // clipping.
  ShadedVertex clip[3] = {Clip(-1, 1), Clip(1, 1), Clip(-1, -1)};
  ShadedVertex cut[3] = {Clip(-1, 1, -0.5f), Clip(1, 1), Clip(-1, -1)};
  ShadedVertex screen[3] = {Screen(0, 0, kCountColor), Screen(4, 0, kCountColor),
                            Screen(0, 4, kCountColor)};
  if (!c.clockwise) {
    std::swap(clip[1], clip[2]);
    std::swap(cut[1], cut[2]);
    std::swap(screen[1], screen[2]);
  }
  enum Path { kTransformed, kClipped, kPretransformed };
  for (Path path : {kTransformed, kClipped, kPretransformed}) {
    SCOPED_TRACE(path);
    Canvas32 canvas(4, 4);
    Rasterizer raster;
    ASSERT_TRUE(raster.Begin(canvas.Target(), state));
    const std::uint32_t written =
        path == kPretransformed ? raster.DrawPretransformedTriangle(screen[0], screen[1], screen[2])
        : path == kClipped      ? raster.DrawTriangle(cut[0], cut[1], cut[2])
                                : raster.DrawTriangle(clip[0], clip[1], clip[2]);
    EXPECT_EQ(written > 0, c.drawn);
    EXPECT_EQ(raster.Counters().trianglesCulled, c.drawn ? 0u : 1u);
    const std::uint64_t pieces = path == kClipped ? 2 : 1;  // the cut leaves a quad
    EXPECT_EQ(raster.Counters().trianglesSetUp, c.drawn ? pieces : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CullTest,
    ::testing::Values(CullCase{"CcwKeepsClockwise", D3DCULL_CCW, true, true},
                      CullCase{"CcwRemovesCounterClockwise", D3DCULL_CCW, false, false},
                      CullCase{"CwRemovesClockwise", D3DCULL_CW, true, false},
                      CullCase{"CwKeepsCounterClockwise", D3DCULL_CW, false, true},
                      CullCase{"NoneKeepsClockwise", D3DCULL_NONE, true, true},
                      CullCase{"NoneKeepsCounterClockwise", D3DCULL_NONE, false, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Clipping ------------------------------------------------------------------------------

// A triangle over the whole 8 × 4 target (clip x and y from −1 to 3) whose z runs with x:
// z = zAtLeft at the left edge of the target and rises by zSlope per unit of clip x.
Picture DrawSlopedZ(float zAtCentre, float zSlope, float w = 1.0f) {
  Canvas32 canvas(8, 4);
  Rasterizer raster;
  EXPECT_TRUE(raster.Begin(canvas.Target(), CountingState()));
  auto vertex = [&](float x, float y) {
    ShadedVertex v = Clip(x * w, y * w, (zAtCentre + zSlope * x) * w, w);
    const Color4 c = UnpackColor(kCountColor);
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    return v;
  };
  raster.DrawTriangle(vertex(-1, -1), vertex(-1, 3), vertex(3, -1));
  return canvas.Picture();
}

TEST(ClipTest, NearPlaneRemovesWhatLiesInFrontOfIt) {
  // z < 0 left of the centre: only the right half is drawn, the clipped edge being a left
  // edge, its centres included.
  EXPECT_EQ(DrawSlopedZ(0.0f, 0.5f), Picture(4, "....1111"));
  EXPECT_EQ(DrawSlopedZ(0.0f, 0.5f, 4.0f), Picture(4, "....1111"));
}

TEST(ClipTest, FarPlaneRemovesWhatLiesBeyondIt) {
  // z > w right of the centre: the clipped edge is a right edge, its centres excluded.
  EXPECT_EQ(DrawSlopedZ(1.0f, 0.5f), Picture(4, "1111...."));
}

TEST(ClipTest, TriangleWhollyOutsideDrawsNothing) {
  Canvas32 canvas(4, 4);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), CountingState()));
  EXPECT_EQ(raster.DrawTriangle(Clip(-1, -1, -0.5f), Clip(-1, 1, -0.1f), Clip(1, -1, -2.0f)), 0u);
  EXPECT_EQ(raster.DrawTriangle(Clip(-1, -1, 1.5f), Clip(-1, 1, 1.1f), Clip(1, -1, 2.0f)), 0u);
  EXPECT_EQ(raster.Counters().trianglesClippedAway, 2u);
  EXPECT_EQ(raster.Counters().trianglesSetUp, 0u);
}

// A camera looking along +z with near plane 1 (a D3DX left-handed perspective of 90°,
// square): a triangle with one corner behind the eye is drawn as its part beyond the near
// plane, which is the quad cut from it at z = 1.
TEST(ClipTest, CornerBehindTheEyeIsCutAtTheNearPlane) {
  const float zn = 1.0f, zf = 9.0f;
  const float q = zf / (zf - zn);
  auto project = [&](float x, float y, float z) {
    return Clip(x, y, q * z - q * zn, z);  // rows (1,0,0,0) (0,1,0,0) (0,0,q,1) (0,0,-q zn,0)
  };
  // View space: two corners at z = 4, one behind the eye at z = −2. The edges towards it
  // cross z = 1 half way.
  const float ax = -1.5f, ay = -1.5f, bx = 1.5f, by = -1.5f, cx = 0.0f, cy = 1.5f;
  Canvas32 automatic(16, 16), manual(16, 16);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(automatic.Target(), CountingState()));
  raster.DrawTriangle(project(ax, ay, 4), project(cx, cy, -2), project(bx, by, 4));
  EXPECT_EQ(raster.Counters().trianglesSetUp, 2u);  // the quad, as two pieces
  EXPECT_GT(raster.Counters().pixelsWritten, 0u);

  auto cut = [](float from, float to) { return from + (to - from) * 0.5f; };
  ASSERT_TRUE(raster.Begin(manual.Target(), CountingState()));
  const ShadedVertex a = project(ax, ay, 4), b = project(bx, by, 4);
  const ShadedVertex ac = project(cut(ax, cx), cut(ay, cy), 1);
  const ShadedVertex bc = project(cut(bx, cx), cut(by, cy), 1);
  raster.DrawTriangle(a, ac, bc);
  raster.DrawTriangle(a, bc, b);
  EXPECT_EQ(automatic.Picture(), manual.Picture());
}

// Corners far outside the viewport sideways go through the guard band: the pixels written
// are exactly those of the target, once each.
TEST(ClipTest, HugeTrianglesAreCutAtTheGuardBand) {
  for (float reach : {3.0f, 1e3f, 1e5f}) {
    SCOPED_TRACE(reach);
    Canvas32 canvas(5, 3);
    Rasterizer raster;
    ASSERT_TRUE(raster.Begin(canvas.Target(), CountingState()));
    ShadedVertex corners[3] = {Clip(-reach, -reach), Clip(-reach, 3 * reach),
                               Clip(3 * reach, -reach)};
    for (ShadedVertex& v : corners) {
      v.r = v.g = 0;
      v.b = 1.0f / 255.0f;
    }
    raster.DrawTriangle(corners[0], corners[1], corners[2]);
    EXPECT_EQ(canvas.Picture(), Picture(3, "11111"));

    Canvas32 screen(5, 3);
    ASSERT_TRUE(raster.Begin(screen.Target(), CountingState()));
    const float far = 3 * reach + 10;  // in pixels: past the bottom right corner
    raster.DrawPretransformedTriangle(Screen(-reach, -reach, kCountColor),
                                      Screen(far, -reach, kCountColor),
                                      Screen(-reach, far, kCountColor));
    EXPECT_EQ(screen.Picture(), Picture(3, "11111"));
  }
}

TEST(ClipTest, VerticesThatAreNotNumbersDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Canvas32 canvas(4, 4);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), CountingState()));
  EXPECT_EQ(raster.DrawTriangle(Clip(nan, 0), Clip(1, 1), Clip(1, -1)), 0u);
  EXPECT_EQ(raster.DrawTriangle(Clip(-1, 0, 0.5f, inf), Clip(1, 1), Clip(1, -1)), 0u);
  EXPECT_EQ(raster.DrawPretransformedTriangle(Screen(0, nan), Screen(4, 0), Screen(0, 4)), 0u);
  ShadedVertex behind = Screen(0, 0);
  behind.w = 0.0f;  // rhw 0: no position
  EXPECT_EQ(raster.DrawPretransformedTriangle(behind, Screen(4, 0), Screen(0, 4)), 0u);
  EXPECT_EQ(raster.Counters().trianglesClippedAway, 4u);
  EXPECT_EQ(canvas.Picture(), Picture(4, "...."));
}

// Coordinates too large for any precision: whatever is drawn stays inside the target.
TEST(ClipTest, AbsurdCoordinatesAreDrawnSafely) {
  Canvas32 canvas(4, 4);
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), CountingState()));
  for (float big : {1e30f, 3e38f}) {
    raster.DrawTriangle(Clip(-big, -big), Clip(-big, big), Clip(big, -big));
    raster.DrawTriangle(Clip(-big, -big, 0.5f, 1e-30f), Clip(0, big), Clip(big, 0, -big, big));
    raster.DrawPretransformedTriangle(Screen(-big, -big), Screen(big, -big), Screen(-big, big));
    raster.DrawPretransformedTriangle(Screen(1, 1), Screen(2, 1), Screen(1, big));
  }
  EXPECT_EQ(raster.Counters().trianglesSubmitted, 8u);
}

// --- Viewport and target -------------------------------------------------------------------

TEST(ViewportTest, MapsClipSpaceOntoTheViewportOnly) {
  Canvas32 canvas(6, 4);
  PixelState state = CountingState();
  state.viewport = {2, 1, 3, 2};
  Rasterizer raster;
  ASSERT_TRUE(raster.Begin(canvas.Target(), state));
  ShadedVertex corners[3] = {Clip(-1, -1), Clip(-1, 3), Clip(3, -1)};
  for (ShadedVertex& v : corners) {
    v.r = v.g = 0;
    v.b = 1.0f / 255.0f;
  }
  raster.DrawTriangle(corners[0], corners[1], corners[2]);
  EXPECT_EQ(canvas.Picture(), (Picture{"......", "..111.", "..111.", "......"}));
}

TEST(ViewportTest, RefusesTargetsItCannotDrawInto) {
  std::vector<std::uint32_t> pixels(16);
  const RenderTarget bad[] = {
      {nullptr, 4, 4, 16, D3DFMT_X8R8G8B8},
      {pixels.data(), 4, 4, 15, D3DFMT_X8R8G8B8},
      {pixels.data(), 4, 4, 16, D3DFMT_A4R4G4B4},
      {pixels.data(), 0, 4, 16, D3DFMT_X8R8G8B8},
      {pixels.data(), kMaxTargetSize + 1, 1, (kMaxTargetSize + 1) * 4, D3DFMT_X8R8G8B8},
  };
  for (const RenderTarget& target : bad) {
    Rasterizer raster;
    EXPECT_FALSE(raster.Begin(target, CountingState()));
    EXPECT_EQ(raster.DrawPretransformedTriangle(Screen(0, 0), Screen(4, 0), Screen(0, 4)), 0u);
  }
  EXPECT_EQ(pixels, std::vector<std::uint32_t>(16));
}

}  // namespace
}  // namespace ardentis::d3d8::software
