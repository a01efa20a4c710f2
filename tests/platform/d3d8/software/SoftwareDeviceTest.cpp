// The software device's operations: resources and their locks, the back buffer, Clear and
// Present, the vertex-cache query, the scene bracket, draw-call checks, state blocks, Reset and
// fault injection.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/d3d8.h"
#include "support/DeviceHarness.h"
#include "support/NullDirect3DDevice8.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::harness;

namespace {

// Drives the software Direct3D 8 device through its public interface and checks the result codes,
// out-parameters, reference counts, statistics and the frames that reach a recording sink. The
// fixture owns a harness with a window, a device and that sink, and googletest builds a new
// fixture for each test, so no device state carries over. Parameterised suites derive from it and
// run one body over a table of cases. Indexed-draw and state-block tests call BindFan first, which
// leaves a scene open, and then use the success or failure of a draw to see what is bound. Tests
// that need another back buffer format or cache model build their own harness.
class SoftwareDeviceTest : public testing::Test {
 protected:
  // The harness is built with the fixture, before this runs. A fatal failure here makes googletest
  // skip the test body, so no test goes on with a device that was not created.
  void SetUp() override { ASSERT_EQ(harness.result, D3D_OK); }

  // A small fan bound for indexed drawing, inside a scene.
  void BindFan(int vertexCount, int indexCount) {
    // The buffers are kept in fixture members so that a test can bind them again or read their
    // reference counts after the device has let go of them.
    fanVertices = harness.VertexBuffer(FlatFanVertices(vertexCount), kFanFvf);
    fanIndices = harness.IndexBuffer(FanIndices(vertexCount, indexCount));
    harness.BindIndexed(fanVertices, fanIndices);
    // The scene stays open on return, so a test that wants to draw outside a scene must call
    // EndScene itself. A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_EQ(device()->BeginScene(), D3D_OK);
  }

  // A borrowed pointer: no reference is added, and it is null once a test clears harness.device.
  IDirect3DDevice8* device() { return harness.device.Get(); }

