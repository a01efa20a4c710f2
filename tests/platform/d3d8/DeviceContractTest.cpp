// The contract of the device front end, run over both devices: every call either device
// refuses, it refuses with the same code and without doing any work, and an injected fault
// fails the next call of its kind, then the device recovers. The OpenGL cases skip where EGL
// finds no device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::harness;

namespace {

// The names go into the names of the parameterized tests, where googletest takes only letters,
// digits and underscores. A kind other than Gl reads as "Software", so a third kind would need its
// own word: two tests of one name in a suite stop the run.
const char* KindName(AdapterKind kind) {
  return kind == AdapterKind::Gl ? "Gl" : "Software";
}

const char* FormatName(D3DFORMAT format) {
  return format == D3DFMT_INDEX32 ? "Index32" : "Index16";
}

// The HAL device of an adapter of one kind on a 32 × 24 window.
class ContractDevice {
 protected:
  // Called from the fixtures' SetUp. Both the skip and the failed assertion return from here, and
  // googletest then leaves out the test body, so a body can count on a working device. The macros
  // return no value, so this method must stay void.
  void MakeDevice(AdapterKind kind) {
    if (kind == AdapterKind::Gl && !GlAvailable()) {
      GTEST_SKIP() << "EGL finds no OpenGL device here";
    }
    on = std::make_unique<DeviceOnWindow>(OnlyAdapter(kind), 32, 24, D3DFMT_X8R8G8B8,
                                          D3DDEVTYPE_HAL);
    ASSERT_EQ(on->result, D3D_OK);
  }

  IDirect3DDevice8* device() { return on->device.Get(); }

