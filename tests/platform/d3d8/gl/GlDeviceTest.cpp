// The OpenGL adapters and the OpenGL device's own operations: what the adapter tells the
// enumeration, the REF type, the missing vertex-cache query, the checks of indexed draws, the
// counted vertices, buffers and textures changed between draws, Reset, fault injection,
// resources that outlive their device, and two devices drawing in turn.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/gl/EglContext.h"
#include "platform/d3d8/gl/GlDevice.h"
#include "platform/d3d8/gl/GlIdentity.h"
#include "platform/d3d8/gl/GlTestSupport.h"
#include "platform/win/Clock.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::gltest;

namespace {

// Checks the OpenGL adapters and device through the Direct3D 8 interfaces, by return codes,
// statistics and the pixels that reach the window's sink. Adapter tests stop at an IDirect3D8,
// while most device tests share a fixture that makes a fresh 32 by 24 device. Drawing follows one
// path: bind buffers and a vertex format, begin the scene, draw, then present and look up pixels
// in the frame. Expected values come from the driver strings of FindGlDisplays or are worked out
// from the geometry, so the tests hold across drivers.
constexpr D3DCOLOR kBlue = 0x000000FF;

// Gives each test an IDirect3D8 configured with the OpenGL kind of adapter alone, so that adapter
// i can be compared with entry i of FindGlDisplays.
class GlAdapterTest : public testing::Test {
 protected:
  void SetUp() override {
    ARDENTIS_REQUIRE_GL();
    direct3d = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(OnlyAdapter(AdapterKind::Gl)));
  }

  ComPtr<IDirect3D8> direct3d;
};

TEST_F(GlAdapterTest, OneAdapterPerRendererNamedByItsDriver) {
  const auto& displays = gl::FindGlDisplays();
  // The counts must match before the loop, because the adapter index is used directly as an index
  // into displays.
  ASSERT_EQ(direct3d->GetAdapterCount(), displays.size());
  for (UINT i = 0; i < direct3d->GetAdapterCount(); ++i) {
    D3DADAPTER_IDENTIFIER8 identifier{};
    ASSERT_EQ(direct3d->GetAdapterIdentifier(i, 0, &identifier), D3D_OK);
    const gl::GlDriverInfo& info = displays[i].info;
    EXPECT_EQ(std::string(identifier.Description), info.renderer);
    EXPECT_NE(std::string(identifier.Driver), "");
    gl::DriverVersionNumbers numbers;
    // The expected version is parsed and packed here from the driver's own string, so no driver's
    // number is written into the test. The raw string is streamed to show which text did not
    // parse.
    EXPECT_TRUE(gl::ParseDriverVersion(info.version, numbers)) << info.version;
    EXPECT_EQ(identifier.DriverVersion.QuadPart, gl::PackDriverVersion(numbers).QuadPart);
    // Compares each pair of renderers once: for i = 2 it looks at 0 and 1, for i = 0 at nothing.
    for (UINT j = 0; j < i; ++j) {
      EXPECT_NE(displays[j].info.renderer, info.renderer) << "a renderer is offered once";
    }
  }
}

TEST_F(GlAdapterTest, HalHasHardwareTransformAndRendersWindowedRefIsTheSoftwareDevice) {
  D3DCAPS8 hal{}, ref{};
  ASSERT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &hal), D3D_OK);
  ASSERT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &ref), D3D_OK);
  EXPECT_NE(hal.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
  EXPECT_NE(hal.Caps2 & D3DCAPS2_CANRENDERWINDOWED, 0u);
  EXPECT_EQ(hal.DeviceType, D3DDEVTYPE_HAL);
  EXPECT_GE(hal.MaxTextureWidth, 256u) << "the overlay font needs 256 texels";
  EXPECT_EQ(hal.MaxActiveLights, 8u);
  EXPECT_EQ(ref.DeviceType, D3DDEVTYPE_REF);
  // The mode list is the shared standard one, not one asked of the OpenGL driver.
  EXPECT_EQ(direct3d->GetAdapterModeCount(0), StandardModes().size());
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(direct3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  // The same format is passed for display and back buffer. The 32-bit one is accepted and A4R4G4B4
  // refused, which matches the refusal by Reset further down.
  EXPECT_EQ(direct3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
            D3D_OK);
  EXPECT_EQ(direct3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4, FALSE),
            D3DERR_NOTAVAILABLE);

  // The REF device answers the vertex-cache query as the software device does.
  TestDevice device(AdapterKind::Gl, 16, 16, D3DFMT_X8R8G8B8, D3DDEVTYPE_REF);
  ASSERT_EQ(device.result, D3D_OK);
  D3DDEVINFO_VCACHE info{};
  ASSERT_EQ(device->GetInfo(D3DDEVINFOID_VCACHE, &info, sizeof info), D3D_OK);
  EXPECT_EQ(info.Pattern, D3DVCACHE_PATTERN);
}

