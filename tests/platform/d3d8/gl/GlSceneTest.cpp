// The OpenGL device against the software device: each scene is drawn by both, on windows of
// the same size, and the two frames must agree pixel by pixel within a small tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/gl/GlTestSupport.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::gltest;

namespace {

// Draws small scenes with the software device and again with the OpenGL device, and compares the
// two frames within the limits each scene allows. Scenes() builds the list; each entry holds a
// function that sets states, creates its own textures and buffers and draws on whichever device it
// is handed. The test also renders an empty scene and counts the pixels that differ from it, so
// two blank frames cannot pass for agreement. States set by a helper stay on the device
// afterwards, so the order of calls within a scene matters.
constexpr D3DCOLOR kBlue = 0x000000FF;
// Fully opaque, so in the text scenes the texel's alpha alone decides how much of the background
// shows through.
constexpr D3DCOLOR kYellow = 0xFFFFFF00;
constexpr float kPi = 3.1415927f;

using Scene = std::function<void(TestDevice&)>;

// ---- Pieces of scenes

// The unit disk of 17 vertices (normals towards the camera) under the transforms as they are;
// reversed gives every triangle the other winding.
void DrawUnitDisk(TestDevice& device, bool reversed = false) {
  // 48 indices make the 16 triangles that the draw call below asks for.
  auto indices = harness::FanIndices(17, 48);
  if (reversed) {
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      // Exchanging two corners of a triangle turns its winding round while positions and normals
      // stay the same, so only culling can tell the two disks apart.
      std::swap(indices[i + 1], indices[i + 2]);
    }
  }
  auto vertices = device.VertexBuffer(harness::FlatFanVertices(17), kFanFvf);
  auto indexBuffer = device.IndexBuffer(indices);
  device->SetVertexShader(kFanFvf);
  device->SetStreamSource(0, vertices.Get(), sizeof(FanVertex));
  device->SetIndices(indexBuffer.Get(), 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 17, 0, 16), D3D_OK);
}

// The unit disk scaled to half the clip space in front of an identity camera.
void DrawDisk(TestDevice& device, bool reversed = false) {
  // Depth keeps the scale 1, so normals along z keep their length and the lighting is not scaled.
  // The shift by 0.5 puts the flat disk in the middle of the 0 … 1 depth range.
  D3DMATRIX world = Scaling(0.5f, 0.5f, 1.0f);
  world.m[3][2] = 0.5f;
  device->SetTransform(D3DTS_WORLD, &world);
  DrawUnitDisk(device, reversed);
}

// With white for both parts, the lit colour is simply the sum of what the lights and the ambient
// state give. Emission stays zero.
void WhiteMaterial(TestDevice& device, float alpha = 1.0f) {
  D3DMATERIAL8 material{};
  material.Diffuse = {1, 1, 1, alpha};
  material.Ambient = {1, 1, 1, alpha};
  device->SetMaterial(&material);
}

// Sets the light and switches it on in one go. Lights at other indices stay as they are, so
// repeated calls with different indices add up, and a call with the same index replaces the light.
void DirectionalLight(TestDevice& device, DWORD index, D3DCOLORVALUE diffuse, D3DVECTOR direction,
                      D3DCOLORVALUE ambient = {0, 0, 0, 0}) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = diffuse;
  light.Ambient = ambient;
  light.Direction = direction;
  light.Range = 1000;
  device->SetLight(index, &light);
  device->LightEnable(index, TRUE);
}