  // Binds vertices and indices (in an index buffer of the given format) for an unlit indexed
  // draw, inside a scene.
  void Bind(const std::vector<FanVertex>& vertices, const std::vector<std::uint16_t>& indices,
            D3DFORMAT format = D3DFMT_INDEX16) {
    fanVertices = on->VertexBuffer(vertices, kFanFvf);
    fanIndices = on->IndexBuffer(indices, format);
    // In Direct3D 8 a vertex format code passed here selects the fixed-function pipeline for
    // vertices of that layout. The stride below must therefore be the size of the struct that
    // kFanFvf describes.
    ASSERT_EQ(device()->SetVertexShader(kFanFvf), D3D_OK);
    ASSERT_EQ(device()->SetStreamSource(0, fanVertices.Get(), sizeof(FanVertex)), D3D_OK);
    ASSERT_EQ(device()->SetIndices(fanIndices.Get(), 0), D3D_OK);
    ASSERT_EQ(device()->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // The scene stays open on return so that the caller can draw at once. Direct3D refuses a
    // second BeginScene before EndScene, so a test calls Bind once per scene.
    ASSERT_EQ(device()->BeginScene(), D3D_OK);
  }

  // Must stand before the two buffers: members are destroyed in reverse order, so the buffers let
  // go of their references before the device goes.
  std::unique_ptr<DeviceOnWindow> on;
  ComPtr<IDirect3DVertexBuffer8> fanVertices;
  ComPtr<IDirect3DIndexBuffer8> fanIndices;
};

const auto kBothKinds = testing::Values(AdapterKind::Software, AdapterKind::Gl);
const auto kBothIndexFormats = testing::Values(D3DFMT_INDEX16, D3DFMT_INDEX32);

// ---- Indexed draws

struct IndexedDrawCase {
  const char* name;
  D3DPRIMITIVETYPE type;
  // With numVertices this gives the range of vertices the caller says it will use: 1 and 7 stand
  // for vertices 1 … 7. An index outside it makes the draw fail even when the vertex buffer has
  // that vertex.
  UINT minIndex;
  UINT numVertices;
  UINT startIndex;
  UINT primitiveCount;
  HRESULT result;
};

// Over a fan of 8 vertices (indices 0 … 7) with 21 indices (7 triangles), in 16-bit and in
// 32-bit indices.
class IndexedDrawCheckTest
    : public ContractDevice,
      public testing::TestWithParam<std::tuple<AdapterKind, D3DFORMAT, IndexedDrawCase>> {
 protected:
  void SetUp() override { MakeDevice(std::get<0>(GetParam())); }
};

TEST_P(IndexedDrawCheckTest, ChecksTheRangeAndTheBuffers) {
  const IndexedDrawCase& c = std::get<2>(GetParam());
  Bind(FlatFanVertices(8), FanIndices(8, 21), std::get<1>(GetParam()));
  EXPECT_EQ(device()->DrawIndexedPrimitive(c.type, c.minIndex, c.numVertices, c.startIndex,
                                           c.primitiveCount),
            c.result);
  const DeviceStatistics statistics = on->Statistics();
  EXPECT_EQ(statistics.DrawCalls, c.result == D3D_OK ? 1u : 0u);
  // A count of draw calls alone would miss a device that shades vertices first and finds the bad
  // argument later.
  if (c.result != D3D_OK) {
    EXPECT_EQ(statistics.VerticesProcessed, 0u) << "a refused call does no work";
    EXPECT_EQ(statistics.TrianglesSetUp, 0u);
  }
}

// The rows run over 21 indices. LastTriangle ends exactly at the end, 18 + 3 = 21; PastTheIndices
// wants 3 + 21 = 24. WiderRange passes because the declared range may go past the buffer as long
// as the indices used stay inside it. HugeCount needs 6442450941 indices, more than 32 bits hold,
// so a wrapped product must not pass the check. Strip would fit, with 5 + 2 = 7 indices, so its
// type alone is what is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, IndexedDrawCheckTest,
    testing::Combine(
        kBothKinds, kBothIndexFormats,
        testing::Values(
            IndexedDrawCase{"WholeRange", D3DPT_TRIANGLELIST, 0, 8, 0, 7, D3D_OK},
            IndexedDrawCase{"WiderRange", D3DPT_TRIANGLELIST, 0, 100, 0, 7, D3D_OK},
            IndexedDrawCase{"LastTriangle", D3DPT_TRIANGLELIST, 0, 8, 18, 1, D3D_OK},
            // The first triangle is (0, 1, 2): vertices 0 … 2 suffice.
            IndexedDrawCase{"JustEnough", D3DPT_TRIANGLELIST, 0, 3, 0, 1, D3D_OK},
            IndexedDrawCase{"IndexAboveRange", D3DPT_TRIANGLELIST, 0, 7, 0, 7, D3DERR_INVALIDCALL},
            IndexedDrawCase{"IndexBelowRange", D3DPT_TRIANGLELIST, 1, 7, 0, 7, D3DERR_INVALIDCALL},
            IndexedDrawCase{"EmptyRange", D3DPT_TRIANGLELIST, 0, 0, 0, 7, D3DERR_INVALIDCALL},
            IndexedDrawCase{"PastTheIndices", D3DPT_TRIANGLELIST, 0, 8, 3, 7, D3DERR_INVALIDCALL},
            IndexedDrawCase{"HugeCount", D3DPT_TRIANGLELIST, 0, 8, 0, 0x7FFFFFFF,
                            D3DERR_INVALIDCALL},
            IndexedDrawCase{"NoTriangles", D3DPT_TRIANGLELIST, 0, 8, 0, 0, D3DERR_INVALIDCALL},
            IndexedDrawCase{"Strip", D3DPT_TRIANGLESTRIP, 0, 8, 0, 5, D3DERR_INVALIDCALL})),
    [](const testing::TestParamInfo<std::tuple<AdapterKind, D3DFORMAT, IndexedDrawCase>>&
           testInfo) {
      return std::string(KindName(std::get<0>(testInfo.param))) +
             FormatName(std::get<1>(testInfo.param)) + std::get<2>(testInfo.param).name;
    });

class IndexFormatContractTest : public ContractDevice,
                                public testing::TestWithParam<std::tuple<AdapterKind, D3DFORMAT>> {
 protected:
  void SetUp() override { MakeDevice(std::get<0>(GetParam())); }
  D3DFORMAT Format() const { return std::get<1>(GetParam()); }
  // In bytes; also the byte offset of the second index in the buffer.
  UINT IndexSize() const { return Format() == D3DFMT_INDEX32 ? 4 : 2; }
};

TEST_P(IndexFormatContractTest, IndexedDrawsStayInsideTheVertexBufferAndARangeCheckSeesNewIndices) {
  // Indices reach vertex 7, but the buffer holds 6 vertices.
  Bind(FlatFanVertices(6), FanIndices(8, 21), Format());
  // The declared range 0 … 7 would allow index 7; it is the size of the buffer, 6 vertices, that
  // refuses it.
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 4), D3D_OK)
      << "triangles 0 … 3 use vertices 0 … 5";
  // A base vertex index moves every index.
  ASSERT_EQ(device()->SetIndices(fanIndices.Get(), 1), D3D_OK);
  // With base 1 the four triangles that reached vertex 5 now reach 6, one past the last vertex,
  // while three triangles reach 4 + 1 = 5 and still fit. The indices themselves are unchanged, so
  // a device that keeps the result of a check must take the base into account.
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 4), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 3), D3D_OK);
  // The same call again after the indices changed is checked against the new ones.
  BYTE* data = nullptr;
  // An offset and a size of 0 lock the whole buffer. The draw just above succeeded with the same
  // arguments, so a device that remembers checked ranges has to drop them when the buffer is
  // written to.
  ASSERT_EQ(fanIndices->Lock(0, 0, &data, 0), D3D_OK);
  // Writes one byte, the low one in little-endian order; the bytes above it are already 0 because
  // the index was 1. The offset is 2 or 4 by format. Index 9 is outside both the declared 0 … 7
  // and, with the base, the 6 vertices.
  data[IndexSize()] = 9;  // the first triangle's second index becomes 9
  ASSERT_EQ(fanIndices->Unlock(), D3D_OK);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 3), D3DERR_INVALIDCALL);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IndexFormatContractTest, testing::Combine(kBothKinds, kBothIndexFormats),
    [](const testing::TestParamInfo<std::tuple<AdapterKind, D3DFORMAT>>& testInfo) {
      return std::string(KindName(std::get<0>(testInfo.param))) +
             FormatName(std::get<1>(testInfo.param));
    });

