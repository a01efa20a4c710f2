// Fixed-function vertex processing: vertex formats, the transform to clip space, and the
// lighting formula at the vertices.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d8/software/TransformLighting.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::software;
using namespace ardentis::d3d8::harness;

namespace {

// Checks software vertex processing against results worked out by hand: which vertex formats are
// accepted and where their fields lie, where a vertex lands in clip space, and what colour the
// lights give it. Small builders make the matrices, lights and materials. Most tests hand these to
// a helper that prepares a fresh processor and runs one fan vertex through it, then compare the
// position, colour or texture coordinates that come out. Tests with another vertex layout drive
// the processor themselves, in the same order: first the layout, matrices and lighting, then the
// vertex bytes. The lighting suites are tables whose rows also name the tests.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) {
    m.m[i][i] = 1.0f;
  }
  return m;
}

// Only the first three diagonal entries change. m[3][3] stays 1, so a point keeps its w and the
// scale shows in x, y and z.
D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

// The offsets go into the last row because points are row vectors: with w = 1, the product adds
// m[3][0] to x. In the last column they would end up in w instead.
D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// The direction is the way the light travels, so a surface is lit when its normal points against
// it. It is stored at the length given, which the case with direction (0, 0, 5) depends on. The
// light's ambient and specular parts stay zero from the initialiser, so a light made here adds
// diffuse light alone.
D3DLIGHT8 Directional(float x, float y, float z, D3DCOLORVALUE diffuse) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = diffuse;
  light.Direction = {x, y, z};
  light.Range = 1000.0f;
  return light;
}

// Emissive and specular stay zero, so the expected colours need just the ambient and diffuse
// terms. WithEmissive adds the emissive part where a case wants one.
D3DMATERIAL8 Material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient) {
  D3DMATERIAL8 material{};
  material.Diffuse = diffuse;
  material.Ambient = ambient;
  return material;
}

// Runs one vertex through a processor of its own, so nothing carries over between calls. The
// processor gets raw bytes and finds the fields by the layout from kFanFvf, so the vertex must be
// a FanVertex; tests with other layouts cannot use this helper. With the default identity
// matrices, normals and light directions can be compared as written.
ProcessedVertex Process(const FanVertex& vertex, const LightingState& lighting,
                        const D3DMATRIX& world = Identity(), const D3DMATRIX& view = Identity(),
                        const D3DMATRIX& projection = Identity()) {
  VertexProcessor processor;
  processor.Prepare(DescribeVertexFormat(kFanFvf), world, view, projection, lighting);
  ProcessedVertex out{};
  processor.Process(reinterpret_cast<const BYTE*>(&vertex), out);
  return out;
}

// One vertex format and the layout expected of it. Size and offsets are in bytes, and -1 means the
// vertex has no such field. The defaults let a rejected format be written as just its bits and
// false.
struct LayoutCase {
  DWORD fvf;
  bool valid;
  bool pretransformed = false;
  UINT size = 0;
  int normal = -1, diffuse = -1, texCoord = -1;
};

class VertexFormatTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(VertexFormatTest, Describes) {
  const LayoutCase& c = GetParam();
  VertexLayout layout = DescribeVertexFormat(c.fvf);
  // An assertion, so that a wrong verdict ends the test here. For rejected formats nothing beyond
  // the flag is checked, hence the early return.
  ASSERT_EQ(layout.valid, c.valid);
  if (!c.valid) {
    return;
  }
  EXPECT_EQ(layout.pretransformed, c.pretransformed);
  EXPECT_EQ(layout.size, c.size);
  EXPECT_EQ(layout.normalOffset, c.normal);
  EXPECT_EQ(layout.diffuseOffset, c.diffuse);
  EXPECT_EQ(layout.texCoordOffset, c.texCoord);
}