  DeviceHarness harness;
  // Declared after the harness and so destroyed before it: the fixture's references to the fan go
  // first, then the device.
  ComPtr<IDirect3DVertexBuffer8> fanVertices;
  ComPtr<IDirect3DIndexBuffer8> fanIndices;
};

// ---- Resources

struct VertexBufferCase {
  // Used as the suffix of the generated test's name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  UINT length;
  DWORD usage;
  DWORD fvf;
  D3DPOOL pool;
  HRESULT result;
};

class VertexBufferCreationTest : public SoftwareDeviceTest,
                                 public testing::WithParamInterface<VertexBufferCase> {};

TEST_P(VertexBufferCreationTest, ChecksItsArguments) {
  const VertexBufferCase& c = GetParam();
  // Starts as a non-null dummy address, so the null check after a refused call proves that the
  // device wrote the out-parameter rather than left it alone.
  IDirect3DVertexBuffer8* buffer = reinterpret_cast<IDirect3DVertexBuffer8*>(0x1);
  EXPECT_EQ(device()->CreateVertexBuffer(c.length, c.usage, c.fvf, c.pool, &buffer), c.result);
  if (c.result == D3D_OK) {
    ASSERT_NE(buffer, nullptr);
    // Zero remaining references shows that creation hands over exactly one, and this call gives it
    // up.
    EXPECT_EQ(buffer->Release(), 0u);
  } else {
    EXPECT_EQ(buffer, nullptr);
  }
}

// Accepted and refused cases sit close together. A kFanFvf vertex takes 32 bytes, so 31 is one
// byte too short, while 28 bytes hold exactly one kScreenFvf vertex. An fvf of 0 names no vertex
// layout, so 8400 bytes need not match one. The huge length is refused as lack of memory, not as a
// bad argument.
INSTANTIATE_TEST_SUITE_P(
    Values, VertexBufferCreationTest,
    testing::Values(
        VertexBufferCase{"Fan", 160 * 32, D3DUSAGE_WRITEONLY, kFanFvf, D3DPOOL_DEFAULT, D3D_OK},
        VertexBufferCase{"FontBuffer", 8400, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                         D3DPOOL_DEFAULT, D3D_OK},
        VertexBufferCase{"Managed", 28, 0, kScreenFvf, D3DPOOL_MANAGED, D3D_OK},
        VertexBufferCase{"Empty", 0, 0, 0, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        VertexBufferCase{"SmallerThanAVertex", 31, 0, kFanFvf, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        VertexBufferCase{"UnknownFormat", 64, 0, 0x8000, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        VertexBufferCase{"UnknownPool", 64, 0, 0, static_cast<D3DPOOL>(7), D3DERR_INVALIDCALL},
        VertexBufferCase{"RenderTargetUsage", 64, D3DUSAGE_RENDERTARGET, 0, D3DPOOL_DEFAULT,
                         D3DERR_INVALIDCALL},
        VertexBufferCase{"Huge", 0xFFFFFFF0u, 0, 0, D3DPOOL_DEFAULT, D3DERR_OUTOFVIDEOMEMORY}),
    [](const testing::TestParamInfo<VertexBufferCase>& testInfo) { return testInfo.param.name; });

struct BufferLockCase {
  UINT offset;
  // Zero asks for everything from the offset to the end of the buffer.
  UINT size;
  HRESULT result;
};

class BufferLockTest : public SoftwareDeviceTest,
                       public testing::WithParamInterface<BufferLockCase> {};

// Runs the same case against a vertex buffer and an index buffer of 64 bytes, which must apply the
// same range rules.
TEST_P(BufferLockTest, LocksInsideTheBufferOnly) {
  const BufferLockCase& c = GetParam();
  ComPtr<IDirect3DVertexBuffer8> vertices;
  ComPtr<IDirect3DIndexBuffer8> indices;
  ASSERT_EQ(
      device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, vertices.ReleaseAndGetAddressOf()),
      D3D_OK);
  ASSERT_EQ(device()->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        indices.ReleaseAndGetAddressOf()),
            D3D_OK);
  BYTE* data = reinterpret_cast<BYTE*>(0x1);
  EXPECT_EQ(vertices->Lock(c.offset, c.size, &data, 0), c.result);
  // A refused lock must clear the pointer; the dummy address put there beforehand would otherwise
  // still be non-null.
  EXPECT_EQ(data != nullptr, c.result == D3D_OK);
  // Unlock succeeds only when a lock is held, so its refusal here shows that a failed Lock leaves
  // the buffer unlocked.
  EXPECT_EQ(vertices->Unlock(), c.result == D3D_OK ? D3D_OK : D3DERR_INVALIDCALL);
  data = reinterpret_cast<BYTE*>(0x1);
  EXPECT_EQ(indices->Lock(c.offset, c.size, &data, D3DLOCK_NOSYSLOCK), c.result);
  EXPECT_EQ(data != nullptr, c.result == D3D_OK);
}

// Offset 64 with size 0 is an empty range at the very end and is allowed, while 65 lies outside.
// 60 + 8 = 68 runs past 64. In the last case 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a
// check that merely compared the sum with 64 would let it through.
INSTANTIATE_TEST_SUITE_P(
    Values, BufferLockTest,
    testing::Values(BufferLockCase{0, 0, D3D_OK}, BufferLockCase{0, 64, D3D_OK},
                    BufferLockCase{16, 0, D3D_OK}, BufferLockCase{63, 1, D3D_OK},
                    BufferLockCase{64, 0, D3D_OK}, BufferLockCase{60, 8, D3DERR_INVALIDCALL},
                    BufferLockCase{65, 0, D3DERR_INVALIDCALL},
                    BufferLockCase{0xFFFFFFF0u, 0x20, D3DERR_INVALIDCALL}));

TEST_F(SoftwareDeviceTest, BufferContentsPersistBetweenLocks) {
  ComPtr<IDirect3DVertexBuffer8> buffer;
  ASSERT_EQ(device()->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                         buffer.ReleaseAndGetAddressOf()),
            D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
  // BYTE is unsigned, so the sum can be 0 only if all 64 bytes are 0.
  EXPECT_EQ(std::accumulate(data, data + 64, 0), 0) << "a new buffer is zero";
  std::memset(data + 8, 0xAB, 4);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  // Locking at offset 8 returns a pointer to byte 8, so data[0] and data[3] are the first and last
  // of the four bytes written above.
  ASSERT_EQ(buffer->Lock(8, 4, &data, 0), D3D_OK);
  EXPECT_EQ(data[0], 0xAB);
  EXPECT_EQ(data[3], 0xAB);
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  // One Unlock pairs with one Lock; a second has nothing to release.
  EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
}

struct TextureCase {
  const char* name;
  UINT width;
  UINT height;
  // Zero asks for the full chain down to 1x1.
  UINT levels;
  D3DFORMAT format;
  HRESULT result;
  // The expected number of levels, which differs from the request when that is 0. This and the
  // next field are not read for refused cases.
  UINT levelCount;
  UINT bytesPerTexel;
};

class TextureCreationTest : public SoftwareDeviceTest,
                            public testing::WithParamInterface<TextureCase> {};

TEST_P(TextureCreationTest, BuildsTheMipChain) {
  const TextureCase& c = GetParam();
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(device()->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED,
                                    texture.ReleaseAndGetAddressOf()),
            c.result);
  // The creation result has already been matched; for a refused case it only remains to check that
  // no texture was handed out.
  if (c.result != D3D_OK) {
    EXPECT_FALSE(texture);
    return;
  }
  ASSERT_EQ(texture->GetLevelCount(), c.levelCount);
  // Follows the expected size down the chain. Each side halves separately and stops at 1, so 64x4
  // goes 32x2, 16x1, 8x1, 4x1, 2x1, 1x1: seven levels in all.
  UINT width = c.width, height = c.height;
  for (UINT level = 0; level < c.levelCount; ++level) {
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, width) << "level " << level;
    EXPECT_EQ(desc.Height, height) << "level " << level;
    EXPECT_EQ(desc.Format, c.format);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    // The pitch may exceed the bytes in a row, so rows must be stepped by pitch and not by width.
    // With a pitch of 128, a 32x32 level of 4-byte texels ends at 128 * 31 + 32 * 4 - 1 = 4095.
    EXPECT_GE(static_cast<UINT>(locked.Pitch), width * c.bytesPerTexel);
    // The last byte of the level is writable.
    static_cast<BYTE*>(locked.pBits)[locked.Pitch * (height - 1) + width * c.bytesPerTexel - 1] =
        0x5A;
    ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  D3DSURFACE_DESC desc{};
  // Levels count from 0, so the level count itself is the first index out of range.
  EXPECT_EQ(texture->GetLevelDesc(c.levelCount, &desc), D3DERR_INVALIDCALL);
}

// A 32x32 chain has sides 32, 16, 8, 4, 2 and 1, six levels. A 16x16 chain has only five, which is
// why asking for six is refused. The remaining refusals cover a zero side, a side above the limit
// and a format that belongs to index buffers.
INSTANTIATE_TEST_SUITE_P(
    Values, TextureCreationTest,
    testing::Values(
        TextureCase{"FontGlyphs", 256, 256, 1, D3DFMT_A4R4G4B4, D3D_OK, 1, 2},
        TextureCase{"LogoFullChain", 32, 32, 0, D3DFMT_X8R8G8B8, D3D_OK, 6, 4},
        TextureCase{"WideChain", 64, 4, 0, D3DFMT_R5G6B5, D3D_OK, 7, 2},
        TextureCase{"ThreeLevels", 16, 16, 3, D3DFMT_A8R8G8B8, D3D_OK, 3, 4},
        TextureCase{"OneTexel", 1, 1, 0, D3DFMT_A4R4G4B4, D3D_OK, 1, 2},
        TextureCase{"TooManyLevels", 16, 16, 6, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL, 0, 0},
        TextureCase{"ZeroWidth", 0, 16, 1, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL, 0, 0},
        TextureCase{"TooWide", 4096, 16, 1, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL, 0, 0},
        TextureCase{"IndexFormat", 16, 16, 1, D3DFMT_INDEX16, D3DERR_INVALIDCALL, 0, 0}),
    [](const testing::TestParamInfo<TextureCase>& testInfo) { return testInfo.param.name; });

TEST_F(SoftwareDeviceTest, TextureLockRectAddressesTheRectangleAndLocksOnce) {
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(device()->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                    texture.ReleaseAndGetAddressOf()),
            D3D_OK);
  // Kept after the unlock as the base address for the partial lock below. Only the address and
  // pitch are used then, and the comparison relies on the level's storage staying in place between
  // locks.
  D3DLOCKED_RECT whole{};
  ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
  D3DLOCKED_RECT again{};
  // A level takes one lock at a time. The refused call must leave the first lock in force, which
  // the successful UnlockRect below confirms.
  EXPECT_EQ(texture->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(again.pBits, nullptr);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);