// ---- Index buffers

struct IndexBufferCase {
  const char* name;
  // In bytes, and not necessarily a multiple of the index size: 19998 holds 9999 indices of 16
  // bits, or 4999 of 32 bits with two bytes left over, and both are accepted.
  UINT length;
  D3DFORMAT format;
  HRESULT result;
};

class IndexBufferCreationTest
    : public ContractDevice,
      public testing::TestWithParam<std::tuple<AdapterKind, IndexBufferCase>> {
 protected:
  void SetUp() override { MakeDevice(std::get<0>(GetParam())); }
};

TEST_P(IndexBufferCreationTest, TakesBothIndexSizesAndNothingElse) {
  const IndexBufferCase& c = std::get<1>(GetParam());
  D3DCAPS8 caps{};
  ASSERT_EQ(device()->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_GT(caps.MaxVertexIndex, 0xFFFFu) << "32-bit indices reach past 16 bits";
  // Starts as a made-up address, not null, so that the comparison below can tell whether a refused
  // call clears the pointer or just leaves it alone.
  IDirect3DIndexBuffer8* buffer = reinterpret_cast<IDirect3DIndexBuffer8*>(0x1);
  EXPECT_EQ(
      device()->CreateIndexBuffer(c.length, D3DUSAGE_WRITEONLY, c.format, D3DPOOL_DEFAULT, &buffer),
      c.result);
  EXPECT_EQ(buffer != nullptr, c.result == D3D_OK);
  if (buffer != nullptr) {
    EXPECT_EQ(buffer->Release(), 0u);
  }
}

// A buffer must hold at least one whole index: 2 bytes will do for 16-bit indices and not for
// 32-bit ones, which start at 4. Huge32 is a multiple of 4 and has a valid format, so nothing in
// the arguments is wrong; it fails for want of memory and has a code of its own.
INSTANTIATE_TEST_SUITE_P(
    Values, IndexBufferCreationTest,
    testing::Combine(
        kBothKinds,
        testing::Values(
            IndexBufferCase{"Index16", 19998, D3DFMT_INDEX16, D3D_OK},
            IndexBufferCase{"Index32", 19998, D3DFMT_INDEX32, D3D_OK},
            IndexBufferCase{"OneIndex16", 2, D3DFMT_INDEX16, D3D_OK},
            IndexBufferCase{"OneIndex32", 4, D3DFMT_INDEX32, D3D_OK},
            IndexBufferCase{"Empty", 0, D3DFMT_INDEX16, D3DERR_INVALIDCALL},
            IndexBufferCase{"LessThanA32BitIndex", 2, D3DFMT_INDEX32, D3DERR_INVALIDCALL},
            IndexBufferCase{"NoIndexFormat", 64, D3DFMT_UNKNOWN, D3DERR_INVALIDCALL},
            IndexBufferCase{"DepthFormat", 64, D3DFMT_D16, D3DERR_INVALIDCALL},
            IndexBufferCase{"PixelFormat", 64, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
            IndexBufferCase{"Huge32", 0xFFFFFFFCu, D3DFMT_INDEX32, D3DERR_OUTOFVIDEOMEMORY})),
    [](const testing::TestParamInfo<std::tuple<AdapterKind, IndexBufferCase>>& testInfo) {
      return std::string(KindName(std::get<0>(testInfo.param))) + std::get<1>(testInfo.param).name;
    });

class DeviceContractTest : public ContractDevice, public testing::TestWithParam<AdapterKind> {
 protected:
  void SetUp() override { MakeDevice(GetParam()); }
};

// 32-bit indices above 65535 reach the vertices they name: the fan drawn from vertices 70000 …
// 70007 through a 32-bit buffer gives the picture and the shaded count of the same fan drawn
// from vertices 0 … 7 through a 16-bit one. The vertices between lie at one point off screen.
TEST_P(DeviceContractTest, ThirtyTwoBitIndicesAbove65535DrawTheVerticesTheyName) {
  // Cut to 16 bits, 70000 would become 4464, one of the filler vertices off screen. A device that
  // drops the high bits would thus leave the target black rather than draw the right picture by
  // luck.
  constexpr std::uint32_t kFar = 70000;
  const std::vector<FanVertex> fan = FlatFanVertices(8);
  std::vector<FanVertex> vertices(kFar + fan.size(), FanVertex{5, 5, 0, 0, 0, -1, 0, 0});
  std::copy(fan.begin(), fan.end(), vertices.begin());
  std::copy(fan.begin(), fan.end(), vertices.begin() + kFar);
  const std::vector<std::uint16_t> near = FanIndices(8, 21);
  std::vector<std::uint32_t> far(near.begin(), near.end());
  for (std::uint32_t& index : far) {
    index += kFar;
  }
  fanVertices = on->VertexBuffer(vertices, kFanFvf);
  const ComPtr<IDirect3DIndexBuffer8> nearIndices = on->IndexBuffer(near);
  const ComPtr<IDirect3DIndexBuffer8> farIndices = on->IndexBuffer(far);
  D3DMATRIX world{};
  world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.6f;  // the fan's rim inside the target
  // The elements not set stay 0 from the initialiser. Without this one each transformed position
  // would have w = 0 and could not be projected.
  world.m[3][3] = 1.0f;
  ASSERT_EQ(device()->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  ASSERT_EQ(device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  ASSERT_EQ(device()->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  ASSERT_EQ(device()->SetVertexShader(kFanFvf), D3D_OK);
  ASSERT_EQ(device()->SetStreamSource(0, fanVertices.Get(), sizeof(FanVertex)), D3D_OK);
  DeviceControl* control = GetDeviceControl(device());
  // False where the device cannot count; the test then still compares the pictures and leaves out
  // just the two checks of the counts.
  const bool counts = control->SetShadedCounting(true) && control->CountsShadedVertices();

  struct Drawn {
    std::vector<std::uint32_t> pixels;
    std::uint64_t shaded = 0;
  };
  // Draws the fan once and returns its picture with the number of vertices shaded for it. Both
  // draws go through the same steps from a cleared target, so they differ just in the index buffer
  // and the start of the range.
  const auto draw = [&](IDirect3DIndexBuffer8* indices, UINT minIndex) {
    Drawn drawn;
    EXPECT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device()->SetIndices(indices, 0), D3D_OK);
    EXPECT_EQ(device()->BeginScene(), D3D_OK);
    const std::uint64_t before = control->Statistics().VerticesProcessed;
    EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, minIndex, 8, 0, 7), D3D_OK);
    drawn.shaded = control->Statistics().VerticesProcessed - before;
    EXPECT_EQ(device()->EndScene(), D3D_OK);
    UINT width = 0, height = 0;
    EXPECT_TRUE(ReadBackBuffer(device(), drawn.pixels, &width, &height));
    return drawn;
  };
  const Drawn nearDrawn = draw(nearIndices.Get(), 0);
  const Drawn farDrawn = draw(farIndices.Get(), kFar);
  // Leaves out the top byte, which Clear set to 0xFF in the background too; a pixel counts as lit
  // when it has any colour.
  const auto lit = std::count_if(nearDrawn.pixels.begin(), nearDrawn.pixels.end(),
                                 [](std::uint32_t p) { return (p & 0x00FFFFFFu) != 0; });
  // Without the two bounds, two equally black targets would pass the comparison of the pictures.
  // The target has 32 × 24 = 768 pixels.
  EXPECT_GT(lit, 100) << "the fan covers part of the target";
  EXPECT_LT(lit, 32 * 24) << "and not all of it";
  EXPECT_EQ(farDrawn.pixels, nearDrawn.pixels);
  if (counts) {
    EXPECT_GE(nearDrawn.shaded, 8u);
    EXPECT_EQ(farDrawn.shaded, nearDrawn.shaded);
  }
  // The far fan's range starts above 65535: a range from 0 that ends below it is refused.
  ASSERT_EQ(device()->SetIndices(farIndices.Get(), 0), D3D_OK);
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
  // 0xFFFF vertices from 0 end at vertex 65534, below the first index used, 70000. The call below
  // starts at 0 too but spans 70008 vertices, up to 70007, so the same triangles are accepted.
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0xFFFF, 0, 7),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kFar + 8, 0, 7), D3D_OK);
  EXPECT_EQ(device()->EndScene(), D3D_OK);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceContractTest, kBothKinds,
                         [](const testing::TestParamInfo<AdapterKind>& testInfo) {
                           return std::string(KindName(testInfo.param));
                         });