// Offsets add up in field order. For position, diffuse, specular and one texture set: 12 bytes of
// position put the diffuse at 12, the specular takes 16 to 19, the texture coordinates start at
// 20, and two floats more make 28. The named rejected formats have no position, two kinds of
// position at once, or a normal beside a pre-transformed position.
INSTANTIATE_TEST_SUITE_P(Values, VertexFormatTest,
                         testing::Values(LayoutCase{0x112, true, false, 32, 12, -1, 24},
                                         LayoutCase{0x144, true, true, 28, -1, 16, 20},
                                         LayoutCase{D3DFVF_XYZ, true, false, 12, -1, -1, -1},
                                         LayoutCase{D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                                                        D3DFVF_TEX1,
                                                    true, false, 28, -1, 12, 20},
                                         LayoutCase{0, false}, LayoutCase{D3DFVF_NORMAL, false},
                                         LayoutCase{D3DFVF_XYZ | D3DFVF_XYZRHW, false},
                                         LayoutCase{D3DFVF_XYZRHW | D3DFVF_NORMAL, false},
                                         LayoutCase{D3DFVF_XYZ | 0x200, false}));

TEST(VertexProcessing, TransformsByWorldViewProjectionAsRowVectors) {
  LightingState unlit;
  unlit.lighting = false;
  D3DMATRIX projection = Identity();
  projection.m[2][3] = 1.0f;  // w := z, as a perspective projection does
  // Has to be cleared as well: left at 1 it would add the incoming w, giving 10 + 1 = 11 instead
  // of 10.
  projection.m[3][3] = 0.0f;
  // The scale and the translation do not commute, so the numbers show the order. With the view
  // applied first, z would be (3 + 4) × 2 = 14 rather than 3 × 2 + 4 = 10.
  ProcessedVertex out = Process({1, 2, 3, 0, 0, 1, 0.25f, 0.75f}, unlit, Scaling(2, 2, 2),
                                Translation(0, 0, 4), projection);
  // World first: (2, 4, 6); then view: (2, 4, 10); then w = z.
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  EXPECT_FLOAT_EQ(out.y, 4.0f);
  EXPECT_FLOAT_EQ(out.z, 10.0f);
  // x is still 2 and not 2 / 10, so the processor hands out clip coordinates and leaves the
  // division by w undone.
  EXPECT_FLOAT_EQ(out.w, 10.0f);
  EXPECT_FLOAT_EQ(out.u, 0.25f);
  EXPECT_FLOAT_EQ(out.v, 0.75f);
  EXPECT_FLOAT_EQ(out.r, 1.0f) << "unlit without a vertex colour is white";
  EXPECT_FLOAT_EQ(out.a, 1.0f);
}

// One light repeated lightCount times, one material, and the colour expected at the vertex. The
// name becomes the last part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
struct LightingCase {
  const char* name;
  D3DVECTOR normal;
  D3DVECTOR lightDirection;
  int lightCount;
  D3DCOLORVALUE lightDiffuse;
  D3DCOLORVALUE materialDiffuse;
  // Packed as 0xAARRGGBB, eight bits a channel: 0x00202020 is 32 / 255 in red, green and blue.
  D3DCOLOR ambient;
  float r, g, b, a;
};

class DirectionalLightingTest : public testing::TestWithParam<LightingCase> {};

// colour = material ambient × ambient + Σ material diffuse × light diffuse × max(0, N · L),
// clamped to 0 … 1; alpha from the material's diffuse.
TEST_P(DirectionalLightingTest, FollowsTheFixedFunctionFormula) {
  const LightingCase& c = GetParam();
  LightingState lighting;
  lighting.ambient = c.ambient;
  // The material's ambient is white, so the global ambient passes through unscaled. Its alpha is 0
  // while several cases expect another alpha, which would expose an alpha taken from the ambient
  // colour.
  lighting.material = Material(c.materialDiffuse, {1, 1, 1, 0});
  // The same light is added again each time, so its contributions sum; a count of 0 leaves the
  // list empty and the ambient term alone.
  for (int i = 0; i < c.lightCount; ++i) {
    lighting.lights.push_back(
        Directional(c.lightDirection.x, c.lightDirection.y, c.lightDirection.z, c.lightDiffuse));
  }
  ProcessedVertex out = Process({0, 0, 0, c.normal.x, c.normal.y, c.normal.z, 0, 0}, lighting);
  EXPECT_NEAR(out.r, c.r, 1e-5f);
  EXPECT_NEAR(out.g, c.g, 1e-5f);
  EXPECT_NEAR(out.b, c.b, 1e-5f);
  EXPECT_NEAR(out.a, c.a, 1e-5f);
}