// A checkerboard of two colours per level, different on every level, in the format's bits.
std::uint32_t Checker(D3DFORMAT format, UINT level, UINT x, UINT y) {
  // The squares are 2 × 2 texels. Each level up to 6 has its own pair of colours, so sampling the
  // wrong level shows as a wrong colour; a 64 × 64 chain has just the levels 0 … 6. Deeper levels
  // would reuse the last pair.
  static const std::uint32_t colours[][2] = {{0xFF2040E0, 0xFFE0C020}, {0xFF20C040, 0xFFC02080},
                                             {0xFF8080FF, 0xFF402000}, {0xFFFFFFFF, 0xFF000000},
                                             {0xFF00FFFF, 0xFFFF00FF}, {0xFF808080, 0xFF404040},
                                             {0xFFFF0000, 0xFF0000FF}};
  const std::uint32_t c = colours[std::min<UINT>(level, 6)][((x / 2) + (y / 2)) % 2];
  const std::uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // Keeps the top bits of each channel. 0xFF2040E0 becomes 0xF24E in A4R4G4B4, with alpha always
  // full, and 0x221C in R5G6B5.
  switch (format) {
    case D3DFMT_A4R4G4B4:
      return 0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case D3DFMT_R5G6B5:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default:
      return c;
  }
}

// A pre-transformed quad from (x, y), size × size pixels, corners shifted by half a pixel as the
// overlay font does, with texture coordinates 0 … 1.
void DrawScreenQuad(TestDevice& device, float x, float y, float size, D3DCOLOR colour) {
  // Direct3D 8 puts pixel centres at whole coordinates. A quad at x = 4 of size 8 runs from 3.5 to
  // 11.5 and so covers exactly the pixels 4 … 11, with no centre lying on an edge.
  const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + size, y1 = y0 + size;
  // Both triangles run clockwise on the screen, so they survive the D3DCULL_CCW that the text
  // states set.
  std::vector<ScreenVertex> vertices = {
      {x0, y1, 0.9f, 1, colour, 0, 1}, {x0, y0, 0.9f, 1, colour, 0, 0},
      {x1, y1, 0.9f, 1, colour, 1, 1}, {x1, y0, 0.9f, 1, colour, 1, 0},
      {x1, y1, 0.9f, 1, colour, 1, 1}, {x0, y0, 0.9f, 1, colour, 0, 0}};
  auto buffer = device.VertexBuffer(vertices, kScreenFvf);
  device->SetVertexShader(kScreenFvf);
  device->SetStreamSource(0, buffer.Get(), sizeof(ScreenVertex));
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
}

// The overlay font's texture: 4 × 4 A4R4G4B4, the left half uncovered.
ComPtr<IDirect3DTexture8> GlyphTexture(TestDevice& device, std::uint16_t covered) {
  // An uncovered texel is zero in alpha too, so the alpha test drops it. The top four bits of
  // covered are its alpha: 0x8FFF stands for 8/15.
  return MakeTexture(device.device.Get(), 4, 1, D3DFMT_A4R4G4B4,
                     [covered](UINT, UINT x, UINT) { return x < 2 ? 0u : covered; });
}

// The font's states, in the font's order, recorded into a block.
DWORD RecordTextStates(TestDevice& device, IDirect3DTexture8* glyphs) {
  // Until EndStateBlock the calls below only go into the block. The device keeps its present
  // states until the block is applied.
  EXPECT_EQ(device->BeginStateBlock(), D3D_OK);
  device->SetTexture(0, glyphs);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // With GREATEREQUAL below, alpha 8 of 255 is the least that is drawn. The faintest alpha four
  // bits can hold above zero is 17, so only fully uncovered texels fail.
  device->SetRenderState(D3DRS_ALPHAREF, 8);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Without the depth test, text lands on top of whatever was drawn before it.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  device->SetRenderState(D3DRS_CLIPPING, TRUE);
  device->SetRenderState(D3DRS_EDGEANTIALIAS, FALSE);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  DWORD token = 0;
  EXPECT_EQ(device->EndStateBlock(&token), D3D_OK);
  return token;
}

