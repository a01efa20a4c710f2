// Small scenes drawn end to end through the software device and presented into a window:
// the clear colour, a lit and an unlit disk, culling, the overlay's pre-transformed text quad
// with alpha test and blending, and the font's state-block pattern around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::harness;

namespace {

// Draws small scenes through the device owned by a DeviceHarness and checks the pixels that reach
// its sink. SetUp places the world transform, clears the target and opens the scene; a test then
// sets its states and draws, and Present closes the scene and delivers the one frame that Centre,
// Corner and the sink reads look at. The comparison of indexed and non-indexed draws reads the
// back buffer instead, inside the open scene. TextQuadTest adds a glyph texture and a screen-space
// quad to the same fixture.
constexpr D3DCOLOR kBlue = 0x000000FF;
constexpr D3DCOLOR kYellow = 0xFFFFFF00;

::testing::AssertionResult ColorNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
  // Blue, green and red are compared; the top byte is skipped, so kBlue with its zero top byte
  // matches an opaque pixel.
  for (int shift : {0, 8, 16}) {
    // The channels become signed so that a difference below zero does not wrap around.
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure()
             << std::hex << "colour 0x" << (actual & 0xFFFFFF) << ", expected 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// Direct3D multiplies row vectors from the left, so callers put a translation in row 3, such as
// m[3][2] for z.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) {
    m.m[i][i] = 1.0f;
  }
  return m;
}

// A 32 × 24 window cleared to blue; the disk (radius 0.5 in clip space) covers its middle.
class SceneTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so tests can count on a working
  // device and an open scene.
  void SetUp() override {
    ASSERT_EQ(harness.result, D3D_OK);
    D3DMATRIX world = Identity();
    world.m[0][0] = world.m[1][1] = 0.5f;
    // Adds 0.5 to z, the middle of the clip range 0 … 1, so that a flat disk is not cut by the
    // near plane.
    world.m[3][2] = 0.5f;
    ASSERT_EQ(device()->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device()->BeginScene(), D3D_OK);
  }

  IDirect3DDevice8* device() { return harness.device.Get(); }

  // The fan of 17 vertices; reversed gives every triangle the other winding.
  void DrawDisk(bool reversed = false) {
    auto indices = FanIndices(17, 48);
    if (reversed) {
      for (std::size_t i = 0; i < indices.size(); i += 3) {
        // Swapping two corners turns the winding round while the triangle covers the same area.
        std::swap(indices[i + 1], indices[i + 2]);
      }
    }
    auto vertexBuffer = harness.VertexBuffer(FlatFanVertices(17), kFanFvf);
    auto indexBuffer = harness.IndexBuffer(indices);
    harness.BindIndexed(vertexBuffer, indexBuffer);
    // 48 indices make 16 triangles over the 17 vertices; these numbers have to change together
    // with the FanIndices call.
    ASSERT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 17, 0, 16), D3D_OK);
  }

  // Reading the sink makes sense after this call. It expects exactly one frame, so a test may
  // present once. An ASSERT in a helper like this leaves the helper, not the test that called it.
  void Present() {
    ASSERT_EQ(device()->EndScene(), D3D_OK);
    ASSERT_EQ(device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(harness.sink.frames, 1);
  }

  // A white material passes the light's diffuse colour and the ambient render state through
  // unscaled. The light shines along +z, into the screen, and so meets a disk facing the viewer
  // head on.
  void LightFromTheCamera(D3DCOLORVALUE diffuse) {
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    ASSERT_EQ(device()->SetMaterial(&material), D3D_OK);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = diffuse;
    light.Direction = {0, 0, 1};
    light.Range = 1000;
    ASSERT_EQ(device()->SetLight(0, &light), D3D_OK);
    // Setting a light's properties does not switch it on; that is a separate state.
    ASSERT_EQ(device()->LightEnable(0, TRUE), D3D_OK);
  }

  // Clip radius 0.5 is 8 pixels across and 6 down on the 32 × 24 window, so the disk spans about x
  // 8 … 24 and y 6 … 18. This pixel is well inside it and Corner well outside.
  std::uint32_t Centre() const { return harness.sink.At(16, 12); }
  std::uint32_t Corner() const { return harness.sink.At(1, 1); }

  // GoogleTest builds a new fixture for each test, so device states and frame counts do not carry
  // over.
  DeviceHarness harness;
};