// With the software device switched off in the configuration, REF disappears from the OpenGL
// adapter while HAL stays, so the two types do not depend on each other.
TEST(GlAdapterWithoutSoftware, HasNoRefType) {
  ARDENTIS_REQUIRE_GL();
  RuntimeConfig config = OnlyAdapter(AdapterKind::Gl);
  config.softwareAvailable = false;
  auto direct3d = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(config));
  D3DCAPS8 caps{};
  EXPECT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
}

// Holds the device under test and the fan's buffers. Members are destroyed in reverse order, so
// the buffers go before the device unless a test drops them itself.
class GlDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    ARDENTIS_REQUIRE_GL();
    device = std::make_unique<TestDevice>(AdapterKind::Gl, 32, 24);
    // A fatal failure in SetUp keeps the test body from running, so tests may use d() without
    // checking it.
    ASSERT_EQ(device->result, D3D_OK);
  }

  // Lends the device's pointer without handing over a reference. It is null once a test has
  // cleared device->device.
  IDirect3DDevice8* d() { return device->device.Get(); }

  // A small fan bound for indexed drawing, inside a scene, unlit so that it shows white.
  void BindFan(int vertexCount, int indexCount) {
    // The buffers are kept in members so that tests can bind them again, lock them or count their
    // references after this returns. With 8 vertices and 21 indices the fan is 7 triangles of 3
    // indices.
    fanVertices = device->VertexBuffer(harness::FlatFanVertices(vertexCount), kFanFvf);
    fanIndices = device->IndexBuffer(harness::FanIndices(vertexCount, indexCount));
    d()->SetVertexShader(kFanFvf);
    d()->SetStreamSource(0, fanVertices.Get(), sizeof(FanVertex));
    d()->SetIndices(fanIndices.Get(), 0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The scene is left open: the caller closes it with Present(), or lets Reset end it. A failure
    // here returns from this helper only, not from the calling test.
    ASSERT_EQ(d()->BeginScene(), D3D_OK);
  }

  // Closes the open scene, presents, and returns the frame that arrived at the sink. It uses
  // EXPECT because fatal assertions need a function that returns void.
  Frame Present() {
    EXPECT_EQ(d()->EndScene(), D3D_OK);
    EXPECT_EQ(d()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return Shown(device->sink);
  }

  std::unique_ptr<TestDevice> device;
  ComPtr<IDirect3DVertexBuffer8> fanVertices;
  ComPtr<IDirect3DIndexBuffer8> fanIndices;
};

// OpenGL has no query of the vertex cache: the program shows "Error, no info".
TEST_F(GlDeviceTest, TheVertexCacheQueryIsNotAvailableAndLeavesTheRecord) {
  D3DDEVINFO_VCACHE info;
  // A known fill makes a write visible: a 32-bit field nobody touched still reads 0xABABABAB.
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(d()->GetInfo(D3DDEVINFOID_VCACHE, &info, sizeof info), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(info.Pattern, 0xABABABABu);
  // A wrong size or a null record is an invalid call even though the query itself is unavailable,
  // so the arguments are checked before availability is answered.
  EXPECT_EQ(d()->GetInfo(D3DDEVINFOID_VCACHE, &info, 8), D3DERR_INVALIDCALL);
  EXPECT_EQ(d()->GetInfo(D3DDEVINFOID_VCACHE, nullptr, sizeof info), D3DERR_INVALIDCALL);
  EXPECT_EQ(d()->GetInfo(1, &info, sizeof info), D3DERR_NOTAVAILABLE);
}

// The JSON document names the driver by the strings it gives, not by the identifier's.
TEST_F(GlDeviceTest, NamesItsDriverByTheStringsTheDriverGives) {
  DriverStrings strings;
  ASSERT_TRUE(GetDriverStrings(d(), &strings));
  const gl::GlDriverInfo& info = gl::FindGlDisplays()[0].info;
  EXPECT_EQ(strings.vendor, info.vendor);
  EXPECT_EQ(strings.renderer, info.renderer);
  EXPECT_NE(strings.renderer, "");
  EXPECT_FALSE(GetDriverStrings(d(), nullptr));
}

TEST_F(GlDeviceTest, CountsTheVerticesItsDrawsShaded) {
  // Without pipeline statistics the device refuses to count, as the next test shows, so the
  // numbers below could not be reached.
  if (!gl::FindGlDisplays()[0].info.pipelineStatistics) {
    GTEST_SKIP() << "the driver offers no pipeline statistics";
  }
  EXPECT_TRUE(GetDeviceControl(d())->CountsShadedVertices());
  BindFan(8, 21);
  // Counting is off until asked for: the timed draws run under no query.
  ASSERT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
  EXPECT_EQ(device->Statistics().VerticesProcessed, 0u);
  EXPECT_EQ(device->Statistics().CacheHits, 0u);
  EXPECT_EQ(device->Statistics().DrawCalls, 1u);

  // Counting is switched on before the reset, and the reset clears the earlier draw. That is why
  // one draw call is expected below, not two.
  ASSERT_TRUE(SetShadedCounting(d(), true));
  ASSERT_TRUE(ResetDeviceStatistics(d()));
  ASSERT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
  DeviceStatistics statistics = device->Statistics();
  EXPECT_EQ(statistics.DrawCalls, 1u);
  EXPECT_EQ(statistics.TrianglesSetUp, 7u);
  // How many vertices are reused depends on the driver, so only bounds and the sum are fixed. The
  // 7 triangles have 21 indices: if 10 vertices were shaded, the other 11 would be cache hits.
  EXPECT_GE(statistics.VerticesProcessed, 8u) << "every vertex is shaded at least once";
  EXPECT_LE(statistics.VerticesProcessed, 21u) << "at most once per index";
  EXPECT_EQ(statistics.VerticesProcessed + statistics.CacheHits, 21u);

  // Counting goes on across draws and readings, until the counters are reset.
  ASSERT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
  const DeviceStatistics twice = device->Statistics();
  // The same draw is expected to shade the same number again, so 10 would become 20. Reading the
  // statistics in between must not clear them.
  EXPECT_EQ(twice.VerticesProcessed, 2 * statistics.VerticesProcessed);
  ASSERT_TRUE(ResetDeviceStatistics(d()));
  EXPECT_EQ(device->Statistics().VerticesProcessed, 0u);

  // Unindexed triangles shade every vertex.
  std::vector<ScreenVertex> quad = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 8, 0.5f, 1, 0xFFFFFFFF, 1, 1},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0}};
  auto buffer = device->VertexBuffer(quad, kScreenFvf);
  d()->SetVertexShader(kScreenFvf);
  d()->SetStreamSource(0, buffer.Get(), sizeof(ScreenVertex));
  ASSERT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  Present();
  statistics = device->Statistics();
  EXPECT_EQ(statistics.VerticesProcessed, 6u);
  EXPECT_EQ(statistics.CacheHits, 0u);
  EXPECT_EQ(statistics.Presents, 1u);

  // Off again, what was counted stays and nothing more is.
  ASSERT_TRUE(SetShadedCounting(d(), false));
  // Only the format and stream are set back to the fan, as the index buffer from BindFan is still
  // bound. Were this draw counted, the total would rise from 6 to between 14 and 27.
  d()->SetVertexShader(kFanFvf);
  d()->SetStreamSource(0, fanVertices.Get(), sizeof(FanVertex));
  ASSERT_EQ(d()->BeginScene(), D3D_OK);
  ASSERT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
  Present();
  EXPECT_EQ(device->Statistics().VerticesProcessed, 6u);
}