const float kInvSqrt2 = 1.0f / std::sqrt(2.0f);
// The length of (1, 1, -1) is √3. Against the normal (0, 0, 1), the reversed and normalised
// direction gives N · L = 1 / √3, about 0.577.
const float kInvSqrt3 = 1.0f / std::sqrt(3.0f);
// The scene's lighting: eight lights along (1, 1, -1) of diffuse (0, 0.2, 0.2), a white
// material of alpha 0, ambient 0x00505000. The fan's centre normal is (0, 0, 1), facing away.
const float kAmbient50 = 80.0f / 255.0f;

// SceneCentre shows most of the formula. Red gets no diffuse light and stays at 80 / 255 = 0.314;
// green is 0.314 + 8 × 0.2 × 0.577 = 1.238, clamped to 1; blue has no ambient and stays at 0.924.
// UnnormalisedDirection expects 0.5, so the length 5 must be divided out, or the sum would reach
// 2.5 and clamp to 1. EightLightsSaturate adds up to 1.6 before the clamp. Alpha stays the
// material's, however many lights there are.
INSTANTIATE_TEST_SUITE_P(
    Values, DirectionalLightingTest,
    testing::Values(LightingCase{"FacingTheLight",
                                 {0, 0, -1},
                                 {0, 0, 1},
                                 1,
                                 {1, 1, 1, 1},
                                 {0.5f, 0.25f, 1, 0.7f},
                                 0,
                                 0.5f,
                                 0.25f,
                                 1.0f,
                                 0.7f},
                    LightingCase{"FacingAway",
                                 {0, 0, 1},
                                 {0, 0, 1},
                                 1,
                                 {1, 1, 1, 1},
                                 {1, 1, 1, 1},
                                 0x00202020,
                                 32.0f / 255,
                                 32.0f / 255,
                                 32.0f / 255,
                                 1.0f},
                    LightingCase{"AtAnAngle",
                                 {kInvSqrt2, 0, -kInvSqrt2},
                                 {0, 0, 1},
                                 1,
                                 {1, 1, 1, 1},
                                 {1, 1, 1, 1},
                                 0,
                                 kInvSqrt2,
                                 kInvSqrt2,
                                 kInvSqrt2,
                                 1.0f},
                    LightingCase{"UnnormalisedDirection",
                                 {0, 0, -1},
                                 {0, 0, 5},
                                 1,
                                 {0.5f, 0.5f, 0.5f, 1},
                                 {1, 1, 1, 1},
                                 0,
                                 0.5f,
                                 0.5f,
                                 0.5f,
                                 1.0f},
                    LightingCase{"EightLightsSaturate",
                                 {0, 0, -1},
                                 {0, 0, 1},
                                 8,
                                 {0.2f, 0.2f, 0.2f, 0},
                                 {1, 1, 1, 0},
                                 0,
                                 1.0f,
                                 1.0f,
                                 1.0f,
                                 0.0f},
                    LightingCase{"SceneCentre",
                                 {0, 0, 1},
                                 {1, 1, -1},
                                 8,
                                 {0, 0.2f, 0.2f, 0},
                                 {1, 1, 1, 0},
                                 0x00505000,
                                 kAmbient50,
                                 1.0f,
                                 8 * 0.2f * kInvSqrt3,
                                 0.0f},
                    // A ring normal perpendicular to the light: the ambient part only.
                    LightingCase{"SceneRingSideways",
                                 {0, kInvSqrt2, kInvSqrt2},
                                 {1, 1, -1},
                                 8,
                                 {0, 0.2f, 0.2f, 0},
                                 {1, 1, 1, 0},
                                 0x00505000,
                                 kAmbient50,
                                 kAmbient50,
                                 0.0f,
                                 0.0f},
                    LightingCase{"NoLights",
                                 {0, 0, -1},
                                 {0, 0, 1},
                                 0,
                                 {1, 1, 1, 1},
                                 {1, 1, 1, 0.5f},
                                 0x00FF8000,
                                 1.0f,
                                 128.0f / 255,
                                 0.0f,
                                 0.5f}),
    [](const testing::TestParamInfo<LightingCase>& testInfo) { return testInfo.param.name; });