  const RECT part{2, 3, 6, 8};
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, &part, 0), D3D_OK);
  // The pointer addresses the rectangle's top left texel: top 3 gives three rows of pitch, and
  // left 2 gives two texels of 4 bytes.
  EXPECT_EQ(static_cast<BYTE*>(locked.pBits) - static_cast<BYTE*>(whole.pBits),
            3 * whole.Pitch + 2 * 4);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  // In turn: a right edge past the 8 texels, a negative left edge, a width of zero, and a bottom
  // above the top.
  for (RECT bad : {RECT{0, 0, 9, 8}, RECT{-1, 0, 4, 4}, RECT{4, 4, 4, 6}, RECT{0, 6, 8, 2}}) {
    EXPECT_EQ(texture->LockRect(0, &locked, &bad, 0), D3DERR_INVALIDCALL);
  }
  // The texture was made with a single level, so level 1 does not exist.
  EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, ForeignObjectsAreRefused) {
  // These objects implement the right interfaces but belong to another implementation, so a
  // matching pointer type is not enough for the device to bind them. Adopt takes over the
  // reference that new created.
  auto texture = ComPtr<IDirect3DTexture8>::Adopt(new ardentis::fakes::NullDirect3DTexture8);
  auto vertices =
      ComPtr<IDirect3DVertexBuffer8>::Adopt(new ardentis::fakes::NullDirect3DVertexBuffer8);
  auto indices =
      ComPtr<IDirect3DIndexBuffer8>::Adopt(new ardentis::fakes::NullDirect3DIndexBuffer8);
  EXPECT_EQ(device()->SetTexture(0, texture.Get()), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetStreamSource(0, vertices.Get(), 32), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetIndices(indices.Get(), 0), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, BoundResourcesAreHeldUntilUnbound) {
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(device()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                    texture.ReleaseAndGetAddressOf()),
            D3D_OK);
  ASSERT_EQ(device()->SetTexture(0, texture.Get()), D3D_OK);
  // AddRef returns the new count, which is how the test reads it; the Release that follows
  // restores the count.
  EXPECT_EQ(texture->AddRef(), 3u) << "the caller, the device, and this AddRef";
  texture->Release();
  ASSERT_EQ(device()->SetTexture(0, nullptr), D3D_OK);
  // Down to the caller's reference and this AddRef: unbinding gave up the device's share.
  EXPECT_EQ(texture->AddRef(), 2u);
  texture->Release();
}