// A driver without pipeline statistics: the device says it cannot count, and cannot be asked to.
TEST(GlDeviceWithoutPipelineStatistics, DoesNotCount) {
  ARDENTIS_REQUIRE_GL();
  HWND window = CreateWindowObject(16, 16);
  gl::GlDeviceSetup setup;
  setup.display = gl::FindGlDisplays()[0];
  // Clears the flag in this setup's own copy, so the case can be tested on a driver that does have
  // the statistics. It must come before the next line, which derives the caps from the same info.
  setup.display.info.pipelineStatistics = false;
  setup.caps = gl::GlDeviceCaps(setup.display.info, 0);
  setup.focusWindow = window;
  setup.desktopMode = StandardDesktopMode();
  setup.modes = StandardModes();
  D3DPRESENT_PARAMETERS parameters = harness::WindowedParameters(window, 0, 0, D3DFMT_X8R8G8B8);
  ComPtr<IDirect3DDevice8> device;
  ASSERT_EQ(gl::CreateGlDevice(setup, parameters, device.ReleaseAndGetAddressOf()), D3D_OK);
  EXPECT_FALSE(GetDeviceControl(device.Get())->CountsShadedVertices());
  EXPECT_FALSE(SetShadedCounting(device.Get(), true));
  // The device is released before the window it was created for is destroyed.
  device = nullptr;
  DestroyWindowObject(window);
}