// Several lights, the material's emissive and ambient colours and the lights' own ambient
// parts: colour = Me + Ma × (Ga + Σ La) + Σ max(0, N · −Dir) × Ld × Md, clamped per channel.
struct MixedLightingCase {
  const char* name;
  // Complete lights, so one case can mix directions, colours and ambient parts, which the single
  // repeated light of the suite above cannot do.
  std::vector<D3DLIGHT8> lights;
  D3DCOLOR ambient;
  D3DMATERIAL8 material;
  D3DVECTOR normal;
  float r, g, b, a;
};

class MixedLightingTest : public testing::TestWithParam<MixedLightingCase> {};

TEST_P(MixedLightingTest, FollowsTheFixedFunctionFormula) {
  const MixedLightingCase& c = GetParam();
  LightingState lighting;
  lighting.ambient = c.ambient;
  lighting.material = c.material;
  lighting.lights = c.lights;
  ProcessedVertex out = Process({0, 0, 0, c.normal.x, c.normal.y, c.normal.z, 0, 0}, lighting);
  EXPECT_NEAR(out.r, c.r, 1e-5f);
  EXPECT_NEAR(out.g, c.g, 1e-5f);
  EXPECT_NEAR(out.b, c.b, 1e-5f);
  EXPECT_NEAR(out.a, c.a, 1e-5f);
}

// Works on a copy and returns it, so calls can be nested inside a table row without a named
// variable.
D3DMATERIAL8 WithEmissive(D3DMATERIAL8 material, D3DCOLORVALUE emissive) {
  material.Emissive = emissive;
  return material;
}

// The ambient part goes into the sum without the N · L factor. The case that uses it sets the
// light's diffuse to zero, so whatever the light adds comes from here.
D3DLIGHT8 WithAmbient(D3DLIGHT8 light, D3DCOLORVALUE ambient) {
  light.Ambient = ambient;
  return light;
}

// TwoLightsAddUp has the normal (0, 0.6, -0.8), which meets the first light at 0.8 and the second
// at 0.6: red is 0.25 × 0.8 + 0.5 × 0.6 = 0.5, while green and blue each come from one light.
// SumClampsAtOne reaches 1.5 plus 32 / 255 before the clamp. EmissiveAndLightAmbient gets its red
// from 0.125 + 0.25 = 0.375.
INSTANTIATE_TEST_SUITE_P(
    Values, MixedLightingTest,
    testing::Values(
        // Global ambient 0x40/0x80/0xFF times material ambient (1, 0.5, 0.25).
        MixedLightingCase{"AmbientTimesMaterialAmbient",
                          {},
                          0xFF4080FF,
                          Material({1, 1, 1, 1}, {1, 0.5f, 0.25f, 0}),
                          {0, 0, -1},
                          64.0f / 255,
                          64.0f / 255,
                          63.75f / 255,
                          1.0f},
        MixedLightingCase{
            "TwoLightsAddUp",
            {Directional(0, 0, 1, {0.25f, 0.5f, 0, 0}), Directional(0, -1, 0, {0.5f, 0, 0.5f, 0})},
            0,
            Material({1, 1, 1, 1}, {1, 1, 1, 1}),
            {0, 0.6f, -0.8f},
            0.25f * 0.8f + 0.5f * 0.6f,
            0.5f * 0.8f,
            0.5f * 0.6f,
            1.0f},
        MixedLightingCase{"SumClampsAtOne",
                          {Directional(0, 0, 1, {0.75f, 0.75f, 0.75f, 0}),
                           Directional(0, 0, 1, {0.75f, 0.75f, 0.75f, 0})},
                          0x00202020,
                          Material({1, 1, 1, 1}, {1, 1, 1, 1}),
                          {0, 0, -1},
                          1.0f,
                          1.0f,
                          1.0f,
                          1.0f},
        MixedLightingCase{"EmissiveAndLightAmbient",
                          {WithAmbient(Directional(0, 0, 1, {0, 0, 0, 0}), {0.25f, 0.5f, 0, 0})},
                          0,
                          WithEmissive(Material({1, 1, 1, 1}, {1, 1, 1, 1}), {0.125f, 0, 0.5f, 0}),
                          {0, 0, -1},
                          0.375f,
                          0.5f,
                          0.5f,
                          1.0f}),
    [](const testing::TestParamInfo<MixedLightingCase>& testInfo) { return testInfo.param.name; });