// Text drawn as the overlay font draws it: 8 × 6 pixels at (4, 4).
void DrawText(TestDevice& device, std::uint16_t covered) {
  auto glyphs = GlyphTexture(device, covered);
  const DWORD text = RecordTextStates(device, glyphs.Get());
  // The text states and the glyph texture stay in force after this function returns. A scene that
  // draws something else next has to undo them first.
  device->ApplyStateBlock(text);
  // The quad covers the pixels 4 … 11 by 4 … 9. Four texels over eight pixels make two pixels
  // each, so the covered right half is 4 × 6 = 24 pixels, the count the text scenes ask for.
  const float x0 = 3.5f, y0 = 3.5f, x1 = x0 + 8, y1 = y0 + 6;
  std::vector<ScreenVertex> vertices = {
      {x0, y1, 0.9f, 1, kYellow, 0, 1}, {x0, y0, 0.9f, 1, kYellow, 0, 0},
      {x1, y1, 0.9f, 1, kYellow, 1, 1}, {x1, y0, 0.9f, 1, kYellow, 1, 0},
      {x1, y1, 0.9f, 1, kYellow, 1, 1}, {x0, y0, 0.9f, 1, kYellow, 0, 0}};
  auto quad = device.VertexBuffer(vertices, kScreenFvf);
  device->SetVertexShader(kScreenFvf);
  device->SetStreamSource(0, quad.Get(), sizeof(ScreenVertex));
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
}

// The program's scene: its fan, material, eight lights, ambient, texture stage and camera, with
// a disk turned and moved off the centre.
void ProgramScene(TestDevice& device, int fanVertices, float distance, float angle) {
  D3DMATERIAL8 material{};
  material.Diffuse = {1, 1, 1, 0};
  material.Ambient = {1, 1, 1, 0};
  device->SetMaterial(&material);
  // Gives the direction (l, l, -l) the length 1.
  const float l = 1.0f / std::sqrt(3.0f);
  for (DWORD i = 0; i < 8; ++i) {
    DirectionalLight(device, i, {0, 0.2f, 0.2f, 0}, {l, l, -l});
  }
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00505000);
  // In stage 0 nothing has been computed yet, so D3DTA_CURRENT means the diffuse colour and the
  // lit colour is multiplied by the texel.
  const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> stage0[] = {
      {D3DTSS_COLOROP, D3DTOP_MODULATE},  {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
      {D3DTSS_COLORARG1, D3DTA_TEXTURE},  {D3DTSS_COLORARG2, D3DTA_CURRENT},
      {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},  {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
      {D3DTSS_MAGFILTER, D3DTEXF_LINEAR}, {D3DTSS_MINFILTER, D3DTEXF_LINEAR},
      {D3DTSS_MIPFILTER, D3DTEXF_POINT}};
  for (const auto& [state, value] : stage0) {
    device->SetTextureStageState(0, state, value);
  }
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Halving the coordinates before Checker halves them again gives squares of 4 × 4 texels.
  auto logo = MakeTexture(
      device.device.Get(), 32, 0, D3DFMT_X8R8G8B8,
      [](UINT level, UINT x, UINT y) { return Checker(D3DFMT_X8R8G8B8, level, x / 2, y / 2); });
  device->SetTexture(0, logo.Get());
  const D3DMATRIX view = LookAtFromBehind(distance);
  device->SetTransform(D3DTS_VIEW, &view);
  D3DSURFACE_DESC desc{};
  // The aspect ratio comes from the back buffer, so the scene fits whatever size its case chooses;
  // 64 × 48 gives 4/3.
  ComPtr<IDirect3DSurface8> back;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf());
  back->GetDesc(&desc);
  const D3DMATRIX projection = PerspectiveFov(
      kPi / 4, static_cast<float>(desc.Width) / static_cast<float>(desc.Height), 1.0f, 500.0f);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  D3DMATRIX world = Identity();
  // A turn about the z axis, written for row vectors: the shift off the centre therefore stands in
  // row 3.
  world.m[0][0] = world.m[1][1] = std::cos(angle);
  world.m[0][1] = std::sin(angle);
  world.m[1][0] = -std::sin(angle);
  world.m[3][0] = 0.4f;
  world.m[3][1] = -0.2f;
  device->SetTransform(D3DTS_WORLD, &world);
  auto vertices = device.VertexBuffer(ProgramFanVertices(fanVertices), kFanFvf);
  // 9999 indices are the 3333 triangles drawn below, whatever the number of vertices in the fan.
  auto indices = device.IndexBuffer(harness::FanIndices(fanVertices, 9999));
  device->SetVertexShader(kFanFvf);
  device->SetStreamSource(0, vertices.Get(), sizeof(FanVertex));
  device->SetIndices(indices.Get(), 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, fanVertices, 0, 3333), D3D_OK);
  // Unbinds the texture so that later drawing on this device is not covered with it.
  device->SetTexture(0, nullptr);
}