// A buffer or texture changed after a draw is drawn with its new contents.
TEST_F(GlDeviceTest, ChangedBuffersAndTexturesAreDrawnAnew) {
  // Covers pixels 0 to 7 on both axes. Both triangles wind the same way, so culling treats them
  // alike.
  std::vector<ScreenVertex> quad = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 8, 0.5f, 1, 0xFFFFFFFF, 1, 1},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0}};
  auto buffer = device->VertexBuffer(quad, kScreenFvf);
  std::uint32_t colour = 0x00FF0000;
  auto texture =
      MakeTexture(d(), 4, 1, D3DFMT_X8R8G8B8, [&colour](UINT, UINT, UINT) { return colour; });
  d()->SetTexture(0, texture.Get());
  d()->SetVertexShader(kScreenFvf);
  d()->SetStreamSource(0, buffer.Get(), sizeof(ScreenVertex));
  d()->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  ASSERT_EQ(d()->BeginScene(), D3D_OK);
  ASSERT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  Frame frame = Present();
  // Pixel (4, 4) lies inside the square and shows white vertices times the red texture. Pixel (20,
  // 12) lies outside and keeps the clear colour.
  EXPECT_EQ(frame.At(4, 4), 0xFF0000u);
  EXPECT_EQ(frame.At(20, 12), kBlue);

  // The square now spans x 16 to 24 and y 8 to 16, so the two sampled pixels swap roles: (20, 12)
  // is covered and (4, 4) is bare.
  for (ScreenVertex& v : quad) {
    v.x += 16;
    v.y += 8;
  }
  // Writes into the buffer that is still bound. Nothing is bound again before the second draw, so
  // the device itself has to notice the new contents, and likewise for the texture.
  TestDevice::Fill(buffer.Get(), quad.data(), static_cast<UINT>(quad.size() * sizeof quad[0]));
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y) {
    // Pitch is the distance between rows in bytes and may exceed the 16 bytes of four texels, so
    // the step is taken on a byte pointer.
    auto* row =
        reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
    std::fill(row, row + 4, 0x0000FF00u);
  }
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  d()->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  ASSERT_EQ(d()->BeginScene(), D3D_OK);
  ASSERT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  frame = Present();
  EXPECT_EQ(frame.At(4, 4), kBlue);
  EXPECT_EQ(frame.At(20, 12), 0x00FF00u);
}

