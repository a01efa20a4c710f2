// Transform and lighting of the fan vertex against the fixed-function formula, and the
// pre-transformed vertex of the overlay.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/software/VertexShading.h"

namespace ardentis::d3d8::software {
namespace {

constexpr float kTolerance = 1e-5f;

D3DMATRIX Identity() {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

D3DMATRIX Scaling(float s) {
  return {{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1}}};
}

D3DMATRIX RotationY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}

D3DLIGHT8 Directional(float x, float y, float z, float r, float g, float b) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {r, g, b, 0};
  light.Direction = {x, y, z};
  light.Range = 1000.0f;
  return light;
}

D3DMATERIAL8 Material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient,
                      D3DCOLORVALUE emissive = {0, 0, 0, 0}) {
  D3DMATERIAL8 m{};
  m.Diffuse = diffuse;
  m.Ambient = ambient;
  m.Emissive = emissive;
  return m;
}

ShadedVertex ShadeNormal(const ShadingState& state, float nx, float ny, float nz) {
  VertexShader shader;
  shader.Prepare(state);
  const float position[3] = {0, 0, 0};
  const float normal[3] = {nx, ny, nz};
  const float texCoord[2] = {0.25f, 0.75f};
  ShadedVertex out;
  shader.Shade(position, normal, texCoord, out);
  return out;
}

struct LightingCase {
  const char* name;
  bool lighting;
  std::vector<D3DLIGHT8> lights;
  D3DCOLOR ambient;
  D3DMATERIAL8 material;
  D3DVECTOR normal;
  Color4 expected;
};

class LightingTest : public ::testing::TestWithParam<LightingCase> {};

TEST_P(LightingTest, VertexColourFollowsTheFixedFunctionFormula) {
  const LightingCase& c = GetParam();
  ShadingState state;
  state.lighting = c.lighting;
  state.ambient = c.ambient;
  state.material = c.material;
  state.lights = c.lights.data();
  state.lightCount = static_cast<unsigned>(c.lights.size());
  const ShadedVertex v = ShadeNormal(state, c.normal.x, c.normal.y, c.normal.z);
  EXPECT_NEAR(v.r, c.expected.r, kTolerance);
  EXPECT_NEAR(v.g, c.expected.g, kTolerance);
  EXPECT_NEAR(v.b, c.expected.b, kTolerance);
  EXPECT_NEAR(v.a, c.expected.a, kTolerance);
  EXPECT_EQ(v.u, 0.25f);
  EXPECT_EQ(v.v, 0.75f);
}

const D3DMATERIAL8 kWhite = Material({1, 1, 1, 1}, {1, 1, 1, 1});