// A uniform scale of the world shortens the normals, and the light with them, unless they are
// renormalised; a world that flattens everything leaves only the base colour.
TEST(VertexProcessing, AScaledWorldDimsTheLightUnlessNormalsAreRenormalised) {
  LightingState lighting;
  // Black ambient and no emissive make the base colour zero, so red is N · L itself.
  lighting.material = Material({1, 1, 1, 1}, {0, 0, 0, 0});
  lighting.lights.push_back(Directional(0, 0, 1, {1, 1, 1, 1}));
  const FanVertex vertex{0, 0, 0, 0, 0.6f, -0.8f, 0, 0};
  // Normals go through the inverse of the scale, so doubling the world halves them: 0.8 / 2 = 0.4.
  // Multiplying them by the world matrix would give 1.6, clamped to 1.
  EXPECT_NEAR(Process(vertex, lighting, Scaling(2, 2, 2)).r, 0.4f, 1e-5f);
  lighting.normalizeNormals = true;
  EXPECT_NEAR(Process(vertex, lighting, Scaling(2, 2, 2)).r, 0.8f, 1e-5f);
  lighting.normalizeNormals = false;
  // A zero scale has no inverse and leaves no normal to bring to unit length. The result has to be
  // the plain base colour, here black, and not a NaN from dividing by zero.
  const ProcessedVertex flat = Process(vertex, lighting, Scaling(0, 0, 0));
  EXPECT_EQ(flat.r, 0.0f);
  EXPECT_FALSE(std::isnan(flat.g));
}

TEST(VertexProcessing, LightsAreInViewSpaceAndNormalsFollowTheWorld) {
  LightingState lighting;
  lighting.material = Material({1, 1, 1, 1}, {0, 0, 0, 0});
  lighting.lights.push_back(Directional(0, 0, 1, {1, 1, 1, 1}));
  // A world rotation of 90° about y turns the normal (1, 0, 0) to (0, 0, -1), facing the light.
  D3DMATRIX rotation{};
  // Row 0 is where the x axis goes: (1, 0, 0) becomes (0, 0, -1). Row 2 sends z to x in the same
  // way.
  rotation.m[0][2] = -1.0f;
  rotation.m[1][1] = 1.0f;
  rotation.m[2][0] = 1.0f;
  rotation.m[3][3] = 1.0f;
  EXPECT_NEAR(Process({0, 0, 0, 1, 0, 0, 0, 0}, lighting, rotation).r, 1.0f, 1e-6f);
  // The same rotation as the view turns the light with the normal: still lit.
  EXPECT_NEAR(Process({0, 0, 0, 1, 0, 0, 0, 0}, lighting, rotation, rotation).r, 1.0f, 1e-6f);
  // Facing away from the light: dark.
  EXPECT_NEAR(Process({0, 0, 0, -1, 0, 0, 0, 0}, lighting, rotation).r, 0.0f, 1e-6f);
  // A non-uniform scale keeps normals perpendicular: the normal of the plane x + y = 0 under a
  // scale of (2, 1, 1) tilts towards y.
  lighting.lights[0] = Directional(0, -1, 0, {1, 1, 1, 1});
  lighting.normalizeNormals = true;
  ProcessedVertex out =
      Process({0, 0, 0, kInvSqrt2, kInvSqrt2, 0, 0, 0}, lighting, Scaling(2, 1, 1));
  // The inverse scale turns (1, 1, 0) / √2 into (0.5, 1, 0) / √2, whose unit vector has y = 2 / √5
  // = 0.894. Scaling the normal like a position would give 1 / √5 = 0.447, and without
  // renormalising y would stay at 0.707.
  EXPECT_NEAR(out.r, 2.0f / std::sqrt(5.0f), 1e-5f);
}