// A textured square on the screen: a size × size texture of `levels` levels drawn over
// `pixels` × `pixels` pixels, with the given filters.
Scene FilteredQuad(D3DFORMAT format, UINT size, UINT levels, float pixels, DWORD minFilter,
                   DWORD magFilter, DWORD mipFilter) {
  // Captures by value, because the scene runs long after this function has returned. The texture
  // is made inside, since each device needs its own.
  return [=](TestDevice& device) {
    auto texture =
        MakeTexture(device.device.Get(), size, levels, format,
                    [format](UINT level, UINT x, UINT y) { return Checker(format, level, x, y); });
    device->SetTexture(0, texture.Get());
    // The quad's vertices are white, so the multiplication leaves the filtered texel unchanged and
    // the comparison sees the filter alone.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, minFilter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, magFilter);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilter);
    DrawScreenQuad(device, 4, 4, pixels, 0xFFFFFFFF);
  };
}

// ---- The scenes

struct SceneCase {
  std::string name;
  // Runs once on each device, so it must create its resources itself and carry nothing over from
  // one run to the next.
  Scene scene;
  int width = 32;
  int height = 24;
  D3DFORMAT format = D3DFMT_X8R8G8B8;
  // How far the two frames may differ; the cases that need exact equality give {0, 0}.
  Agreement agreement{};
  int drawnPixels = 1;  // the software frame must show the scene on at least these many pixels
  D3DCOLOR clear = kBlue;
};

// GoogleTest finds this by the argument's type and prints the scene's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const SceneCase& c, std::ostream* out) {
  *out << c.name;
}

class GlSceneTest : public testing::TestWithParam<SceneCase> {
 protected:
  void SetUp() override { ARDENTIS_REQUIRE_GL(); }
};

TEST_P(GlSceneTest, AgreesWithTheSoftwareDevice) {
  const SceneCase& c = GetParam();
  TestDevice software(AdapterKind::Software, c.width, c.height, c.format);
  TestDevice gl(AdapterKind::Gl, c.width, c.height, c.format);
  // Stops here if either device could not be created, before anything is drawn with it.
  ASSERT_EQ(software.result, D3D_OK);
  ASSERT_EQ(gl.result, D3D_OK);
  const Frame expected = Render(software, c.scene, c.clear);
  const Frame actual = Render(gl, c.scene, c.clear);
  EXPECT_TRUE(FramesAgree(expected, actual, c.agreement, c.clear));
  // The same software device draws nothing but the clear, which gives the background to count
  // against. A pixel that the scene paints in the clear colour does not count as drawn.
  const Frame cleared = Render(
      software, [](TestDevice&) {}, c.clear);
  int drawn = 0;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    drawn += expected.pixels[i] != cleared.pixels[i] ? 1 : 0;
  }
  EXPECT_GE(drawn, c.drawnPixels) << "the scene must show on the frame";
}

// Fills in what differs between most scenes. Size, target format and clear colour keep the
// defaults of SceneCase unless Sized, SixteenBit or the caller changes them.
SceneCase Case(std::string name, Scene scene, Agreement agreement = {}, int drawnPixels = 1) {
  SceneCase c;
  c.name = name;
  c.scene = std::move(scene);
  c.agreement = agreement;
  c.drawnPixels = drawnPixels;
  return c;
}

// Takes a copy and returns it changed, so it can be wrapped around Case in a single expression;
// SixteenBit works the same way.
SceneCase Sized(SceneCase c, int width, int height) {
  c.width = width;
  c.height = height;
  return c;
}

SceneCase SixteenBit(SceneCase c) {
  c.format = D3DFMT_R5G6B5;
  return c;
}