INSTANTIATE_TEST_SUITE_P(
    Formula, LightingTest,
    ::testing::Values(
        // The format has no colour: unlit vertices are opaque white, whatever the material.
        LightingCase{"LightingOff",
                     false,
                     {Directional(0, 0, 1, 1, 0, 0)},
                     0x00FFFFFF,
                     Material({0.2f, 0.2f, 0.2f, 0.1f}, {0, 0, 0, 0}),
                     {0, 0, -1},
                     {1, 1, 1, 1}},
        LightingCase{"FacingTheLight",
                     true,
                     {Directional(0, 0, 1, 1, 0.5f, 0.25f)},
                     0,
                     Material({1, 1, 1, 0.5f}, {0, 0, 0, 0}),
                     {0, 0, -1},
                     {1, 0.5f, 0.25f, 0.5f}},
        // N · −Dir = 0.8; the direction need not be of unit length.
        LightingCase{"AtAnAngle",
                     true,
                     {Directional(0, 0, 3, 1, 1, 1)},
                     0,
                     Material({0.5f, 1, 0.25f, 1}, {0, 0, 0, 0}),
                     {0, 0.6f, -0.8f},
                     {0.4f, 0.8f, 0.2f, 1}},
        LightingCase{"FacingAway",
                     true,
                     {Directional(0, 0, 1, 1, 1, 1)},
                     0,
                     kWhite,
                     {0, 0, 1},
                     {0, 0, 0, 1}},
        // Global ambient 0x40/0x80/0xFF times material ambient (1, 0.5, 0.25).
        LightingCase{"AmbientOnly",
                     true,
                     {},
                     0xFF4080FF,
                     Material({1, 1, 1, 1}, {1, 0.5f, 0.25f, 0}),
                     {0, 0, -1},
                     {64.0f / 255, 64.0f / 255, 63.75f / 255, 1}},
        LightingCase{"TwoLightsAddUp",
                     true,
                     {Directional(0, 0, 1, 0.25f, 0.5f, 0), Directional(0, -1, 0, 0.5f, 0, 0.5f)},
                     0,
                     kWhite,
                     {0, 0.6f, -0.8f},
                     {0.25f * 0.8f + 0.5f * 0.6f, 0.5f * 0.8f, 0.5f * 0.6f, 1}},
        LightingCase{
            "SumClampsAtOne",
            true,
            {Directional(0, 0, 1, 0.75f, 0.75f, 0.75f), Directional(0, 0, 1, 0.75f, 0.75f, 0.75f)},
            0x00202020,
            kWhite,
            {0, 0, -1},
            {1, 1, 1, 1}},
        LightingCase{"EmissiveAndLightAmbient",
                     true,
                     {[] {
                       D3DLIGHT8 l = Directional(0, 0, 1, 0, 0, 0);
                       l.Ambient = {0.25f, 0.5f, 0, 0};
                       return l;
                     }()},
                     0,
                     Material({1, 1, 1, 1}, {1, 1, 1, 1}, {0.125f, 0, 0.5f, 0}),
                     {0, 0, -1},
                     {0.375f, 0.5f, 0.5f, 1}},
        // A point light does not shine here; the program uses directional lights only.
        LightingCase{"PointLightPassedOver",
                     true,
                     {[] {
                       D3DLIGHT8 l = Directional(0, 0, 1, 1, 1, 1);
                       l.Type = D3DLIGHT_POINT;
                       return l;
                     }()},
                     0,
                     kWhite,
                     {0, 0, -1},
                     {0, 0, 0, 1}},
        // Only eight lights count.
        LightingCase{"NinthLightIgnored",
                     true,
                     std::vector<D3DLIGHT8>(9, Directional(0, 0, 1, 0.1f, 0.1f, 0.1f)),
                     0,
                     kWhite,
                     {0, 0, -1},
                     {0.8f, 0.8f, 0.8f, 1}},
        // A light without direction cannot shine; nothing turns into NaN.
        LightingCase{"ZeroDirection",
                     true,
                     {Directional(0, 0, 0, 1, 1, 1)},
                     0,
                     kWhite,
                     {0, 0, -1},
                     {0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's scene: a white material of alpha 0, eight copies of the directional light
// (1, 1, −1) with diffuse (0, 0.2, 0.2), ambient 0x00505000, seen from the camera at
// distance 160. The disk's centre normal is (0, 0, 1): N · −Dir = 1/√3 for every light.
TEST(SceneLightingTest, DiskCentreUnderTheProgramsLights) {
  const float d = 1.0f / std::sqrt(3.0f);
  D3DLIGHT8 light = Directional(d, d, -d, 0, 0.2f, 0.2f);
  light.Position = {1, 1, -1};
  const std::vector<D3DLIGHT8> lights(8, light);
  ShadingState state;
  state.material = Material({1, 1, 1, 0}, {1, 1, 1, 0});
  state.ambient = 0x00505000;
  state.lights = lights.data();
  state.lightCount = 8;
  // The view of D3DXMatrixLookAtLH from (0, 1, −160) to the origin, up +y.
  const float len = std::sqrt(1.0f + 160.0f * 160.0f);
  const float zy = -1.0f / len, zz = 160.0f / len;  // view z axis (0, zy, zz)
  const float yy = zz, yz = -zy;                    // view y axis (0, yy, yz)
  state.view = {{{1, 0, 0, 0},
                 {0, yy, zy, 0},
                 {0, yz, zz, 0},
                 {0, -yy * 1 - yz * -160.0f, -(zy * 1 + zz * -160.0f), 1}}};
  const ShadedVertex v = ShadeNormal(state, 0, 0, 1);
  const float ambient = 80.0f / 255.0f;
  EXPECT_NEAR(v.r, ambient, kTolerance);
  EXPECT_NEAR(v.g, 1.0f, kTolerance);  // 0.314 + 8 × 0.2 / √3, clamped
  EXPECT_NEAR(v.b, 8 * 0.2f * d, kTolerance);
  EXPECT_EQ(v.a, 0.0f);
}

// Lighting happens in view space, so turning the view turns lights and normals together
// and leaves the colour as it is; a uniform scale of the world shortens the normals unless
// they are renormalised.
TEST(SceneLightingTest, ViewTurnsLightsAndNormalsTogether) {
  const std::vector<D3DLIGHT8> lights{Directional(0, 0, 1, 1, 1, 1)};
  ShadingState state;
  state.material = kWhite;
  state.lights = lights.data();
  state.lightCount = 1;
  for (float angle : {0.0f, 0.7f, 2.5f}) {
    state.view = RotationY(angle);
    EXPECT_NEAR(ShadeNormal(state, 0, 0.6f, -0.8f).r, 0.8f, kTolerance) << angle;
  }
  state.view = Identity();
  state.world = Scaling(2.0f);
  EXPECT_NEAR(ShadeNormal(state, 0, 0.6f, -0.8f).r, 0.4f, kTolerance);
  state.normalizeNormals = true;
  EXPECT_NEAR(ShadeNormal(state, 0, 0.6f, -0.8f).r, 0.8f, kTolerance);
  // A world that flattens everything leaves only the base colour.
  state.world = Scaling(0.0f);
  state.normalizeNormals = false;
  EXPECT_EQ(ShadeNormal(state, 0, 0, -1).r, 0.0f);
}

// Positions go through world, view and projection in that order (row vectors).
TEST(TransformTest, PositionThroughWorldViewAndProjection) {
  ShadingState state;
  state.lighting = false;
  state.world = Identity();
  state.world.m[3][0] = 1;  // translate x by 1
  state.view = Scaling(2.0f);
  // D3DX left-handed perspective: 90°, square, near 1, far 3.
  const float q = 3.0f / 2.0f;
  state.projection = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}}};
  VertexShader shader;
  shader.Prepare(state);
  unsigned char bytes[kXyzNormalTex1Size];
  const float vertex[8] = {1, 2, 1, 0, 0, 1, 0.5f, 0.5f};
  std::memcpy(bytes, vertex, sizeof bytes);
  ShadedVertex v;
  shader.ShadeXyzNormalTex1(bytes, v);
  // World (2, 2, 1), view (4, 4, 2), clip (4, 4, 1.5, 2).
  EXPECT_FLOAT_EQ(v.x, 4);
  EXPECT_FLOAT_EQ(v.y, 4);
  EXPECT_FLOAT_EQ(v.z, 1.5f);
  EXPECT_FLOAT_EQ(v.w, 2);
  EXPECT_EQ(v.r, 1.0f);
  EXPECT_EQ(v.a, 1.0f);
  EXPECT_EQ(v.u, 0.5f);
}

TEST(PretransformedTest, OverlayVertexKeepsItsPositionColourAndTexCoord) {
  unsigned char bytes[kXyzrhwDiffuseTex1Size + 1];
  const float position[4] = {3.5f, 17.5f, 0.9f, 1.0f};
  const D3DCOLOR yellow = 0xFFFFFF00;
  const float texCoord[2] = {0.125f, 0.25f};
  std::memcpy(bytes + 1, position, sizeof position);  // any alignment
  std::memcpy(bytes + 17, &yellow, sizeof yellow);
  std::memcpy(bytes + 21, texCoord, sizeof texCoord);
  ShadedVertex v;
  FetchXyzrhwDiffuseTex1(bytes + 1, v);
  EXPECT_EQ(v.x, 3.5f);
  EXPECT_EQ(v.y, 17.5f);
  EXPECT_EQ(v.z, 0.9f);
  EXPECT_EQ(v.w, 1.0f);
  EXPECT_EQ(v.r, 1.0f);
  EXPECT_EQ(v.g, 1.0f);
  EXPECT_EQ(v.b, 0.0f);
  EXPECT_EQ(v.a, 1.0f);
  EXPECT_EQ(v.u, 0.125f);
  EXPECT_EQ(v.v, 0.25f);
}

}  // namespace
}  // namespace ardentis::d3d8::software