// ---- Back buffer, Clear, Present

TEST_F(SoftwareDeviceTest, BackBufferDescribesTheWindowSizedTarget) {
  ComPtr<IDirect3DSurface8> surface;
  ASSERT_EQ(device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf()),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 24u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
  IDirect3DSurface8* second = reinterpret_cast<IDirect3DSurface8*>(0x1);
  // There is one back buffer, at index 0. A refused request must also overwrite the dummy pointer
  // with null.
  EXPECT_EQ(device()->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &second), D3DERR_INVALIDCALL);
  EXPECT_EQ(second, nullptr);
}

TEST_F(SoftwareDeviceTest, ClearAndPresentShowTheColourInTheWindow) {
  // A count of 0 with no list clears the whole target.
  ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), D3D_OK);
  // The members are left, top, right and bottom, with right and bottom exclusive. The first
  // rectangle covers x 4 to 7 and y 4 to 5, so (7, 5) changes colour and (8, 5) does not. The
  // second is cut to x 30 to 31 and y 20 to 23 by the 32x24 target.
  const D3DRECT rects[] = {{4, 4, 8, 6}, {30, 20, 40, 40}};
  ASSERT_EQ(device()->Clear(2, rects, D3DCLEAR_TARGET, 0x00FF8000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(harness.sink.frames, 1);
  ASSERT_EQ(harness.sink.width, 32);
  ASSERT_EQ(harness.sink.height, 24);
  EXPECT_EQ(harness.sink.At(0, 0), 0x0000FFu);
  EXPECT_EQ(harness.sink.At(4, 4), 0xFF8000u);
  EXPECT_EQ(harness.sink.At(7, 5), 0xFF8000u);
  EXPECT_EQ(harness.sink.At(8, 5), 0x0000FFu);
  EXPECT_EQ(harness.sink.At(31, 23), 0xFF8000u) << "a rectangle past the edge is clipped";
  EXPECT_EQ(harness.Statistics().Presents, 1u);
}

TEST_F(SoftwareDeviceTest, ClearHasNoDepthOrStencilToClear) {
  // The depth flag makes the whole call fail, although clearing the target alone would be
  // accepted.
  EXPECT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
            D3DERR_INVALIDCALL);
  // A count of 1 promises a rectangle, so a null list is an error and does not mean the whole
  // target.
  EXPECT_EQ(device()->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, PresentGoesToTheOverrideWindowAndRefusesRectangles) {
  HWND other = CreateWindowObject(8, 8);
  RecordingSink otherSink;
  SetFrameSink(other, &otherSink);
  // The third argument replaces the device's own window for this one call, so the frame must reach
  // otherSink and leave the harness's sink at zero frames.
  ASSERT_EQ(device()->Present(nullptr, nullptr, other, nullptr), D3D_OK);
  EXPECT_EQ(otherSink.frames, 1);
  EXPECT_EQ(harness.sink.frames, 0);
  RECT rect{0, 0, 4, 4};
  // Partial presents are not supported: either a source or a destination rectangle is refused.
  EXPECT_EQ(device()->Present(&rect, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->Present(nullptr, &rect, nullptr, nullptr), D3DERR_INVALIDCALL);
  DestroyWindowObject(other);
  // The handle no longer names a window, so the override is refused instead of falling back to the
  // device's window.
  EXPECT_EQ(device()->Present(nullptr, nullptr, other, nullptr), D3DERR_INVALIDCALL);
  SetFrameSink(harness.window, nullptr);
  EXPECT_EQ(device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK)
      << "a window that shows nothing still takes the frame";
}

TEST(SoftwareDeviceSixteenBit, PresentsAnR5G6B5BackBufferAsX8R8G8B8) {
  // Builds its own harness because the fixture's has a 32-bit back buffer.
  DeviceHarness harness({}, 4, 4, D3DFMT_R5G6B5);
  ASSERT_EQ(harness.result, D3D_OK);
  ASSERT_EQ(harness.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Full 5-bit red, 31, widens to 255, and the alpha byte of the clear colour does not reach the
  // frame.
  EXPECT_EQ(harness.sink.At(3, 3), 0xFF0000u);
  ASSERT_EQ(harness.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0), D3D_OK);
  ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // 5, 6 and 5 bits, widened by repeating their top bits.
  EXPECT_EQ(harness.sink.At(0, 0), 0x103452u);
}

// ---- The driver's vertex-cache report

struct CacheReportCase {
  // The vertex-reuse model the device is created with; the three fields after it are the answers
  // expected from GetInfo.
  ardentis::reuse::ReuseModel config;
  DWORD optMethod;
  DWORD cacheSize;
  DWORD magicNumber;
};

class CacheReportTest : public testing::TestWithParam<CacheReportCase> {};

TEST_P(CacheReportTest, AnswersTheConfiguredCache) {
  DeviceHarness harness(GetParam().config);
  ASSERT_EQ(harness.result, D3D_OK);
  D3DDEVINFO_VCACHE info{};
  ASSERT_EQ(harness.device->GetInfo(D3DDEVINFOID_VCACHE, &info, sizeof info), D3D_OK);
  // The same pattern is expected for all the models, including the one without reuse.
  EXPECT_EQ(info.Pattern, 0x48434143u);
  EXPECT_EQ(info.OptMethod, GetParam().optMethod);
  EXPECT_EQ(info.CacheSize, GetParam().cacheSize);
  EXPECT_EQ(info.MagicNumber, GetParam().magicNumber);
}

// The magic number is half the cache size but at least 1: 24 gives 12, and a size of 1 gives 1
// rather than 0. FIFO and LRU models are reported alike. Without reuse the query still succeeds
// and the three values are 0.
INSTANTIATE_TEST_SUITE_P(
    Values, CacheReportTest,
    testing::Values(CacheReportCase{ardentis::reuse::FifoConfig{16}, 1, 16, 8},
                    CacheReportCase{ardentis::reuse::LruConfig{24}, 1, 24, 12},
                    CacheReportCase{ardentis::reuse::FifoConfig{1}, 1, 1, 1},
                    CacheReportCase{ardentis::reuse::LruConfig{256}, 1, 256, 128},
                    CacheReportCase{ardentis::reuse::NoReuseConfig{}, 0, 0, 0}));

// No driver stands behind the software device, so it claims no vendor or renderer string.
TEST_F(SoftwareDeviceTest, GivesNoDriverStrings) {
  // Filled in beforehand so that the test can tell a vendor string left alone from one that was
  // cleared.
  DriverStrings strings{"left", "as it was"};
  EXPECT_FALSE(GetDriverStrings(device(), &strings));
  EXPECT_EQ(strings.vendor, "left");
}

TEST_F(SoftwareDeviceTest, GetInfoRefusesOtherQueriesAndSizes) {
  D3DDEVINFO_VCACHE info{};
  // The size must match the structure, four DWORDs or 16 bytes; 12 is one field short.
  EXPECT_EQ(device()->GetInfo(D3DDEVINFOID_VCACHE, &info, 12), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->GetInfo(D3DDEVINFOID_VCACHE, nullptr, 16), D3DERR_INVALIDCALL);
  // An unsupported query has its own code, distinct from the one for bad arguments.
  EXPECT_EQ(device()->GetInfo(3, &info, 16), D3DERR_NOTAVAILABLE);
  // Still zero, so none of the refused calls wrote to the structure.
  EXPECT_EQ(info.Pattern, 0u);
}

TEST_F(SoftwareDeviceTest, CapsAreTheAdaptersCaps) {
  // Both start zeroed, so a member that neither call fills cannot upset the bytewise comparison.
  D3DCAPS8 fromDevice{}, fromAdapter{};
  ASSERT_EQ(device()->GetDeviceCaps(&fromDevice), D3D_OK);
  ASSERT_EQ(harness.direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &fromAdapter), D3D_OK);
  EXPECT_EQ(std::memcmp(&fromDevice, &fromAdapter, sizeof fromDevice), 0);
  EXPECT_EQ(device()->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);
}

// ---- Scenes and draw calls

TEST_F(SoftwareDeviceTest, SceneBracketsPair) {
  EXPECT_EQ(device()->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->BeginScene(), D3D_OK);
  // Scenes do not nest. The refused call leaves the first scene open, so the EndScene after it
  // succeeds.
  EXPECT_EQ(device()->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->EndScene(), D3D_OK);
}

TEST_F(SoftwareDeviceTest, DrawingNeedsAScene) {
  // 21 indices make seven triangles, the count passed to the indexed draws.
  BindFan(8, 21);
  ASSERT_EQ(device()->EndScene(), D3D_OK);
  // The same draw succeeds inside a scene in the state-block tests, so the closed scene is what
  // refuses it here.
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  // Refused draws are not counted.
  EXPECT_EQ(harness.Statistics().DrawCalls, 0u);
}

TEST_F(SoftwareDeviceTest, DrawsNeedAFormatAStrideAndBuffers) {
  BindFan(8, 21);
  ASSERT_EQ(device()->SetStreamSource(0, fanVertices.Get(), 28), D3D_OK);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3DERR_INVALIDCALL)
      << "a stride below the vertex size";
  // Puts the valid stride back so that the failure after the index buffer is removed has a single
  // cause.
  ASSERT_EQ(device()->SetStreamSource(0, fanVertices.Get(), 32), D3D_OK);
  EXPECT_EQ(device()->SetVertexShader(D3DFVF_NORMAL), D3DERR_INVALIDCALL) << "no position";
  // Stream 0 is the one stream the device offers.
  EXPECT_EQ(device()->SetStreamSource(1, fanVertices.Get(), 32), D3DERR_INVALIDCALL);
  ASSERT_EQ(device()->SetIndices(nullptr, 0), D3D_OK);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3DERR_INVALIDCALL);
  // Non-indexed drawing needs no index buffer, so this removes the stream, the one thing it does
  // depend on.
  ASSERT_EQ(device()->SetStreamSource(0, nullptr, 0), D3D_OK);
  EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, DrawPrimitiveReadsConsecutiveVerticesInsideTheBuffer) {
  // Without indices the two triangles must repeat their shared corners, which makes six vertices.
  std::vector<ScreenVertex> quad = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 8, 0.5f, 1, 0xFFFFFFFF, 1, 1},
      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0}};
  auto buffer = harness.VertexBuffer(quad, kScreenFvf);
  ASSERT_EQ(device()->SetVertexShader(kScreenFvf), D3D_OK);
  ASSERT_EQ(device()->SetStreamSource(0, buffer.Get(), sizeof(ScreenVertex)), D3D_OK);
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
  EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  // Starts at vertex 3 and reads 3 to 5, the last triangle that fits. Starting at 4 would need
  // vertex 6, and three triangles from 0 would need nine vertices.
  EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
  EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 3), D3DERR_INVALIDCALL);
  DeviceStatistics statistics = harness.Statistics();
  EXPECT_EQ(statistics.DrawCalls, 2u);
  // Two triangles and then one give 3 * 3 = 9. Repeated corners are processed again because reuse
  // goes by index, not by equal contents, so there are no cache hits.
  EXPECT_EQ(statistics.VerticesProcessed, 9u);
  EXPECT_EQ(statistics.CacheHits, 0u);
  EXPECT_EQ(statistics.TrianglesSetUp, 3u);
}

