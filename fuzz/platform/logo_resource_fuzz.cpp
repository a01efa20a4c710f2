// The path the program's built-in logo takes: bytes registered as the program's resource
// "LOGO_BMP", found again by name and turned into a texture on a device, with its whole mip
// chain. Whatever the bytes, the texture is made exactly when the bitmap decodes, fits what
// the device allows, and is opaque; otherwise the result is a decoding failure and no
// texture. Devices that report their texture limits, one that reports none, and one that
// cannot make textures at all.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3dx/BitmapDecoder.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win/Resource.h"
#include "support/RecordingDirect3DDevice8.h"

namespace {

using ardentis::d3d8::ComPtr;
using ardentis::fakes::MemoryTexture;
using ardentis::fakes::RecordingDirect3DDevice8;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool PowerOfTwo(UINT value) {
  return value != 0 && (value & (value - 1)) == 0;
}

void CheckTexture(UINT maxWidth, UINT maxHeight, bool decodes) {
  auto device = ComPtr<RecordingDirect3DDevice8>::Adopt(new RecordingDirect3DDevice8);
  device->Caps.MaxTextureWidth = maxWidth;
  device->Caps.MaxTextureHeight = maxHeight;
  IDirect3DTexture8* texture = nullptr;
  // Resource names are found without regard to letter case, as the program's is.
  const HRESULT result = D3DXCreateTextureFromResourceA(
      device.Get(), GetModuleHandleA(nullptr), maxWidth == 0 ? "logo_bmp" : "LOGO_BMP", &texture);
  if (!decodes) {
    Check(result == D3DXERR_INVALIDDATA || result == E_OUTOFMEMORY);
    Check(texture == nullptr);
    return;
  }
  Check(result == D3D_OK && texture != nullptr);
  const auto* memory = static_cast<MemoryTexture*>(texture);
  const UINT width = memory->Width();
  const UINT height = memory->Height();
  Check(PowerOfTwo(width) && PowerOfTwo(height));
  Check(width <= (maxWidth == 0 ? 4096u : maxWidth) &&
        height <= (maxHeight == 0 ? 4096u : maxHeight));
  const UINT levels = texture->GetLevelCount();
  Check(levels >= 1);
  const UINT last = levels - 1;
  Check(memory->Width(last) == 1 && memory->Height(last) == 1);
  for (UINT level = 0; level < levels; ++level) {
    // Only small levels are looked at texel by texel, to keep runs fast.
    if (std::uint64_t{memory->Width(level)} * memory->Height(level) > 4096) {
      continue;
    }
    for (UINT y = 0; y < memory->Height(level); ++y) {
      for (UINT x = 0; x < memory->Width(level); ++x) {
        Check((memory->Texel(x, y, level) >> 24) == 0xFF);
      }
    }
  }
  Check(texture->Release() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The registered bytes stay where they are, as the program's array does.
  static const std::uint8_t kEmpty = 0;
  const std::uint8_t* bytes = size == 0 ? &kEmpty : data;
  const ardentis::platform::ResourceRegistrar logo("LOGO_BMP", bytes, size);
  Check(logo.Registered());

  ardentis::bmp::Bitmap bitmap;
  const bool decodes = ardentis::bmp::DecodeBitmapResource(std::span(data, size), bitmap) ==
                       ardentis::bmp::DecodeStatus::Ok;
  CheckTexture(4096, 4096, decodes);
  CheckTexture(16, 0, decodes);
  CheckTexture(0, 0, decodes);

  // A device that cannot make the texture: its failure comes back, and nothing else.
  auto device = ComPtr<RecordingDirect3DDevice8>::Adopt(new RecordingDirect3DDevice8);
  device->Faults.CreateTexture = E_OUTOFMEMORY;
  IDirect3DTexture8* texture = nullptr;
  const HRESULT result =
      D3DXCreateTextureFromResourceA(device.Get(), nullptr, "LOGO_BMP", &texture);
  Check(texture == nullptr);
  Check(decodes ? result == E_OUTOFMEMORY
                : result == D3DXERR_INVALIDDATA || result == E_OUTOFMEMORY);
  return 0;
}