// Red 1.0 gives FF and green 0.5 gives 127.5, hence 80 with a tolerance of 1. The light has no
// blue, so the 40 comes from the ambient state. Lighting is on by default in Direct3D 8.
TEST_F(SceneTest, ALitDiskTakesTheLightsColourOnTheClearColour) {
  LightFromTheCamera({1.0f, 0.5f, 0.0f, 1.0f});
  ASSERT_EQ(device()->SetRenderState(D3DRS_AMBIENT, 0x00000040), D3D_OK);
  DrawDisk();
  Present();
  EXPECT_TRUE(ColorNear(Centre(), 0xFF8040, 1));
  EXPECT_TRUE(ColorNear(Corner(), kBlue, 0));
  // The disk's area is roughly 150 pixels, so 100 leaves room for its polygonal edge.
  EXPECT_GT(harness.Statistics().PixelsWritten, 100u);
}

// The light is red, so any lighting still applied would show against the expected white.
TEST_F(SceneTest, WithLightingOffTheDiskIsWhite) {
  LightFromTheCamera({1.0f, 0.0f, 0.0f, 1.0f});
  ASSERT_EQ(device()->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  DrawDisk();
  Present();
  EXPECT_TRUE(ColorNear(Centre(), 0xFFFFFF, 0));
  EXPECT_TRUE(ColorNear(Corner(), kBlue, 0));
}

TEST_F(SceneTest, ALightBehindTheDiskLeavesTheAmbientPart) {
  LightFromTheCamera({1.0f, 1.0f, 1.0f, 1.0f});
  // Replaces the properties of light 0, which the call above has enabled. The light now shines
  // towards the viewer, its angle term is negative and counts as zero, and the ambient colour is
  // left.
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, -1};
  ASSERT_EQ(device()->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(device()->SetRenderState(D3DRS_AMBIENT, 0x00505000), D3D_OK);
  DrawDisk();
  Present();
  EXPECT_TRUE(ColorNear(Centre(), 0x505000, 1));
}

struct CullCase {
  const char* name;
  DWORD cullMode;
  bool reversed;
  bool drawn;
};

// WithParamInterface adds parameters to the existing fixture, so SetUp and the drawing helpers are
// shared.
class CullingSceneTest : public SceneTest, public testing::WithParamInterface<CullCase> {};

// The fan runs clockwise on the screen, as the program's does.
TEST_P(CullingSceneTest, DrawsOnlyTheFacingsTheModeKeeps) {
  // Without lighting a drawn disk is plain white whichever way it faces, so the centre depends on
  // culling alone.
  ASSERT_EQ(device()->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  ASSERT_EQ(device()->SetRenderState(D3DRS_CULLMODE, GetParam().cullMode), D3D_OK);
  DrawDisk(GetParam().reversed);
  Present();
  EXPECT_TRUE(ColorNear(Centre(), GetParam().drawn ? 0xFFFFFF : kBlue, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CullingSceneTest,
    testing::Values(CullCase{"CcwKeepsClockwise", D3DCULL_CCW, false, true},
                    CullCase{"CcwRemovesCounterClockwise", D3DCULL_CCW, true, false},
                    CullCase{"CwRemovesClockwise", D3DCULL_CW, false, false},
                    CullCase{"NoneKeepsClockwise", D3DCULL_NONE, false, true},
                    CullCase{"NoneKeepsCounterClockwise", D3DCULL_NONE, true, true}),
    [](const testing::TestParamInfo<CullCase>& testInfo) { return testInfo.param.name; });

// Indexed draws map cached vertices to the screen once; non-indexed draws go through clipping.
// Both must give the same picture, for a disk inside the view, one crossing its edge and one
// tilted through the near plane.
TEST_F(SceneTest, IndexedAndNonIndexedDrawsOfTheSameTrianglesGiveTheSamePixels) {
  // Three different channel values let a difference in any one of them show up.
  LightFromTheCamera({0.9f, 0.6f, 0.3f, 1.0f});
  for (int placement = 0; placement < 3; ++placement) {
    D3DMATRIX world = Identity();
    world.m[0][0] = world.m[1][1] = 0.6f;
    // With radius 0.6 the shifted disk reaches x 1.3, past the right edge of clip space at 1.
    world.m[3][0] = placement == 1 ? 0.7f : 0.0f;
    world.m[3][2] = 0.5f;
    // Here z is y + 0.2 for a disk whose own y runs from -1 to 1. It drops below 0 where y is
    // under -0.2, and passes the far plane at 1 where y is above 0.8.
    if (placement == 2) {
      world.m[1][2] = 1.0f;  // z grows with y: the lower part lies in front of the near plane
      world.m[3][2] = 0.2f;
    }
    ASSERT_EQ(device()->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    std::vector<std::uint32_t> pictures[2];
    for (int indexed = 0; indexed < 2; ++indexed) {
      // Both draws start from a freshly cleared target; otherwise the second picture would still
      // contain the first one's disk.
      ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
      const auto vertices = FlatFanVertices(17);
      const auto indices = FanIndices(17, 48);
      if (indexed) {
        DrawDisk();
      } else {
        // Repeats each vertex in index order, giving 48 vertices with the same triangles, order
        // and winding as the indexed draw.
        std::vector<FanVertex> expanded;
        for (std::uint16_t index : indices) {
          expanded.push_back(vertices[index]);
        }
        auto buffer = harness.VertexBuffer(expanded, kFanFvf);
        ASSERT_EQ(device()->SetVertexShader(kFanFvf), D3D_OK);
        ASSERT_EQ(device()->SetStreamSource(0, buffer.Get(), sizeof(FanVertex)), D3D_OK);
        ASSERT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 16), D3D_OK);
      }
      UINT width = 0, height = 0;
      ASSERT_TRUE(ReadBackBuffer(device(), pictures[indexed], &width, &height));
    }
    // The comparison is exact, with no tolerance, so the two paths have to agree on edge coverage
    // as well as on colour.
    EXPECT_EQ(pictures[0], pictures[1]) << "placement " << placement;
    // Two empty pictures would also be equal, so some pixel must differ from the clear colour. The
    // value needs the top byte the read-back pixels carry, or the count would be zero and the
    // check would pass regardless.
    EXPECT_NE(std::count(pictures[1].begin(), pictures[1].end(), 0xFF0000FFu),
              static_cast<long>(pictures[1].size()))
        << "the disk is drawn";
  }
}

// The overlay font's way of drawing: a 4 × 4 A4R4G4B4 glyph texture whose left half is
// uncovered and whose right half has the given alpha, on a quad of 8 × 6 pixels at (4, 4)
// shifted by half a pixel, with the font's render states recorded in a state block.
class TextQuadTest : public SceneTest {
 protected:
  void MakeGlyphTexture(std::uint16_t coveredTexel) {
    ASSERT_EQ(device()->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                      glyphs.ReleaseAndGetAddressOf()),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(glyphs->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
      // Pitch is in bytes and may exceed the 8 bytes of a row, so the row offset is applied to a
      // byte pointer before the cast.
      auto* row =
          reinterpret_cast<std::uint16_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 4; ++x) {
        row[x] = x < 2 ? 0 : coveredTexel;
      }
    }
    ASSERT_EQ(glyphs->UnlockRect(0), D3D_OK);
  }

  // Between BeginStateBlock and EndStateBlock the calls are recorded and not applied, so the
  // device keeps its states until ApplyStateBlock. The glyph texture is part of the block and has
  // to be created before this runs.
  void RecordTextStates(DWORD& token) {
    ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
    device()->SetTexture(0, glyphs.Get());
    device()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Alpha 0 fails this test, while alpha 8 of 15 is 136 of 255 and passes.
    device()->SetRenderState(D3DRS_ALPHAREF, 8);
    device()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device()->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // Counter-clockwise triangles are removed, so DrawQuad has to list its corners clockwise on
    // the screen.
    device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device()->SetRenderState(D3DRS_ZENABLE, FALSE);
    device()->SetRenderState(D3DRS_CLIPPING, TRUE);
    // The white glyph texel times the vertex colour gives the text colour, and the glyph's alpha
    // times the vertex alpha gives the coverage.
    device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device()->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device()->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device()->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device()->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device()->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device()->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);
  }

  void DrawQuad() {
    // Direct3D 8 has pixel centres at whole coordinates, so the quad from 3.5 to 11.5 covers
    // columns 4 … 11 and samples inside the texels. Column 7 has u 3.5 / 8 = 0.4375, the uncovered
    // texel 1; column 8 has u 4.5 / 8 = 0.5625, the covered texel 2.
    const float x0 = 4 - 0.5f, y0 = 4 - 0.5f, x1 = x0 + 8, y1 = y0 + 6;
    std::vector<ScreenVertex> vertices = {
        {x0, y1, 0.9f, 1, kYellow, 0, 1}, {x0, y0, 0.9f, 1, kYellow, 0, 0},
        {x1, y1, 0.9f, 1, kYellow, 1, 1}, {x1, y0, 0.9f, 1, kYellow, 1, 0},
        {x1, y1, 0.9f, 1, kYellow, 1, 1}, {x0, y0, 0.9f, 1, kYellow, 0, 0}};
    quad = harness.VertexBuffer(vertices, kScreenFvf);
    ASSERT_EQ(device()->SetVertexShader(kScreenFvf), D3D_OK);
    ASSERT_EQ(device()->SetStreamSource(0, quad.Get(), sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  }

  // These references are released before the harness, since members of a derived class are
  // destroyed before its base.
  ComPtr<IDirect3DTexture8> glyphs;
  ComPtr<IDirect3DVertexBuffer8> quad;
};

TEST_F(TextQuadTest, CoveredTexelsShowTheTextColourAndUncoveredOnesFailTheAlphaTest) {
  MakeGlyphTexture(0xFFFF);
  DWORD text = 0;
  RecordTextStates(text);
  ASSERT_EQ(device()->ApplyStateBlock(text), D3D_OK);
  // Restarts the counters so that PixelsWritten covers the quad alone.
  ASSERT_TRUE(ResetDeviceStatistics(device()));
  DrawQuad();
  // The quad spans 48 pixels, of which the uncovered half must not be written. The colours alone
  // could not show this, as blending with alpha 0 also leaves the background unchanged.
  EXPECT_EQ(harness.Statistics().PixelsWritten, 4u * 6u) << "columns 8 … 11, rows 4 … 9";
  Present();
  for (int y = 4; y < 10; ++y) {
    for (int x = 8; x < 12; ++x) {
      EXPECT_TRUE(ColorNear(harness.sink.At(x, y), 0xFFFF00, 0)) << x << ", " << y;
    }
    EXPECT_TRUE(ColorNear(harness.sink.At(5, y), kBlue, 0)) << "uncovered texel, row " << y;
    EXPECT_TRUE(ColorNear(harness.sink.At(12, y), kBlue, 0)) << "right of the quad, row " << y;
  }
  // Rows 3 and 10 lie directly above and below the quad and pin down its vertical extent.
  EXPECT_TRUE(ColorNear(harness.sink.At(9, 3), kBlue, 0));
  EXPECT_TRUE(ColorNear(harness.sink.At(9, 10), kBlue, 0));
}

TEST_F(TextQuadTest, PartialCoverageBlendsWithTheBackground) {
  MakeGlyphTexture(0x8FFF);  // alpha 8 of 15
  DWORD text = 0;
  RecordTextStates(text);
  ASSERT_EQ(device()->ApplyStateBlock(text), D3D_OK);
  DrawQuad();
  Present();
  const float a = 8.0f / 15.0f;
  const auto channel = [](float v) { return static_cast<std::uint32_t>(v * 255.0f + 0.5f); };
  // Yellow contributes 8/15 to red and green, which is 136, and the blue background keeps 7/15,
  // which is 119. The tolerance of 2 allows for rounding in the 8-bit steps.
  const std::uint32_t expected =
      (channel(a) << 16) | (channel(a) << 8) | channel(1.0f - a);  // yellow over blue
  EXPECT_TRUE(ColorNear(harness.sink.At(9, 6), expected, 2));
}

// The font captures the caller's values of its states, applies its own, draws, and applies
// the captured ones; the scene drawn afterwards must not inherit the text's blending (the
// scene's material has alpha 0, so a blended disk would not show).
TEST_F(TextQuadTest, TheCallersStatesComeBackAfterTheText) {
  MakeGlyphTexture(0xFFFF);
  DWORD caller = 0, text = 0;
  // Recorded just to fix which states the block holds; CaptureStateBlock then overwrites their
  // values with the device's current ones. The capture has to come before the text block is
  // applied, or it would store the text's states.
  RecordTextStates(caller);
  RecordTextStates(text);
  ASSERT_EQ(device()->CaptureStateBlock(caller), D3D_OK);
  ASSERT_EQ(device()->ApplyStateBlock(text), D3D_OK);
  DrawQuad();
  ASSERT_EQ(device()->ApplyStateBlock(caller), D3D_OK);

  D3DMATERIAL8 material{};
  material.Diffuse = {1, 1, 1, 0};
  material.Ambient = {1, 1, 1, 0};
  ASSERT_EQ(device()->SetMaterial(&material), D3D_OK);
  // White ambient light on a white ambient material makes the disk white without any light
  // enabled.
  ASSERT_EQ(device()->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF), D3D_OK);
  DrawDisk();
  Present();
  EXPECT_TRUE(ColorNear(Centre(), 0xFFFFFF, 0)) << "the disk is drawn unblended and untextured";
  // Pixel (9, 6) lies outside the disk's ellipse, so the later draw does not cover the text there.
  EXPECT_TRUE(ColorNear(harness.sink.At(9, 6), 0xFFFF00, 0)) << "the text is still there";
}

}  // namespace