// ---- Fault injection

using FaultedOperation = HRESULT(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer,
                                 IDirect3DTexture8* texture);

struct FaultCase {
  const char* name;
  FaultPoint point;
  HRESULT code;  // the injected code
  // Runs the operation the fault is meant for; returns its result.
  FaultedOperation* operation;
};

class FaultInjectionTest : public ContractDevice,
                           public testing::TestWithParam<std::tuple<AdapterKind, FaultCase>> {
 protected:
  void SetUp() override { MakeDevice(std::get<0>(GetParam())); }
};

TEST_P(FaultInjectionTest, TheNextCallFailsThenTheDeviceRecovers) {
  const FaultCase& c = std::get<1>(GetParam());
  ComPtr<IDirect3DVertexBuffer8> buffer;
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(
      device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, buffer.ReleaseAndGetAddressOf()),
      D3D_OK);
  ASSERT_EQ(device()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                    texture.ReleaseAndGetAddressOf()),
            D3D_OK);
  // Must come after the buffer and the texture are made: a CreateResource fault injected earlier
  // would be spent on them instead of on the operation under test.
  ASSERT_TRUE(InjectFault(device(), c.point, c.code));
  // The first call takes the fault, and with no count given it is the only one pending, so the
  // second call gets through.
  EXPECT_EQ(c.operation(device(), buffer.Get(), texture.Get()), c.code);
  EXPECT_EQ(c.operation(device(), buffer.Get(), texture.Get()), D3D_OK);
  // Pending faults, however many, go with ClearFaults.
  ASSERT_TRUE(InjectFault(device(), c.point, c.code, 3));
  ASSERT_TRUE(ClearFaults(device()));
  EXPECT_EQ(c.operation(device(), buffer.Get(), texture.Get()), D3D_OK);
}