TEST_F(GlDeviceTest, ResetGivesABackBufferOfTheNewSizeAndADefaultState) {
  // Leaves a scene open and buffers bound on purpose, so that Reset has something to end and to
  // let go of.
  BindFan(8, 21);
  ASSERT_EQ(d()->BeginStateBlock(), D3D_OK);
  ASSERT_EQ(d()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  DWORD token = 0;
  ASSERT_EQ(d()->EndStateBlock(&token), D3D_OK);

  D3DPRESENT_PARAMETERS parameters = harness::WindowedParameters(device->window, 48, 16);
  ASSERT_EQ(d()->Reset(&parameters), D3D_OK);
  ComPtr<IDirect3DSurface8> surface;
  ASSERT_EQ(d()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf()),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 48u);
  EXPECT_EQ(desc.Height, 16u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);

  EXPECT_EQ(d()->ApplyStateBlock(token), D3DERR_INVALIDCALL) << "state blocks are gone";
  EXPECT_EQ(d()->EndScene(), D3DERR_INVALIDCALL) << "the scene ended";
  // A new scene is begun first, so that the refused draw can be put down to the missing bindings
  // and not to a missing scene.
  ASSERT_EQ(d()->BeginScene(), D3D_OK);
  EXPECT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3DERR_INVALIDCALL)
      << "nothing is bound";
  // AddRef returns the new count: the fixture's reference plus this one makes 2. A binding still
  // held by the device would make it 3. The Release below restores the count.
  EXPECT_EQ(fanVertices->AddRef(), 2u) << "the device let go of the buffer";
  fanVertices->Release();

  d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00102030, 1.0f, 0);
  const Frame frame = Present();
  EXPECT_EQ(frame.width, 48);
  EXPECT_EQ(frame.height, 16);
  // The last pixel of 48 by 16 lies beyond the old width of 32, so it shows that the whole new
  // buffer was cleared and presented.
  EXPECT_EQ(frame.At(47, 15), 0x102030u);

  parameters.BackBufferFormat = D3DFMT_A4R4G4B4;
  EXPECT_EQ(d()->Reset(&parameters), D3DERR_INVALIDCALL);
  EXPECT_EQ(d()->Reset(nullptr), D3DERR_INVALIDCALL);
}

// Resources keep the context they were made in: they can go after their device.
TEST_F(GlDeviceTest, ResourcesOutliveTheirDevice) {
  BindFan(8, 21);
  auto texture = MakeTexture(d(), 8, 0, D3DFMT_R5G6B5, [](UINT, UINT, UINT) { return 0xF800u; });
  d()->SetTexture(0, texture.Get());
  // Draws with the resources first, so that they have been in use by the device before it goes
  // away.
  ASSERT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
  Present();
  // From here d() is null, so only the resources themselves may be called.
  device->device = nullptr;
  device->direct3d = nullptr;
  BYTE* data = nullptr;
  ASSERT_EQ(fanVertices->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_EQ(fanVertices->Unlock(), D3D_OK);
  texture = nullptr;
  fanVertices = nullptr;
  fanIndices = nullptr;
}

// A white square over pixels 0 … 7 of both axes.
void DrawWhiteSquare(TestDevice& device) {
  std::vector<ScreenVertex> quad = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 8, 0.5f, 1, 0xFFFFFFFF, 1, 1},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0}};
  auto buffer = device.VertexBuffer(quad, kScreenFvf);
  device->SetVertexShader(kScreenFvf);
  device->SetStreamSource(0, buffer.Get(), sizeof(ScreenVertex));
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
}

