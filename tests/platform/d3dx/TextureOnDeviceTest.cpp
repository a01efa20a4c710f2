/*
 * Turns BMP pictures built in memory into textures and checks the results on a software device.
 * Load registers the bytes in the fixture's own module and calls D3DXCreateTextureFromResourceA;
 * level descriptions and TexelAt then show what arrived. SetUp builds window, Direct3D object,
 * device and module in that order, and TearDown takes them down in reverse, so the device is
 * released before the window it presents to.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3dx/BmpBuilder.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win/Resource.h"
#include "platform/win/Window.h"

namespace {

using ardentis::d3d8::ComPtr;

// The texture functions on the runtime's own software device, read back through its locks.
class D3DXOnSoftwareDevice : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown, hence the null
  // defaults of the handles.
  void SetUp() override {
    window_ = CreateWindowObject(64, 48);
    ardentis::d3d8::RuntimeConfig config;
    config.adapters = {ardentis::d3d8::AdapterKind::Software};
    direct3d_ = ComPtr<IDirect3D8>::Adopt(ardentis::d3d8::CreateDirect3D(config));
    ASSERT_TRUE(direct3d_);
    D3DPRESENT_PARAMETERS parameters{};
    // The back buffer size stays zero, which in windowed mode means the size of the window's
    // client area.
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &parameters, device_.ReleaseAndGetAddressOf()),
        D3D_OK);
    module_ = ardentis::platform::CreateModuleObject();
  }
  void TearDown() override {
    ardentis::platform::DestroyModuleObject(module_);
    device_.Reset();
    direct3d_.Reset();
    DestroyWindowObject(window_);
  }

  // The table keeps the address of the bytes, so they have to live until the create call returns.
  // A second Load replaces the entry. The HRESULT goes back unchecked because one test expects
  // failures.
  HRESULT Load(const std::vector<std::uint8_t>& bytes, ComPtr<IDirect3DTexture8>& texture) {
    EXPECT_TRUE(
        ardentis::platform::RegisterResource(module_, "LOGO_BMP", bytes.data(), bytes.size()));
    return D3DXCreateTextureFromResourceA(device_.Get(), module_, "LOGO_BMP",
                                          texture.ReleaseAndGetAddressOf());
  }

  // Works for 32-bit formats only. Pitch counts bytes, so the row is found on a byte pointer
  // first: (31, 31) lies at 31 * Pitch + 124. The texel is copied out before the unlock ends the
  // pointer's validity.
  static std::uint32_t TexelAt(IDirect3DTexture8* texture, UINT level, UINT x, UINT y) {
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* row = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
    const std::uint32_t texel = reinterpret_cast<const std::uint32_t*>(row)[x];
    texture->UnlockRect(level);
    return texel;
  }

  HWND window_ = nullptr;
  ComPtr<IDirect3D8> direct3d_;
  ComPtr<IDirect3DDevice8> device_;
  HMODULE module_ = nullptr;
};

TEST_F(D3DXOnSoftwareDevice, TheLogoBecomesAManagedTextureWithAFullChain) {
  ardentis::testing::BmpSpec spec;
  spec.width = 32;
  spec.height = 32;
  for (std::uint32_t i = 0; i < 32 * 32; ++i) {
    spec.pixels.push_back(i < 16 * 32 ? 0x204060u : 0xA0C0E0u);  // top half, bottom half
  }
  const std::vector<std::uint8_t> bytes = ardentis::testing::BuildBmp(spec);
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(Load(bytes, texture), D3D_OK);
  // 32, 16, 8, 4, 2 and 1 make six levels.
  ASSERT_EQ(texture->GetLevelCount(), 6u);
  for (UINT level = 0; level < 6; ++level) {
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u >> level);
    EXPECT_EQ(desc.Height, 32u >> level);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  }
  EXPECT_EQ(TexelAt(texture.Get(), 0, 0, 0), 0xFF204060u);
  EXPECT_EQ(TexelAt(texture.Get(), 0, 31, 31), 0xFFA0C0E0u);
  // 1 x 1: the mean of both halves.
  EXPECT_EQ(TexelAt(texture.Get(), 5, 0, 0), 0xFF6080A0u);
}

TEST_F(D3DXOnSoftwareDevice, APictureWiderThanTheDeviceAllowsIsScaledToItsLimit) {
  D3DCAPS8 caps{};
  ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
  ardentis::testing::BmpSpec spec;
  // One texel over the limit the device itself reports, so the test holds for whatever limit that
  // is.
  spec.width = static_cast<std::int32_t>(caps.MaxTextureWidth + 1);
  spec.height = 1;
  spec.pixels.assign(caps.MaxTextureWidth + 1, 0x123456u);
  ComPtr<IDirect3DTexture8> texture;
  ASSERT_EQ(Load(ardentis::testing::BuildBmp(spec), texture), D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, caps.MaxTextureWidth);
  EXPECT_EQ(desc.Height, 1u);
}

TEST_F(D3DXOnSoftwareDevice, InjectedFaultsAreReportedWithoutATexture) {
  ardentis::testing::BmpSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.pixels.assign(16, 0x808080u);
  const std::vector<std::uint8_t> bytes = ardentis::testing::BuildBmp(spec);
  // The two faults hit different stages: with Lock the texture already exists when the call fails,
  // and still none may reach the caller.
  for (auto point :
       {ardentis::d3d8::FaultPoint::CreateResource, ardentis::d3d8::FaultPoint::Lock}) {
    ASSERT_TRUE(ardentis::d3d8::InjectFault(device_.Get(), point, D3DERR_OUTOFVIDEOMEMORY));
    ComPtr<IDirect3DTexture8> texture;
    EXPECT_EQ(Load(bytes, texture), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(texture);
  }
  ComPtr<IDirect3DTexture8> texture;
  // Nothing clears the faults, so this success shows that each one was used up by the call it
  // broke.
  EXPECT_EQ(Load(bytes, texture), D3D_OK);
}

}  // namespace