// ---- Fixed-function state checks

TEST_F(SoftwareDeviceTest, StateSettersRefuseWhatDoesNotExist) {
  D3DMATRIX matrix{};
  EXPECT_EQ(device()->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &matrix),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
  // State 0 and D3DRS_STATECOUNT lie just outside the two ends of the accepted range.
  EXPECT_EQ(device()->SetRenderState(static_cast<D3DRENDERSTATETYPE>(0), 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetRenderState(D3DRS_STATECOUNT, 0), D3DERR_INVALIDCALL);
  // Texture stages run from 0 to 7, so 8 is the first one refused, both here and in SetTexture.
  EXPECT_EQ(device()->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetTextureStageState(0, D3DTSS_STATECOUNT, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetMaterial(nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->SetLight(0, nullptr), D3DERR_INVALIDCALL);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  EXPECT_EQ(device()->SetLight(0, &light), D3DERR_INVALIDCALL) << "a direction of length 0";
  // Only the direction changes, which shows that the zero vector was the reason for the refusal
  // above.
  light.Direction = {0, 0, 1};
  EXPECT_EQ(device()->SetLight(0, &light), D3D_OK);
  light.Type = static_cast<D3DLIGHTTYPE>(4);
  EXPECT_EQ(device()->SetLight(0, &light), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, AtMostEightLightsAreOn) {
  for (DWORD i = 0; i < 8; ++i) {
    // Uses indices 0, 3, 6 and so on up to 21, so the limit is shown to count lights that are on,
    // not to bound the index at 8. No SetLight call is needed first.
    EXPECT_EQ(device()->LightEnable(i * 3, TRUE), D3D_OK) << i;
  }
  // Index 3 is already one of the eight, so enabling it again takes no further place.
  EXPECT_EQ(device()->LightEnable(3, TRUE), D3D_OK) << "already on";
  EXPECT_EQ(device()->LightEnable(100, TRUE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->LightEnable(0, FALSE), D3D_OK);
  // Turning light 0 off freed a place, so the index refused a moment ago is now accepted.
  EXPECT_EQ(device()->LightEnable(100, TRUE), D3D_OK);
  // Indices do have an upper bound, and it applies even when switching a light off.
  EXPECT_EQ(device()->LightEnable(1u << 20, FALSE), D3DERR_INVALIDCALL);
}

// ---- State blocks. Whether the stream is bound shows in whether a draw succeeds.

class StateBlockTest : public SoftwareDeviceTest {
 protected:
  // Draws the whole fan that BindFan set up. It serves as a probe: it succeeds while the fan's
  // stream is bound and fails once it is not.
  HRESULT Draw() { return device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7); }
};

TEST_F(StateBlockTest, RecordingLeavesTheDeviceStateAsItWas) {
  BindFan(8, 21);
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  // While recording, setters write to the block and not to the device, which is why the draw below
  // still works.
  ASSERT_EQ(device()->SetStreamSource(0, nullptr, 0), D3D_OK);
  EXPECT_EQ(Draw(), D3D_OK) << "the stream is still bound";
  DWORD token = 0;
  ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);
  // A token of 0 is never expected, so callers can use 0 to mean no block.
  EXPECT_NE(token, 0u);
  EXPECT_EQ(Draw(), D3D_OK);
  ASSERT_EQ(device()->ApplyStateBlock(token), D3D_OK);
  EXPECT_EQ(Draw(), D3DERR_INVALIDCALL) << "the block unbinds the stream";
}

TEST_F(StateBlockTest, CaptureTakesTheCurrentValuesOfTheRecordedStates) {
  BindFan(8, 21);
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  ASSERT_EQ(device()->SetStreamSource(0, nullptr, 0), D3D_OK);
  DWORD token = 0;
  ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);
  // Recording chose which states the block covers; capturing replaces the recorded null stream
  // with the one now bound.
  ASSERT_EQ(device()->CaptureStateBlock(token), D3D_OK);  // the fan's stream
  // Unbinds the live stream, so the later successful draw can only come from what the block
  // captured.
  ASSERT_EQ(device()->SetStreamSource(0, nullptr, 0), D3D_OK);
  EXPECT_EQ(Draw(), D3DERR_INVALIDCALL);
  ASSERT_EQ(device()->ApplyStateBlock(token), D3D_OK);
  EXPECT_EQ(Draw(), D3D_OK);
}

TEST_F(StateBlockTest, ApplyTouchesOnlyTheRecordedStates) {
  BindFan(8, 21);
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  ASSERT_EQ(device()->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  DWORD token = 0;
  ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);
  // Done after recording ended, so it changes the device and not the block, which holds nothing
  // but the lighting state.
  ASSERT_EQ(device()->SetStreamSource(0, nullptr, 0), D3D_OK);
  ASSERT_EQ(device()->ApplyStateBlock(token), D3D_OK);
  EXPECT_EQ(Draw(), D3DERR_INVALIDCALL) << "the stream stays unbound";
}

TEST_F(StateBlockTest, BlocksHoldTheirTextures) {
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(device()->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                    texture.ReleaseAndGetAddressOf()),
            D3D_OK);
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  ASSERT_EQ(device()->SetTexture(0, texture.Get()), D3D_OK);
  DWORD token = 0;
  ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);
  // The texture was set only while recording, so the block holds it and the device does not.
  EXPECT_EQ(texture->AddRef(), 3u) << "the caller, the block, and this AddRef";
  texture->Release();
  ASSERT_EQ(device()->DeleteStateBlock(token), D3D_OK);
  // Deleting the block released its reference, leaving the caller's and this one.
  EXPECT_EQ(texture->AddRef(), 2u);
  texture->Release();
}