// Does the one call and returns its code. The buffer and the texture go unused: the operations
// share one signature so that the table can hold them as plain function pointers.
HRESULT CooperativeLevelOnce(IDirect3DDevice8* device, IDirect3DVertexBuffer8*,
                             IDirect3DTexture8*) {
  return device->TestCooperativeLevel();
}

HRESULT CreateVertexBufferOnce(IDirect3DDevice8* device, IDirect3DVertexBuffer8*,
                               IDirect3DTexture8*) {
  // Not null at the start, so a failed creation has to clear the pointer itself before the test
  // below skips the release.
  IDirect3DVertexBuffer8* buffer = reinterpret_cast<IDirect3DVertexBuffer8*>(0x1);
  HRESULT result = device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &buffer);
  if (buffer != nullptr) {
    buffer->Release();
  }
  return result;
}

HRESULT CreateIndexBufferOnce(IDirect3DDevice8* device, IDirect3DVertexBuffer8*,
                              IDirect3DTexture8*) {
  IDirect3DIndexBuffer8* buffer = reinterpret_cast<IDirect3DIndexBuffer8*>(0x1);
  HRESULT result = device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &buffer);
  if (buffer != nullptr) {
    buffer->Release();
  }
  return result;
}

HRESULT CreateTextureOnce(IDirect3DDevice8* device, IDirect3DVertexBuffer8*, IDirect3DTexture8*) {
  IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(0x1);
  // 0 levels asks for the full chain: 8, 4, 2 and 1 pixels wide.
  HRESULT result = device->CreateTexture(8, 8, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture);
  if (texture != nullptr) {
    texture->Release();
  }
  return result;
}