TEST(VertexProcessing, PointLightsFallOffWithDistanceAndStopAtTheirRange) {
  LightingState lighting;
  lighting.material = Material({1, 1, 1, 1}, {0, 0, 0, 0});
  D3DLIGHT8 point{};
  point.Type = D3DLIGHT_POINT;
  point.Diffuse = {1, 1, 1, 1};
  point.Position = {0, 0, -2};
  point.Range = 3.0f;
  // With the constant term zero, the linear one 1 and the quadratic one left at zero, the light
  // falls off as 1 / distance. The vertex at the origin is 2 away and gets 0.5.
  point.Attenuation0 = 0.0f;
  point.Attenuation1 = 1.0f;
  lighting.lights.push_back(point);
  EXPECT_NEAR(Process({0, 0, 0, 0, 0, -1, 0, 0}, lighting).r, 0.5f, 1e-6f);
  // This vertex is 4 from the light, beyond the range of 3. The falloff alone would still give
  // 0.25, so the zero comes from the range.
  EXPECT_NEAR(Process({0, 0, 2, 0, 0, -1, 0, 0}, lighting).r, 0.0f, 1e-6f) << "out of range";
}

TEST(VertexProcessing, VertexColourReplacesTheMaterialsDiffuse) {
  LightingState lighting;
  lighting.material = Material({1, 1, 1, 1}, {0, 0, 0, 0});
  lighting.lights.push_back(Directional(0, 0, 1, {1, 1, 1, 1}));
  // The members must follow the order the format prescribes, position, normal, colour, because the
  // processor reads them as bytes. The colour then lies at offset 24.
  struct ColouredVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
  } vertex{0, 0, 0, 0, 0, -1, 0x80FF0000};
  VertexProcessor processor;
  processor.Prepare(DescribeVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE), Identity(),
                    Identity(), Identity(), lighting);
  ProcessedVertex out{};
  processor.Process(reinterpret_cast<const BYTE*>(&vertex), out);
  EXPECT_NEAR(out.r, 1.0f, 1e-6f);
  // The white material would have given green 1. The vertex colour has no green, so 0 shows which
  // of the two was used; the alpha of 0x80 below shows the same for alpha.
  EXPECT_NEAR(out.g, 0.0f, 1e-6f);
  EXPECT_NEAR(out.a, 128.0f / 255, 1e-6f);
}

TEST(VertexProcessing, PretransformedVerticesPassThroughUnlit) {
  ScreenVertex vertex{10.5f, 20.25f, 0.9f, 1.0f, 0xFFFFFF00, 0.125f, 0.5f};
  LightingState lighting;  // lighting on: pre-transformed vertices ignore it
  VertexProcessor processor;
  // The scale of 3 is there to be ignored: applied, it would turn x into 31.5 and z into 2.7.
  processor.Prepare(DescribeVertexFormat(kScreenFvf), Scaling(3, 3, 3), Identity(), Identity(),
                    lighting);
  ProcessedVertex out{};
  processor.Process(reinterpret_cast<const BYTE*>(&vertex), out);
  EXPECT_FLOAT_EQ(out.x, 10.5f);
  EXPECT_FLOAT_EQ(out.y, 20.25f);
  EXPECT_FLOAT_EQ(out.z, 0.9f);
  EXPECT_FLOAT_EQ(out.w, 1.0f);
  EXPECT_FLOAT_EQ(out.r, 1.0f);
  EXPECT_FLOAT_EQ(out.g, 1.0f);
  EXPECT_FLOAT_EQ(out.b, 0.0f);
  EXPECT_FLOAT_EQ(out.a, 1.0f);
  EXPECT_FLOAT_EQ(out.u, 0.125f);
  EXPECT_FLOAT_EQ(out.v, 0.5f);
}

}  // namespace