// Edge pixels: a disk's rim of about 40 pixels may lose or gain a few where the two
// rasterisers round a centre on an edge differently.
constexpr Agreement kShape{2, 4};
constexpr Agreement kFiltered{2, 4};
// The program's disk is a minified, linearly filtered texture: the software device picks the
// level of detail per triangle, OpenGL per pixel.
constexpr Agreement kProgram{8, 8};

// Called when the tests are registered, before any of them runs. It only stores functions and
// settings; devices and textures come into being when a test runs its scene.
std::vector<SceneCase> Scenes() {
  std::vector<SceneCase> scenes;
  SceneCase clear = Case(
      "Clear", [](TestDevice&) {}, {0, 0}, 0);
  // Nothing is drawn on top of the clear, so this case asks for no drawn pixels and for exact
  // equality.
  clear.clear = 0x00336699;
  scenes.push_back(clear);
  scenes.push_back(Case(
      "ClearRectangles",
      [](TestDevice& device) {
        // On the 32 × 24 target the first rectangle covers 8 × 6 = 48 pixels. The second is cut at
        // the border to 12 × 14, and the third has no width and must clear nothing.
        const D3DRECT rects[] = {{2, 3, 10, 9}, {20, 10, 40, 30}, {5, 5, 5, 8}};
        device->Clear(3, rects, D3DCLEAR_TARGET, 0x00C08040, 1.0f, 0);
      },
      {0, 0}, 48 + 12 * 14));
  scenes.push_back(Case(
      "LitDisk",
      [](TestDevice& device) {
        WhiteMaterial(device);
        // The light meets the disk head on, so its full colour arrives. With the ambient blue
        // added the disk is about (255, 128, 64).
        DirectionalLight(device, 0, {1.0f, 0.5f, 0.0f, 1.0f}, {0, 0, 1});
        device->SetRenderState(D3DRS_AMBIENT, 0x00000040);
        DrawDisk(device);
      },
      kShape, 100));
  scenes.push_back(Case(
      "UnlitDisk",
      [](TestDevice& device) {
        WhiteMaterial(device);
        DirectionalLight(device, 0, {1, 0, 0, 1}, {0, 0, 1});
        // The vertices carry no colour of their own, so without lighting the disk is white. The
        // red light must leave no trace.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        DrawDisk(device);
      },
      kShape, 100));
  scenes.push_back(Case(
      "LightBehindLeavesTheAmbientParts",
      [](TestDevice& device) {
        WhiteMaterial(device);
        // The light comes from behind, so its diffuse part adds nothing. Its ambient part and the
        // ambient state remain: red is about 0.1 + 80/255 = 0.41, green 0.51, and blue stays 0.
        DirectionalLight(device, 0, {1, 1, 1, 1}, {0, 0, -1}, {0.1f, 0.2f, 0.0f, 0});
        device->SetRenderState(D3DRS_AMBIENT, 0x00505000);
        DrawDisk(device);
      },
      kShape, 100));
  scenes.push_back(Case(
      "EightLightsAndEmission",
      [](TestDevice& device) {
        D3DMATERIAL8 material{};
        material.Diffuse = {0.5f, 0.8f, 1.0f, 1};
        material.Ambient = {0.2f, 0.2f, 0.2f, 1};
        material.Emissive = {0.05f, 0.0f, 0.1f, 0};
        device->SetMaterial(&material);
        for (DWORD i = 0; i < 8; ++i) {
          const float a = static_cast<float>(i) * 0.7f;
          // The indices 0, 3 … 21 leave gaps and go past 7, while OpenGL promises only eight
          // lights, so an index cannot serve directly as an OpenGL light number. The directions
          // are about 1.12 long, so they also need normalising.
          DirectionalLight(device, i * 3, {0.1f * static_cast<float>(i % 3), 0.08f, 0.05f, 1},
                           {std::sin(a) * 0.5f, std::cos(a) * 0.5f, 1.0f});
        }
        device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
        DrawDisk(device);
      },
      kShape, 100));
  // Leaving the text's pixel space, every transform goes to OpenGL again, also those that did
  // not change; then a new view and a new light colour, the lights given under that view.
  scenes.push_back(Case(
      "LitDiskAgainAfterTextUnderANewViewAndLight",
      [](TestDevice& device) {
        WhiteMaterial(device);
        DirectionalLight(device, 0, {1.0f, 0.5f, 0.0f, 1.0f}, {0, 0, 1});
        DrawDisk(device);
        DrawText(device, 0x8FFF);
        // Undoes what DrawText left behind: the glyph texture, the blending and the alpha test
        // would otherwise change the next disk.
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Draws without setting the world matrix again. The disk lands in the right place only if
        // the matrix given before the text still holds afterwards.
        DrawUnitDisk(device);
        D3DMATRIX view = Identity();
        view.m[3][0] = 0.3f;
        device->SetTransform(D3DTS_VIEW, &view);
        DirectionalLight(device, 0, {0.0f, 0.4f, 1.0f, 1.0f}, {0, 0, 1});
        DrawDisk(device);
      },
      kShape, 150));
  // Runs from the smallest possible fan, a single triangle, up to one of 160 vertices, each at 64
  // × 48.
  for (int n : {3, 4, 17, 160}) {
    scenes.push_back(
        Sized(Case(
                  "ProgramFanOf" + std::to_string(n),
                  [n](TestDevice& device) { ProgramScene(device, n, 3.0f, 0.3f); }, kProgram, 200),
              64, 48));
  }
  struct Cull {
    const char* name;
    DWORD mode;
    bool reversed;
  };
  // The fan runs clockwise on the screen, as the program's does.
  for (Cull cull : {Cull{"CullCcwKeepsClockwise", D3DCULL_CCW, false},
                    Cull{"CullCcwRemovesCounterClockwise", D3DCULL_CCW, true},
                    Cull{"CullCwRemovesClockwise", D3DCULL_CW, false},
                    Cull{"CullCwKeepsCounterClockwise", D3DCULL_CW, true},
                    Cull{"CullNoneKeepsBoth", D3DCULL_NONE, true}}) {
    // CCW with the normal winding gives true != false, so the disk is drawn; CCW reversed gives
    // true != true, so it is culled; for CW it is the other way round. A culled disk asks for no
    // drawn pixels, but both frames must still agree.
    const bool drawn = (cull.mode == D3DCULL_CCW) != cull.reversed || cull.mode == D3DCULL_NONE;
    scenes.push_back(Case(
        cull.name,
        [cull](TestDevice& device) {
          // Unlit, the disk is white whichever way it is wound, so only culling decides what
          // shows.
          device->SetRenderState(D3DRS_LIGHTING, FALSE);
          device->SetRenderState(D3DRS_CULLMODE, cull.mode);
          DrawDisk(device, cull.reversed);
        },
        kShape, drawn ? 100 : 0));
  }
  scenes.push_back(Case(
      "TextCoveredTexelsPassTheAlphaTest", [](TestDevice& device) { DrawText(device, 0xFFFF); },
      {0, 0}, 24));
  // Alpha 8/15 is 136 of 255, so yellow over the blue background gives about (136, 136, 119).
  scenes.push_back(Case(
      "TextPartialCoverageBlends", [](TestDevice& device) { DrawText(device, 0x8FFF); }, {2, 0},
      24));
  scenes.push_back(Case(
      "TextFaintCoverageFailsTheAlphaTest",
      [](TestDevice& device) {
        // Alpha 17 passes the reference value 8 of the text states, so these 24 pixels are drawn
        // faintly.
        DrawText(device, 0x1FFF);
        // The other text states and the glyph texture are still in force, so raising the reference
        // to 18 is enough to make every texel of the next quad fail.
        device->SetRenderState(D3DRS_ALPHAREF, 0x12);  // 1/15 is 17/255: below
        DrawScreenQuad(device, 16, 12, 4, 0xFFFFFFFF);
      },
      {2, 0}, 24));
  scenes.push_back(Case(
      "TheCallersStatesComeBackAfterTheText",
      [](TestDevice& device) {
        auto glyphs = GlyphTexture(device, 0xFFFF);
        const DWORD caller = RecordTextStates(device, glyphs.Get());
        const DWORD text = RecordTextStates(device, glyphs.Get());
        // Both blocks list the same states. Capturing overwrites the values in the first with
        // those the device holds now, so it has to happen before the text block is applied.
        device->CaptureStateBlock(caller);
        device->ApplyStateBlock(text);
        DrawScreenQuad(device, 4, 4, 8, kYellow);
        device->ApplyStateBlock(caller);
        // Blending would hide the disk: its material has alpha 0.
        WhiteMaterial(device, 0.0f);
        // No light is on, so the disk gets its white from the ambient state alone.
        device->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
        DrawDisk(device);
      },
      kShape, 100));
  scenes.push_back(Sized(
      Case(
          "StageOpsSelectAddAndFactor",
          [](TestDevice& device) {
            auto texture = MakeTexture(
                device.device.Get(), 8, 1, D3DFMT_X8R8G8B8,
                [](UINT level, UINT x, UINT y) { return Checker(D3DFMT_X8R8G8B8, level, x, y); });
            device->SetTexture(0, texture.Get());
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80402010);
            // One row for each quad: texel alone, vertex colour alone, texel plus factor, doubled
            // product, factor times vertex colour, and stage off. The fifth gives about (24, 16,
            // 10) from 0x402010 and 0x6080A0; the last lets the vertex colour through.
            const DWORD ops[][3] = {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                                    {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                                    {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR},
                                    {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
                                    {D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE},
                                    {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE}};
            float x = 1;
            for (const auto& op : ops) {
              device->SetTextureStageState(0, D3DTSS_COLOROP, op[0]);
              device->SetTextureStageState(0, D3DTSS_COLORARG1, op[1]);
              device->SetTextureStageState(0, D3DTSS_COLORARG2, op[2]);
              DrawScreenQuad(device, x, 6, 8, 0xFF6080A0);
              // Quads 8 pixels wide every 10 pixels start at 1 and end at 58, so all six fit the
              // width of 64 without touching, 64 pixels each.
              x += 10;
            }
          },
          {2, 0}, 6 * 64),
      64, 24));
  // Filters: magnified 8 × 8 texels to 32 × 32 pixels, minified to a quarter (level 2 of the
  // chain exactly) and to 2^-1.5 (halfway between levels 1 and 2).
  struct Filter {
    const char* name;
    UINT size;
    UINT levels;
    float pixels;
    DWORD min, mag, mip;
  };
  // Zero levels asks for the full chain. The case without mips has that chain too, but must keep
  // to level 0 although it shrinks the texture to a quarter.
  const Filter filters[] = {
      {"MagnifiedPoint", 8, 1, 32, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
      {"MagnifiedLinear", 8, 1, 32, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_NONE},
      {"MinifiedPointNoMips", 64, 0, 16, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
      {"MinifiedPointMipPoint", 64, 0, 16, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
      {"MinifiedLinearMipPoint", 64, 0, 16, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT},
      {"MinifiedLinearMipLinear", 32, 0, 11.3137f, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
  };
  // Each format runs through all the filters. Format and filter together make the scene's name,
  // which keeps the names distinct.
  const std::pair<const char*, D3DFORMAT> formats[] = {
      {"A4R4G4B4", D3DFMT_A4R4G4B4}, {"X8R8G8B8", D3DFMT_X8R8G8B8}, {"R5G6B5", D3DFMT_R5G6B5}};
  for (const auto& [formatName, format] : formats) {
    for (const Filter& f : filters) {
      scenes.push_back(
          Sized(Case(std::string("Texture") + formatName + f.name,
                     FilteredQuad(format, f.size, f.levels, f.pixels, f.min, f.mag, f.mip),
                     kFiltered, 100),
                48, 48));
    }
  }
  scenes.push_back(Sized(
      Case(
          "NearPlaneClipsWhatIsBehindTheCamera",
          [](TestDevice& device) {
            device->SetRenderState(D3DRS_LIGHTING, FALSE);
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            // With a right angle of view, what is seen at depth z reaches from -z to z. The floor
            // at y = -1 therefore enters the picture at its lower edge, just at the near plane.
            const D3DMATRIX projection = PerspectiveFov(kPi / 2, 1.0f, 1.0f, 100.0f);
            device->SetTransform(D3DTS_PROJECTION, &projection);
            // A smooth texture: what is compared is where the clipped triangles lie and how
            // their texture runs, not texel edges.
            auto texture =
                MakeTexture(device.device.Get(), 16, 1, D3DFMT_X8R8G8B8, [](UINT, UINT x, UINT y) {
                  // Red rises with x and green with y in steps of 16, with blue constant: texel
                  // (15, 0) is 0xFFF00080.
                  return 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | 0x80;
                });
            device->SetTexture(0, texture.Get());
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            // Across the floor u runs up to 4. Mirrored, the red ramp turns back at each whole
            // number instead of jumping from 240 to 0.
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
            // A floor from behind the camera to far in front of it, and a wall that ends
            // between the camera and the near plane.
            std::vector<FanVertex> vertices = {
                {-3, -1, -2, 0, 0, -1, 0, 0}, {3, -1, -2, 0, 0, -1, 4, 0},
                {0, -1, 12, 0, 0, -1, 2, 6},  {-1, -0.5f, 0.5f, 0, 0, -1, 0, 0},
                {1, 0.8f, 4, 0, 0, -1, 1, 3}, {-1, 0.8f, 4, 0, 0, -1, 0, 3}};
            // The near plane cuts two corners off the floor and leaves a triangle; it cuts one
            // corner off the wall and leaves four corners. The new corners need texture
            // coordinates interpolated along the cut edges.
            auto buffer = device.VertexBuffer(vertices, kFanFvf);
            device->SetVertexShader(kFanFvf);
            device->SetStreamSource(0, buffer.Get(), sizeof(FanVertex));
            EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
          },
          {2, 4}, 300),
      48, 48));
  // A 16-bit target keeps 5 bits of red and blue: the two may round to neighbouring steps.
  scenes.push_back(SixteenBit(Case(
      "SixteenBitTargetLitDisk",
      [](TestDevice& device) {
        WhiteMaterial(device);
        DirectionalLight(device, 0, {1.0f, 0.5f, 0.0f, 1.0f}, {0, 0, 1});
        device->SetRenderState(D3DRS_AMBIENT, 0x00000040);
        DrawDisk(device);
        // The text blends with what the 16-bit target already holds, so rounding enters twice. One
        // step of 5 bits is 8 or 9 of 255, which the tolerance of 9 just covers.
        DrawText(device, 0x8FFF);
      },
      {9, 4}, 100)));
  return scenes;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GlSceneTest, testing::ValuesIn(Scenes()),
                         [](const testing::TestParamInfo<SceneCase>& testInfo) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must occur once, so scene names have to keep to that.
                           return testInfo.param.name;
                         });

// After a reset to another size both devices draw the same scene into the new size.
TEST(GlSceneReset, DrawsTheSameAtTheNewSize) {
  ARDENTIS_REQUIRE_GL();
  // Filled in the order of the loop: index 0 is the software frame, index 1 the OpenGL one.
  std::vector<Frame> frames;
  for (AdapterKind kind : {AdapterKind::Software, AdapterKind::Gl}) {
    TestDevice device(kind, 32, 24);
    ASSERT_EQ(device.result, D3D_OK);
    // Draws at the old size first, so that the reset meets a device that has already been used.
    Render(device, [](TestDevice& d) { DrawDisk(d); });
    D3DPRESENT_PARAMETERS parameters = harness::WindowedParameters(device.window, 40, 20);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    frames.push_back(Render(device, [](TestDevice& d) {
      // A reset puts the render states back to their defaults, so the state is set inside the
      // scene, after the reset.
      d->SetRenderState(D3DRS_LIGHTING, FALSE);
      DrawDisk(d);
    }));
  }
  EXPECT_EQ(frames[1].width, 40);
  EXPECT_EQ(frames[1].height, 20);
  EXPECT_TRUE(FramesAgree(frames[0], frames[1], kShape, kBlue));
}

}  // namespace