// Locks the whole buffer and unlocks it again, so that the next call finds it unlocked. E_POINTER
// is neither D3D_OK nor a code the table injects, so a pointer left behind by a failed lock fails
// the test's comparison.
HRESULT LockBufferOnce(IDirect3DDevice8*, IDirect3DVertexBuffer8* buffer, IDirect3DTexture8*) {
  BYTE* data = reinterpret_cast<BYTE*>(0x1);
  HRESULT result = buffer->Lock(0, 0, &data, 0);
  if (SUCCEEDED(result)) {
    buffer->Unlock();
  } else if (data != nullptr) {
    return E_POINTER;  // a failed lock must not hand out a pointer
  }
  return result;
}

HRESULT LockTextureOnce(IDirect3DDevice8*, IDirect3DVertexBuffer8*, IDirect3DTexture8* texture) {
  D3DLOCKED_RECT locked{0, reinterpret_cast<void*>(0x1)};
  HRESULT result = texture->LockRect(0, &locked, nullptr, 0);
  if (SUCCEEDED(result)) {
    texture->UnlockRect(0);
  } else if (locked.pBits != nullptr) {
    return E_POINTER;
  }
  return result;
}

// Resets to a 16 × 16 back buffer and compares its width before and after; the size must differ
// from the fixture's 32 × 24 or a change would go unseen. In the test's three calls the width
// stays 32 (the fault), goes to 16, and stays 16.
HRESULT ResetOnce(IDirect3DDevice8* device, IDirect3DVertexBuffer8*, IDirect3DTexture8*) {
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(nullptr, 16, 16);
  ardentis::d3d8::ComPtr<IDirect3DSurface8> surface;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf());
  D3DSURFACE_DESC before{};
  surface->GetDesc(&before);
  // hDeviceWindow nullptr: the focus window the device was created with.
  HRESULT result = device->Reset(&parameters);
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf());
  D3DSURFACE_DESC after{};
  surface->GetDesc(&after);
  if (FAILED(result) && after.Width != before.Width) {
    return E_FAIL;  // a failed reset changed the device
  }
  return result;
}