TEST_F(StateBlockTest, CallsOutOfOrderFail) {
  DWORD token = 0;
  EXPECT_EQ(device()->EndStateBlock(&token), D3DERR_INVALIDCALL);
  // No block exists yet, so a plausible token such as 1 must be refused.
  EXPECT_EQ(device()->ApplyStateBlock(1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->CaptureStateBlock(1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->DeleteStateBlock(1), D3DERR_INVALIDCALL);
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  EXPECT_EQ(device()->BeginStateBlock(), D3DERR_INVALIDCALL);
  // Neither the second Begin nor an End without an output pointer stops the recording, as the
  // proper End below still succeeds.
  EXPECT_EQ(device()->EndStateBlock(nullptr), D3DERR_INVALIDCALL);
  ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);
  DWORD second = 0;
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  EXPECT_EQ(device()->ApplyStateBlock(token), D3DERR_INVALIDCALL) << "not while recording";
  ASSERT_EQ(device()->EndStateBlock(&second), D3D_OK);
  EXPECT_NE(second, token);
  EXPECT_EQ(device()->DeleteStateBlock(token), D3D_OK);
  EXPECT_EQ(device()->DeleteStateBlock(token), D3DERR_INVALIDCALL);
  EXPECT_EQ(device()->ApplyStateBlock(token), D3DERR_INVALIDCALL);
  // Deleting one block leaves the other usable, and applying a block with nothing recorded is not
  // an error.
  EXPECT_EQ(device()->ApplyStateBlock(second), D3D_OK);
}

// ---- Reset

TEST_F(SoftwareDeviceTest, ResetGivesBackBuffersOfTheNewSizeAndADefaultState) {
  // Leaves a scene open and the fan bound on purpose, so Reset has both to clear away.
  BindFan(8, 21);
  ASSERT_EQ(device()->BeginStateBlock(), D3D_OK);
  ASSERT_EQ(device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  DWORD token = 0;
  ASSERT_EQ(device()->EndStateBlock(&token), D3D_OK);

  D3DPRESENT_PARAMETERS parameters = WindowedParameters(harness.window, 48, 16);
  ASSERT_EQ(device()->Reset(&parameters), D3D_OK);
  ComPtr<IDirect3DSurface8> surface;
  ASSERT_EQ(device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf()),
            D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 48u);
  EXPECT_EQ(desc.Height, 16u);

  EXPECT_EQ(device()->ApplyStateBlock(token), D3DERR_INVALIDCALL) << "state blocks are gone";
  EXPECT_EQ(device()->EndScene(), D3DERR_INVALIDCALL) << "the scene ended";
  // A new scene is needed here; otherwise the draw would be refused for lack of one and say
  // nothing about the bindings.
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
  EXPECT_EQ(device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 7), D3DERR_INVALIDCALL)
      << "nothing is bound";
  // The fixture's own reference and this AddRef; one more would mean that Reset had kept the
  // stream bound.
  EXPECT_EQ(fanVertices->AddRef(), 2u) << "the device let go of the buffer";
  fanVertices->Release();

  ASSERT_EQ(device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(harness.sink.width, 48);
  EXPECT_EQ(harness.sink.height, 16);
}

TEST_F(SoftwareDeviceTest, ResetWithSizeZeroTakesTheWindowsNewClientSize) {
  SetClientSize(harness.window, 20, 10);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(harness.window);
  ASSERT_EQ(device()->Reset(&parameters), D3D_OK);
  // Reset writes the size it chose back into the caller's parameters, here the client size set
  // above.
  EXPECT_EQ(parameters.BackBufferWidth, 20u);
  EXPECT_EQ(parameters.BackBufferHeight, 10u);
  EXPECT_EQ(device()->Reset(nullptr), D3DERR_INVALIDCALL);
  // The size is now a valid 20x10 from the earlier call, so the format is the only reason for the
  // refusal.
  parameters.BackBufferFormat = D3DFMT_A4R4G4B4;
  EXPECT_EQ(device()->Reset(&parameters), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, AnOldBackBufferSurfaceKeepsDescribingItsBuffer) {
  ComPtr<IDirect3DSurface8> old;
  ASSERT_EQ(device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, old.ReleaseAndGetAddressOf()),
            D3D_OK);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(harness.window, 8, 8);
  ASSERT_EQ(device()->Reset(&parameters), D3D_OK);
  // Drops the harness's device reference, so device() is null from here on. The old surface must
  // keep what it describes alive by itself and still report 32, not the 8 of the reset buffer.
  harness.device = nullptr;
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(old->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 32u);
}

// ---- Fault injection

TEST_F(SoftwareDeviceTest, CooperativeLevelAnswersTheInjectedCodesInTurn) {
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  // The last argument is how many calls receive the code, after which the normal answer returns.
  // The later injection leaves it out and affects a single call.
  ASSERT_TRUE(InjectFault(device(), FaultPoint::TestCooperativeLevel, D3DERR_DEVICELOST, 2));
  EXPECT_EQ(device()->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device()->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
  ASSERT_TRUE(InjectFault(device(), FaultPoint::TestCooperativeLevel, D3DERR_DEVICENOTRESET));
  EXPECT_EQ(device()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
}

TEST(DeviceControl, DevicesOfOtherImplementationsAreLeftAlone) {
  // A device from another implementation has no control interface, so the lookup gives null and
  // the helpers return false instead of acting on it.
  auto fake = ComPtr<IDirect3DDevice8>::Adopt(new ardentis::fakes::NullDirect3DDevice8);
  DeviceStatistics statistics;
  std::vector<std::uint32_t> pixels;
  UINT width = 0, height = 0;
  EXPECT_EQ(GetDeviceControl(fake.Get()), nullptr);
  EXPECT_EQ(GetDeviceControl(nullptr), nullptr);
  EXPECT_FALSE(GetDeviceStatistics(fake.Get(), &statistics));
  EXPECT_FALSE(ResetDeviceStatistics(fake.Get()));
  EXPECT_FALSE(InjectFault(fake.Get(), FaultPoint::Lock, E_FAIL));
  EXPECT_FALSE(ClearFaults(fake.Get()));
  EXPECT_FALSE(ReadBackBuffer(fake.Get(), pixels, &width, &height));
}

TEST_F(SoftwareDeviceTest, ReadBackBufferGivesTheTargetsPixels) {
  ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0), D3D_OK);
  std::vector<std::uint32_t> pixels;
  UINT width = 0, height = 0;
  ASSERT_TRUE(ReadBackBuffer(device(), pixels, &width, &height));
  EXPECT_EQ(width, 32u);
  EXPECT_EQ(height, 24u);
  // One 32-bit value for each pixel, with no padding between rows.
  ASSERT_EQ(pixels.size(), 32u * 24u);
  // The top byte of an X8R8G8B8 pixel carries no colour, so it is masked off. After a full clear,
  // whichever pixel is read should give the same colour.
  EXPECT_EQ(pixels[100] & 0xFFFFFF, 0x336699u);
}

}  // namespace
