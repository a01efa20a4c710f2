/*
 * Runs the D3DX texture loaders against a device that lives only in memory and checks what they
 * ask of it and what they write. A test builds a bitmap, passes it in as a module resource or as a
 * file, and the fake device answers with a texture whose levels are plain byte vectors. Device and
 * texture share one TextureRecord for each creation, so sizes, lock counts and pixels can still be
 * read once the loader has returned or given up the texture. Limits and failures are chosen
 * through FakeDeviceOptions when the device is made, before the load.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3dx/BmpBuilder.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win/Resource.h"
#include "support/NullDirect3DDevice8.h"

namespace {

using ardentis::d3d8::ComPtr;
using ardentis::testing::BmpSpec;
using ardentis::testing::BuildBmp;
using Bytes = std::vector<std::uint8_t>;

// Fills each new level, padding included, so a byte that still holds it after a load counts as not
// written.
constexpr std::uint8_t kUnwritten = 0xCD;
// Differs from the D3DERR_INVALIDCALL that the fake returns for bad arguments, so a test can tell
// the injected failure from a misused LockRect.
constexpr HRESULT kLockFailure = D3DERR_OUTOFVIDEOMEMORY;

// What a fake texture was made with and what was written into it; it outlives the texture,
// so a test can look at a texture the code under test has already released.
struct TextureRecord {
  // One mip level: height rows of pitch bytes each. A 4 x 4 level with 12 bytes of padding has a
  // pitch of 28 and 112 bytes in all.
  struct Level {
    UINT width = 0;
    UINT height = 0;
    INT pitch = 0;
    Bytes bytes;

    // Finds a pixel at y * pitch + x * 4, so with a pitch of 28 the pixel (3, 1) starts at byte
    // 40. There is no range check: x and y must lie inside the level. The copy through memcpy
    // avoids reading the byte buffer through a pointer of another type.
    std::uint32_t At(UINT x, UINT y) const {
      std::uint32_t pixel;
      std::memcpy(&pixel, bytes.data() + std::size_t{y} * pitch + std::size_t{x} * 4, 4);
      return pixel;
    }
  };
  UINT width = 0;
  UINT height = 0;
  // Kept apart from levels.size(), since the device can be told to grant another number than was
  // asked for.
  UINT levelsAsked = 0;
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  std::vector<Level> levels;
  // Counts only locks that succeeded; a refused lock leaves it alone, so it can be compared
  // directly with unlocks.
  int locks = 0;
  int unlocks = 0;
  bool destroyed = false;
};

// The defaults describe a device that grants every request. Tests name just the fields they
// change, and designated initializers must follow the order of declaration here.
struct FakeDeviceOptions {
  DWORD maxTextureWidth = 4096;
  DWORD maxTextureHeight = 4096;
  bool capsFail = false;
  HRESULT createResult = D3D_OK;
  // The default of -1 matches no level, so no lock fails on purpose.
  int failLockAtLevel = -1;
  UINT levelsGranted = 0;  // 0: as many as asked
  INT pitchPadding = 12;   // bytes past each row, to catch writes that ignore the pitch
  // A lock that succeeds but hands out no memory, or rows shorter than the level's.
  bool lockGivesNoBits = false;
  bool lockGivesShortPitch = false;
};

// Writes everything it learns into the shared record and keeps none of it to itself. The
// destructor is protected, so outside code cannot delete a texture and has to release its
// reference, which is what the destroyed flag makes visible.
class FakeTexture : public ardentis::fakes::NullDirect3DTexture8 {
 public:
  FakeTexture(std::shared_ptr<TextureRecord> record, const FakeDeviceOptions& options)
      : record_(std::move(record)), options_(options) {}

  DWORD GetLevelCount() override { return static_cast<DWORD>(record_->levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level >= record_->levels.size() || desc == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *desc = D3DSURFACE_DESC{};
    desc->Format = record_->format;
    desc->Type = D3DRTYPE_TEXTURE;
    desc->Pool = record_->pool;
    desc->Width = record_->levels[level].width;
    desc->Height = record_->levels[level].height;
    return D3D_OK;
  }
  // Accepts only a lock of a whole level, so a loader that passes a rectangle fails. Bad arguments
  // and the injected failure return before the count goes up. The pointer handed out leads
  // straight into the record's bytes, so writes are visible there at once and UnlockRect has
  // nothing to copy back.
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    if (level >= record_->levels.size() || locked == nullptr || rect != nullptr) {
      return D3DERR_INVALIDCALL;
    }
    if (static_cast<int>(level) == options_.failLockAtLevel) {
      return kLockFailure;
    }
    ++record_->locks;
    const TextureRecord::Level& store = record_->levels[level];
    // The short pitch is one pixel less than the row needs: 28 bytes instead of 32 for a level 8
    // pixels wide.
    locked->Pitch =
        options_.lockGivesShortPitch ? static_cast<INT>(store.width * 4) - 4 : store.pitch;
    locked->pBits = options_.lockGivesNoBits ? nullptr : record_->levels[level].bytes.data();
    return D3D_OK;
  }
  // Counts the call without matching it to a lock; the tests compare the two totals instead.
  HRESULT UnlockRect(UINT level) override {
    if (level >= record_->levels.size()) {
      return D3DERR_INVALIDCALL;
    }
    ++record_->unlocks;
    return D3D_OK;
  }

 protected:
  ~FakeTexture() override { record_->destroyed = true; }

 private:
  std::shared_ptr<TextureRecord> record_;
  FakeDeviceOptions options_;
};

// Keeps one record for each texture it creates, in order of creation. An empty list after a load
// therefore shows that no texture was made.
class FakeDevice : public ardentis::fakes::NullDirect3DDevice8 {
 public:
  explicit FakeDevice(FakeDeviceOptions options) : options_(options) {}

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    // Leaves the caller's structure untouched, so a loader has only the result code to tell it
    // that the limits are unknown.
    if (options_.capsFail) {
      return D3DERR_INVALIDCALL;
    }
    *caps = D3DCAPS8{};
    caps->MaxTextureWidth = options_.maxTextureWidth;
    caps->MaxTextureHeight = options_.maxTextureHeight;
    return D3D_OK;
  }

  // Clears the out pointer first and adds no record when creation is set to fail. A levels
  // argument of 0 is not expanded into a full chain here: unless levelsGranted is set, it gives a
  // texture with no levels.
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    *texture = nullptr;
    if (FAILED(options_.createResult)) {
      return options_.createResult;
    }
    auto record = std::make_shared<TextureRecord>();
    record->width = width;
    record->height = height;
    record->levelsAsked = levels;
    record->usage = usage;
    record->format = format;
    record->pool = pool;
    const UINT count = options_.levelsGranted != 0 ? options_.levelsGranted : levels;
    for (UINT level = 0; level < count; ++level) {
      TextureRecord::Level store;
      // Each side halves on its own and stops at 1, so 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x
      // 1.
      store.width = std::max(1u, width >> level);
      store.height = std::max(1u, height >> level);
      store.pitch = static_cast<INT>(store.width * 4) + options_.pitchPadding;
      store.bytes.assign(std::size_t{store.height} * store.pitch, kUnwritten);
      record->levels.push_back(std::move(store));
    }
    // The device's own share of the record is what keeps it alive after the texture is destroyed.
    textures.push_back(record);
    *texture = new FakeTexture(record, options_);
    return D3D_OK;
  }

  std::vector<std::shared_ptr<TextureRecord>> textures;

 private:
  FakeDeviceOptions options_;
};

// A picture of distinct colours, top row first, opaque.
std::vector<std::uint32_t> Pattern(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Packs red, green and blue into the low 24 bits; pixel (1, 0) becomes 0x250517. The top
      // byte stays 0, which is why the tests add 0xFF000000 before they compare.
      pixels.push_back(((x * 37 + y * 11) & 0xFF) << 16 | ((x * 5 + y * 71) & 0xFF) << 8 |
                       ((x ^ y) * 23 & 0xFF));
    }
  }
  return pixels;
}

Bytes Bmp24(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> pixels) {
  BmpSpec spec;
  spec.width = static_cast<std::int32_t>(width);
  spec.height = static_cast<std::int32_t>(height);
  spec.pixels = std::move(pixels);
  return BuildBmp(spec);
}

// The mean of a 2 x 2 block (or a pair when a side is 1), each channel rounded to nearest.
std::uint32_t BlockMean(const TextureRecord::Level& upper, UINT x, UINT y) {
  // When the upper level is one pixel wide or high, the second index falls back onto the first, so
  // the block repeats its texels instead of reading past the edge.
  const UINT x1 = std::min(2 * x + 1, upper.width - 1);
  const UINT y1 = std::min(2 * y + 1, upper.height - 1);
  const std::uint32_t texels[] = {upper.At(2 * x, 2 * y), upper.At(x1, 2 * y), upper.At(2 * x, y1),
                                  upper.At(x1, y1)};
  // Pairs are counted twice, so the mean is the same.
  std::uint32_t result = 0;
  // Channels are summed one at a time so that a carry cannot spill into the neighbouring channel.
  for (unsigned shift : {0u, 8u, 16u, 24u}) {
    std::uint32_t sum = 0;
    for (std::uint32_t t : texels) {
      sum += (t >> shift) & 0xFF;
    }
    // Adding 2 before the division rounds halves up: the pair 1 and 2, counted twice, sums to 6
    // and gives 8 / 4 = 2.
    result |= ((sum + 2) / 4) << shift;
  }
  return result;
}

// Gives each test a module of its own, so resources registered in one test are not found in the
// next. TearDown destroys the module before the members go, so the registered bytes outlive it.
class D3DXTextureTest : public ::testing::Test {
 protected:
  void SetUp() override { module_ = ardentis::platform::CreateModuleObject(); }
  void TearDown() override { ardentis::platform::DestroyModuleObject(module_); }

  // Registers the bytes as a resource of the test's own module and loads it.
  HRESULT LoadResource(FakeDevice& device, Bytes bytes, ComPtr<IDirect3DTexture8>& texture) {
    // The bytes move into the fixture before their address is registered, so the pointer lasts as
    // long as the test. When the outer vector grows, the inner vectors are moved and keep their
    // buffers, so earlier addresses stay valid.
    resources_.push_back(std::move(bytes));
    // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns an HRESULT. Some tests load twice, so registering the same name again
    // has to succeed.
    EXPECT_TRUE(ardentis::platform::RegisterResource(module_, "PICTURE", resources_.back().data(),
                                                     resources_.back().size()));
    return D3DXCreateTextureFromResourceA(&device, module_, "PICTURE",
                                          texture.ReleaseAndGetAddressOf());
  }

  static ComPtr<FakeDevice> MakeDevice(FakeDeviceOptions options = {}) {
    return ComPtr<FakeDevice>::Adopt(new FakeDevice(options));
  }

  HMODULE module_ = nullptr;
  std::vector<Bytes> resources_;
};

TEST_F(D3DXTextureTest, TheLogoSizedPictureGetsAFullMipChain) {
  auto device = MakeDevice();
  const std::vector<std::uint32_t> picture = Pattern(32, 32);
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(LoadResource(*device, Bmp24(32, 32, picture), texture), D3D_OK);
  ASSERT_TRUE(texture);
  ASSERT_EQ(device->textures.size(), 1u);
  // Refers to the record held by the device, not to the texture, so it can still be read after the
  // texture is released below.
  const TextureRecord& record = *device->textures[0];
  EXPECT_EQ(record.width, 32u);
  EXPECT_EQ(record.height, 32u);
  // Sides of 32, 16, 8, 4, 2 and 1 make six levels, and each is locked and unlocked once.
  EXPECT_EQ(record.levelsAsked, 6u);
  EXPECT_EQ(record.usage, 0u);
  EXPECT_EQ(record.format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(record.pool, D3DPOOL_MANAGED);
  EXPECT_EQ(record.locks, 6);
  EXPECT_EQ(record.unlocks, 6);

  for (UINT y = 0; y < 32; ++y) {
    for (UINT x = 0; x < 32; ++x) {
      ASSERT_EQ(record.levels[0].At(x, y), 0xFF000000u | picture[y * 32 + x]) << x << "," << y;
    }
  }
  // Each level is checked against the stored level above it, not against the original picture, so
  // rounding carries down the chain just as it does in the expected values.
  for (std::size_t level = 1; level < record.levels.size(); ++level) {
    const TextureRecord::Level& store = record.levels[level];
    for (UINT y = 0; y < store.height; ++y) {
      for (UINT x = 0; x < store.width; ++x) {
        ASSERT_EQ(store.At(x, y), BlockMean(record.levels[level - 1], x, y))
            << "level " << level << " at " << x << "," << y;
      }
    }
  }

  // The caller holds the only reference.
  texture.Reset();
  EXPECT_TRUE(record.destroyed);
}

TEST_F(D3DXTextureTest, AResourceMayBeABitmapWithoutFileHeader) {
  auto device = MakeDevice();
  const std::vector<std::uint32_t> picture = Pattern(4, 2);
  const Bytes file = Bmp24(4, 2, picture);
  ComPtr<IDirect3DTexture8> texture;
  // Skips the 14 bytes of the bitmap file header, so the data starts with the info header, the
  // form in which Windows stores bitmap resources. A 4 x 2 picture needs no scaling, so pixel (3,
  // 1) is entry 1 * 4 + 3 = 7 unchanged.
  ASSERT_EQ(LoadResource(*device, Bytes(file.begin() + 14, file.end()), texture), D3D_OK);
  EXPECT_EQ(device->textures[0]->levels[0].At(3, 1), 0xFF000000u | picture[7]);
}

TEST_F(D3DXTextureTest, WritesOnlyWithinEachRowAtTheLockedPitch) {
  // With 40 bytes of padding the levels are 4, 2 and 1 pixels wide and have pitches of 56, 48 and
  // 44. A loader that stepped by width * 4 would put its second row into the padding of the first.
  auto device = MakeDevice(FakeDeviceOptions{.pitchPadding = 40});
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(LoadResource(*device, Bmp24(4, 4, Pattern(4, 4)), texture), D3D_OK);
  for (const TextureRecord::Level& store : device->textures[0]->levels) {
    for (UINT y = 0; y < store.height; ++y) {
      for (INT i = static_cast<INT>(store.width * 4); i < store.pitch; ++i) {
        ASSERT_EQ(store.bytes[std::size_t{y} * store.pitch + i], kUnwritten);
      }
    }
  }
}

// The first pair is the picture's size; the rest is what the loader should ask the device for.
struct SizeCase {
  std::uint32_t width, height;
  UINT textureWidth, textureHeight, levels;
};

// Adds WithParamInterface to the existing fixture, because TestWithParam would bring in a second
// testing::Test base.
class D3DXTextureSizes : public D3DXTextureTest, public ::testing::WithParamInterface<SizeCase> {};

// Any weighted mean of equal pixels is that same colour, so the expected value does not depend on
// the scaling weights. A pixel that was skipped, or blended with something outside the picture,
// would stand out.
TEST_P(D3DXTextureSizes, RoundsUpToPowersOfTwoAndKeepsAUniformColour) {
  const SizeCase& c = GetParam();
  auto device = MakeDevice();
  ComPtr<IDirect3DTexture8> texture;
  const std::uint32_t colour = 0x3C7A19u;
  ASSERT_EQ(LoadResource(*device,
                         Bmp24(c.width, c.height,
                               std::vector<std::uint32_t>(std::size_t{c.width} * c.height, colour)),
                         texture),
            D3D_OK);
  const TextureRecord& record = *device->textures[0];
  EXPECT_EQ(record.width, c.textureWidth);
  EXPECT_EQ(record.height, c.textureHeight);
  // Has to stop the test on a mismatch, since the loop below indexes the levels by the expected
  // count.
  ASSERT_EQ(record.levelsAsked, c.levels);
  for (UINT level = 0; level < c.levels; ++level) {
    const TextureRecord::Level& store = record.levels[level];
    ASSERT_EQ(store.width, std::max(1u, c.textureWidth >> level));
    ASSERT_EQ(store.height, std::max(1u, c.textureHeight >> level));
    for (UINT y = 0; y < store.height; ++y) {
      for (UINT x = 0; x < store.width; ++x) {
        ASSERT_EQ(store.At(x, y), 0xFF000000u | colour) << level << ": " << x << "," << y;
      }
    }
  }
}

// The level count follows from the larger rounded side: 3 x 5 becomes 4 x 8, and 8, 4, 2, 1 make
// four levels.
INSTANTIATE_TEST_SUITE_P(Sizes, D3DXTextureSizes,
                         ::testing::Values(SizeCase{1, 1, 1, 1, 1}, SizeCase{3, 5, 4, 8, 4},
                                           SizeCase{17, 2, 32, 2, 6}, SizeCase{64, 64, 64, 64, 7},
                                           SizeCase{1, 100, 1, 128, 8},
                                           SizeCase{33, 31, 64, 32, 7}));

TEST_F(D3DXTextureTest, AnOddSizedPictureIsScaledByArea) {
  // 3 x 1 greys 0, 90, 180 become 0, 60, 120, 180; then 30, 150; then 90.
  auto grey = [](std::uint32_t v) { return v << 16 | v << 8 | v; };
  auto device = MakeDevice();
  ComPtr<IDirect3DTexture8> texture;
  // Texture pixel 1 covers the source from 0.75 to 1.5, a quarter of grey 0 and half of grey 90,
  // so it is 45 / 0.75 = 60.
  ASSERT_EQ(LoadResource(*device, Bmp24(3, 1, {grey(0), grey(90), grey(180)}), texture), D3D_OK);
  const TextureRecord& record = *device->textures[0];
  ASSERT_EQ(record.levels.size(), 3u);
  const std::uint32_t opaque = 0xFF000000u;
  EXPECT_EQ(record.levels[0].At(0, 0), opaque | grey(0));
  EXPECT_EQ(record.levels[0].At(1, 0), opaque | grey(60));
  EXPECT_EQ(record.levels[0].At(2, 0), opaque | grey(120));
  EXPECT_EQ(record.levels[0].At(3, 0), opaque | grey(180));
  EXPECT_EQ(record.levels[1].At(0, 0), opaque | grey(30));
  EXPECT_EQ(record.levels[1].At(1, 0), opaque | grey(150));
  EXPECT_EQ(record.levels[2].At(0, 0), opaque | grey(90));
}

TEST_F(D3DXTextureTest, StaysWithinTheDeviceTextureLimits) {
  const struct {
    FakeDeviceOptions options;
    // The texture size expected, not the picture's. A side of 20 rounds up to 32 and is then cut
    // to each limit separately, so 8 x 4 does not keep the picture's proportions. Unknown or zero
    // limits leave 32 as it is.
    UINT width, height;
  } cases[] = {
      {FakeDeviceOptions{.maxTextureWidth = 8, .maxTextureHeight = 4}, 8, 4},
      // A device that does not tell its limits.
      {FakeDeviceOptions{.capsFail = true}, 32, 32},
      {FakeDeviceOptions{.maxTextureWidth = 0, .maxTextureHeight = 0}, 32, 32},
  };
  for (const auto& c : cases) {
    auto device = MakeDevice(c.options);
    ComPtr<IDirect3DTexture8> texture;
    ASSERT_EQ(LoadResource(*device, Bmp24(20, 20, Pattern(20, 20)), texture), D3D_OK);
    EXPECT_EQ(device->textures[0]->width, c.width);
    EXPECT_EQ(device->textures[0]->height, c.height);
  }
}

TEST_F(D3DXTextureTest, FillsTheLevelsTheDeviceGives) {
  // An 8 x 8 picture has a chain of four levels, but only two are granted. Locking a third returns
  // D3DERR_INVALIDCALL, so a loader that went by its own count and passed that error on would fail
  // here.
  auto device = MakeDevice(FakeDeviceOptions{.levelsGranted = 2});
  ComPtr<IDirect3DTexture8> texture;
  EXPECT_EQ(LoadResource(*device, Bmp24(8, 8, Pattern(8, 8)), texture), D3D_OK);
  EXPECT_EQ(device->textures[0]->locks, 2);
}

TEST_F(D3DXTextureTest, AFailingLockReleasesTheTextureWithoutWritingIt) {
  // Covers a failure on the very first level and one in the middle of the chain, when two levels
  // have already been locked and unlocked.
  for (int failing : {0, 2}) {
    SCOPED_TRACE(failing);
    auto device = MakeDevice(FakeDeviceOptions{.failLockAtLevel = failing});
    ComPtr<IDirect3DTexture8> texture;
    EXPECT_EQ(LoadResource(*device, Bmp24(8, 8, Pattern(8, 8)), texture), kLockFailure);
    EXPECT_FALSE(texture);
    const TextureRecord& record = *device->textures[0];
    EXPECT_TRUE(record.destroyed);
    EXPECT_EQ(record.locks, failing);
    EXPECT_EQ(record.unlocks, failing);
    // Starts at the failing level, since the levels before it may rightly have been filled.
    for (std::size_t level = failing; level < record.levels.size(); ++level) {
      for (std::uint8_t byte : record.levels[level].bytes) {
        ASSERT_EQ(byte, kUnwritten) << "level " << level;
      }
    }
  }
}

// The lock itself reports success here, so it must be paired with an unlock, and the error has to
// come from the loader's own check of the pointer and pitch. One lock in total shows that it stops
// at the first level.
TEST_F(D3DXTextureTest, AnUnusableLockIsUnlockedAndNothingIsWritten) {
  for (const FakeDeviceOptions& options : {FakeDeviceOptions{.lockGivesNoBits = true},
                                           FakeDeviceOptions{.lockGivesShortPitch = true}}) {
    auto device = MakeDevice(options);
    ComPtr<IDirect3DTexture8> texture;
    EXPECT_EQ(LoadResource(*device, Bmp24(8, 8, Pattern(8, 8)), texture), D3DERR_INVALIDCALL);
    EXPECT_FALSE(texture);
    const TextureRecord& record = *device->textures[0];
    EXPECT_TRUE(record.destroyed);
    EXPECT_EQ(record.locks, 1);
    EXPECT_EQ(record.unlocks, 1);
    for (std::uint8_t byte : record.levels[0].bytes) {
      ASSERT_EQ(byte, kUnwritten);
    }
  }
}

TEST_F(D3DXTextureTest, AFailingCreationIsPassedOn) {
  auto device = MakeDevice(FakeDeviceOptions{.createResult = D3DERR_OUTOFVIDEOMEMORY});
  ComPtr<IDirect3DTexture8> texture;
  EXPECT_EQ(LoadResource(*device, Bmp24(2, 2, Pattern(2, 2)), texture), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(texture);
}

TEST_F(D3DXTextureTest, MissingArgumentsAreInvalidCalls) {
  auto device = MakeDevice();
  // A non-null marker that is never followed: it shows that the loader clears the out pointer even
  // when it rejects the call. A plain pointer is used because a ComPtr would try to release the
  // marker.
  IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(0x1);
  EXPECT_EQ(D3DXCreateTextureFromResourceA(nullptr, module_, "PICTURE", &texture),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  texture = reinterpret_cast<IDirect3DTexture8*>(0x1);
  EXPECT_EQ(D3DXCreateTextureFromResourceA(device.Get(), module_, nullptr, &texture),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3DXCreateTextureFromResourceA(device.Get(), module_, "PICTURE", nullptr),
            D3DERR_INVALIDCALL);
  texture = reinterpret_cast<IDirect3DTexture8*>(0x1);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device.Get(), nullptr, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  // A missing file gives E_FAIL, so D3DERR_INVALIDCALL shows that the arguments are checked before
  // the path is tried.
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, "x.bmp", &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device.Get(), "x.bmp", nullptr), D3DERR_INVALIDCALL);
  EXPECT_TRUE(device->textures.empty());
}

TEST_F(D3DXTextureTest, AResourceNotRegisteredIsAFailure) {
  auto device = MakeDevice();
  IDirect3DTexture8* texture = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromResourceA(device.Get(), module_, "LOGO_BMP", &texture), E_FAIL);
  // The program's module does not see another module's resources.
  ASSERT_TRUE(ardentis::platform::RegisterResource(module_, "ONLY_HERE", "BM", 2));
  // Had the lookup found these two bytes, the result would be D3DXERR_INVALIDDATA; E_FAIL shows
  // that it found nothing.
  EXPECT_EQ(D3DXCreateTextureFromResourceA(device.Get(), nullptr, "ONLY_HERE", &texture), E_FAIL);
  EXPECT_EQ(texture, nullptr);
  EXPECT_TRUE(device->textures.empty());
}

TEST_F(D3DXTextureTest, TheProgramModuleIsFoundByNullAndByItsHandle) {
  auto device = MakeDevice();
  const Bytes picture = Bmp24(2, 2, Pattern(2, 2));
  // Takes no module and registers for the program itself. The lookups below spell the name in
  // lower case, so they also show that case does not matter.
  const ardentis::platform::ResourceRegistrar registrar("D3DX_TEST_PROGRAM_PICTURE", picture.data(),
                                                        picture.size());
  // The cast gives both list entries the same type; a bare nullptr beside an HMODULE would not
  // compile.
  for (HMODULE module : {static_cast<HMODULE>(nullptr), GetModuleHandleA(nullptr)}) {
    ComPtr<IDirect3DTexture8> texture;
    EXPECT_EQ(D3DXCreateTextureFromResourceA(device.Get(), module, "d3dx_test_program_picture",
                                             texture.ReleaseAndGetAddressOf()),
              D3D_OK);
  }
}

TEST_F(D3DXTextureTest, AResourceThatIsNoBitmapIsInvalidData) {
  auto device = MakeDevice();
  ComPtr<IDirect3DTexture8> texture;
  Bytes broken = Bmp24(4, 4, Pattern(4, 4));
  // Cuts the pixel data short while the headers still describe a full 4 x 4 picture.
  broken.resize(broken.size() - 8);
  EXPECT_EQ(LoadResource(*device, broken, texture), D3DXERR_INVALIDDATA);
  EXPECT_EQ(LoadResource(*device, Bytes{'B', 'M'}, texture), D3DXERR_INVALIDDATA);
  EXPECT_FALSE(texture);
  // The data is judged before the device is asked for a texture, so bad data leaves no record.
  EXPECT_TRUE(device->textures.empty());
}

// Gives each test a fresh directory and removes it with all its contents afterwards.
class D3DXTextureFileTest : public D3DXTextureTest {
 protected:
  void SetUp() override {
    D3DXTextureTest::SetUp();
    // Must be a writable string, since mkdtemp replaces the six X characters in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "d3dx_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set only once the directory exists. TearDown also runs after a failed SetUp, and remove_all
    // on an empty path then removes nothing.
    directory_ = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(directory_);
    D3DXTextureTest::TearDown();
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = directory_ / name;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can open the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  HRESULT LoadFile(const std::string& path) {
    ComPtr<IDirect3DTexture8> texture;
    const HRESULT result =
        D3DXCreateTextureFromFileA(device_.Get(), path.c_str(), texture.ReleaseAndGetAddressOf());
    // A texture must come back exactly when the call succeeds. It is released on return, but its
    // record stays in the device for the test to inspect.
    EXPECT_EQ(SUCCEEDED(result), static_cast<bool>(texture));
    return result;
  }

  std::filesystem::path directory_;
  // One device serves all loads of a test, so its texture list covers every call made so far.
  ComPtr<FakeDevice> device_ = MakeDevice();
};

TEST_F(D3DXTextureFileTest, ABitmapFileGivesTheSameTextureAsTheResource) {
  const std::vector<std::uint32_t> picture = Pattern(5, 3);
  EXPECT_EQ(LoadFile(Write("Logo.bmp", Bmp24(5, 3, picture))), D3D_OK);
  ASSERT_EQ(device_->textures.size(), 1u);
  const TextureRecord::Level& top = device_->textures[0]->levels[0];
  EXPECT_EQ(top.width, 8u);
  EXPECT_EQ(top.height, 4u);
  // The picture's corners land unmixed in the texture's corners.
  EXPECT_EQ(top.At(0, 0), 0xFF000000u | picture[0]);
  // Texture pixel (7, 3) covers columns 4.375 to 5 and rows 2.25 to 3, all inside source pixel (4,
  // 2), which is entry 2 * 5 + 4 = 14.
  EXPECT_EQ(top.At(7, 3), 0xFF000000u | picture[14]);
}

TEST_F(D3DXTextureFileTest, AWindowsStylePathIsTriedWithSlashes) {
  const std::string path = Write("Media/Logo.bmp", Bmp24(2, 2, Pattern(2, 2)));
  // A backslash is an ordinary character in a POSIX file name, so this path names no file as it
  // stands and opens only once the backslashes are turned into slashes.
  EXPECT_EQ(LoadFile(directory_.string() + "\\Media\\Logo.bmp"), D3D_OK);
  EXPECT_EQ(LoadFile(path), D3D_OK);
}

TEST_F(D3DXTextureFileTest, FilesThatCannotBeReadFailWithoutATexture) {
  const std::string fifo = (directory_ / "pipe.bmp").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Sparse, so nothing is written; the size alone must refuse it.
  const std::string huge = Write("huge.bmp", Bmp24(2, 2, Pattern(2, 2)));
  // Extends the file to 314,572,800 bytes behind a bitmap that is itself well formed.
  std::filesystem::resize_file(huge, std::uintmax_t{300} << 20);

  // E_FAIL stands for a path that yields no readable regular file, D3DXERR_INVALIDDATA for a file
  // whose size or content is refused.
  const struct {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {(directory_ / "missing.bmp").string(), E_FAIL},
      {"", E_FAIL},
      {directory_.string(), E_FAIL},
      {fifo, E_FAIL},  // would block a reader that opened it plainly
      {huge, D3DXERR_INVALIDDATA},
      {Write("empty.bmp", {}), D3DXERR_INVALIDDATA},
      {Write("text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}), D3DXERR_INVALIDDATA},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadFile(c.path), c.expected) << c.path;
  }
  EXPECT_TRUE(device_->textures.empty());
}

}  // namespace