// Each device has a context of its own; drawing in turn switches between them.
TEST_F(GlDeviceTest, TwoDevicesDrawInTurn) {
  TestDevice other(AdapterKind::Gl, 20, 10);
  ASSERT_EQ(other.result, D3D_OK);
  for (int round = 0; round < 3; ++round) {
    // The clear colours grow each round, red 0x10, 0x20, 0x30 here and blue likewise for the other
    // device. A clear that reached the wrong context, or a stale frame, would show as a wrong
    // value.
    const D3DCOLOR mine = 0x00100000u * static_cast<D3DCOLOR>(round + 1);
    const D3DCOLOR theirs = 0x00000010u * static_cast<D3DCOLOR>(round + 1);
    const Frame a = Render(
        *device, [](TestDevice&) {}, mine);
    const Frame b = Render(
        other, [](TestDevice& o) { DrawWhiteSquare(o); }, theirs);
    // The far corner of each target is sampled. In the smaller one, (19, 9) lies outside the
    // square and (2, 2) inside it.
    EXPECT_EQ(a.At(31, 23), mine);
    EXPECT_EQ(b.At(19, 9), theirs);
    EXPECT_EQ(b.At(2, 2), 0xFFFFFFu);
  }
}

TEST_F(GlDeviceTest, ResourcesOfAnotherDeviceAreRefused) {
  TestDevice other(AdapterKind::Gl, 8, 8);
  ASSERT_EQ(other.result, D3D_OK);
  auto texture =
      MakeTexture(other.device.Get(), 4, 1, D3DFMT_X8R8G8B8, [](UINT, UINT, UINT) { return 0u; });
  auto vertices = other.VertexBuffer(harness::FlatFanVertices(4), kFanFvf);
  auto indices = other.IndexBuffer(harness::FanIndices(4, 9));
  EXPECT_EQ(d()->SetTexture(0, texture.Get()), D3DERR_INVALIDCALL);
  EXPECT_EQ(d()->SetStreamSource(0, vertices.Get(), sizeof(FanVertex)), D3DERR_INVALIDCALL);
  EXPECT_EQ(d()->SetIndices(indices.Get(), 0), D3DERR_INVALIDCALL);
  TestDevice software(AdapterKind::Software, 8, 8);
  auto foreign = MakeTexture(software.device.Get(), 4, 1, D3DFMT_X8R8G8B8,
                             [](UINT, UINT, UINT) { return 0u; });
  EXPECT_EQ(d()->SetTexture(0, foreign.Get()), D3DERR_INVALIDCALL);
  // The counterpart to the refusals: the same texture is accepted by the device that made it, so
  // it was refused for its owner and not for its contents.
  EXPECT_EQ(other->SetTexture(0, texture.Get()), D3D_OK);
}

TEST_F(GlDeviceTest, ReadBackBufferGivesTheTargetsPixels) {
  d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00445566, 1.0f, 0);
  std::vector<std::uint32_t> pixels;
  UINT width = 0, height = 0;
  // Reads straight after the clear, with no scene and no Present, so the pixels come from the
  // render target and not from the sink.
  ASSERT_TRUE(ReadBackBuffer(d(), pixels, &width, &height));
  EXPECT_EQ(width, 32u);
  EXPECT_EQ(height, 24u);
  ASSERT_EQ(pixels.size(), 32u * 24u);
  // The top byte of an X8R8G8B8 pixel carries no colour, so it is masked off before comparing.
  EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x445566u);
}

// Under a virtual clock the device moves time on by the work it did, so that a frame loop on
// it always sees time pass.
TEST_F(GlDeviceTest, UnderAVirtualClockItsWorkMovesTimeOn) {
  ardentis::platform::FakeClock clock;
  ardentis::platform::InstallClock(&clock);
  BindFan(8, 21);
  ASSERT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
  // Time is read between the draw and the Present, so that each is shown to advance the clock by
  // itself.
  const std::uint64_t afterDraw = clock.Nanoseconds();
  Present();
  EXPECT_GT(afterDraw, 0u);
  EXPECT_GT(clock.Nanoseconds(), afterDraw);
  // The clock is a local object, so it is uninstalled before it goes out of scope; the fixture's
  // device is destroyed only afterwards.
  ardentis::platform::InstallClock(nullptr);
}

}  // namespace