INSTANTIATE_TEST_SUITE_P(
    Values, FaultInjectionTest,
    testing::Combine(kBothKinds,
                     testing::Values(FaultCase{"CooperativeLevel", FaultPoint::TestCooperativeLevel,
                                               D3DERR_OUTOFVIDEOMEMORY, CooperativeLevelOnce},
                                     FaultCase{"CreateVertexBuffer", FaultPoint::CreateResource,
                                               D3DERR_OUTOFVIDEOMEMORY, CreateVertexBufferOnce},
                                     FaultCase{"CreateIndexBuffer", FaultPoint::CreateResource,
                                               D3DERR_OUTOFVIDEOMEMORY, CreateIndexBufferOnce},
                                     FaultCase{"CreateTexture", FaultPoint::CreateResource,
                                               D3DERR_OUTOFVIDEOMEMORY, CreateTextureOnce},
                                     FaultCase{"BufferLock", FaultPoint::Lock, D3DERR_INVALIDCALL,
                                               LockBufferOnce},
                                     FaultCase{"TextureLockRect", FaultPoint::Lock,
                                               D3DERR_INVALIDCALL, LockTextureOnce},
                                     FaultCase{"Reset", FaultPoint::Reset, D3DERR_INVALIDCALL,
                                               ResetOnce})),
    [](const testing::TestParamInfo<std::tuple<AdapterKind, FaultCase>>& testInfo) {
      return std::string(KindName(std::get<0>(testInfo.param))) + std::get<1>(testInfo.param).name;
    });

// ---- Shaded counting

class ShadedCountingTest : public ContractDevice, public testing::TestWithParam<AdapterKind> {
 protected:
  void SetUp() override { MakeDevice(GetParam()); }
};

// A device that says it counts can be asked to, and then counts each draw: every vertex of the
// fan at least once, every index at most once.
TEST_P(ShadedCountingTest, ADeviceThatCountsCountsEachDrawWhileCountingIsOn) {
  DeviceControl* control = GetDeviceControl(device());
  ASSERT_NE(control, nullptr);
  // Checked before the skip: a device that says it cannot count must also refuse to be asked.
  ASSERT_EQ(control->SetShadedCounting(true), control->CountsShadedVertices());
  if (!control->CountsShadedVertices()) {
    GTEST_SKIP() << "the driver does not count";
  }
  Bind(FlatFanVertices(8), FanIndices(8, 21));
  for (int draw = 1; draw <= 2; ++draw) {
    const std::uint64_t before = control->Statistics().VerticesProcessed;
    ASSERT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3D_OK);
    const std::uint64_t shaded = control->Statistics().VerticesProcessed - before;
    // 8 is perfect reuse, each vertex shaded once; 21 is no reuse, one shading for each index. A
    // vertex cache lands in between.
    EXPECT_GE(shaded, 8u) << "draw " << draw;
    EXPECT_LE(shaded, 21u) << "draw " << draw;
  }
  // Each index of both draws, 2 × 21 = 42, is either shaded or a hit. The totals are usable as
  // they are since the device has drawn nothing else.
  EXPECT_EQ(control->Statistics().VerticesProcessed + control->Statistics().CacheHits, 42u);
  EXPECT_TRUE(control->SetShadedCounting(false));
  device()->EndScene();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShadedCountingTest, kBothKinds,
                         [](const testing::TestParamInfo<AdapterKind>& testInfo) {
                           return std::string(KindName(testInfo.param));
                         });

}  // namespace
