#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3dx/BitmapDecoder.h"
#include "platform/d3dx/ImageScaling.h"
#include "platform/d3dx/d3dx8.h"

namespace {

using ardentis::bmp::Bitmap;
using ardentis::bmp::DecodeStatus;
using ardentis::d3d8::ComPtr;

// Room for the largest picture the decoder takes, at 32 bits per pixel, with its headers;
// anything larger is refused before it is read.
constexpr off_t kMaxFileBytes =
    static_cast<off_t>(ardentis::bmp::DecodeLimits{}.maxPixels * 4 + (off_t{1} << 20));
// The largest side made when the device does not tell its own limit.
constexpr UINT kDefaultMaxTextureSide = 4096;
constexpr UINT kMaxTextureSide = 16384;

HRESULT ResultOf(DecodeStatus status) {
  return status == DecodeStatus::OutOfMemory ? E_OUTOFMEMORY : D3DXERR_INVALIDDATA;
}

// Reads a regular file whole. A directory, a device or a pipe is refused without blocking.
HRESULT ReadRegularFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return E_FAIL;
  }
  HRESULT result = S_OK;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = E_FAIL;
  } else if (info.st_size > kMaxFileBytes) {
    result = D3DXERR_INVALIDDATA;
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        break;  // shrunk while being read: decode what is there
      }
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return result;
}

// Copies a level into the texture through a lock, row by row at the pitch the lock gives.
HRESULT FillLevel(IDirect3DTexture8* texture, UINT level, const Bitmap& image) {
  D3DLOCKED_RECT locked{};
  const HRESULT lock = texture->LockRect(level, &locked, nullptr, 0);
  if (FAILED(lock)) {
    return lock;
  }
  const std::size_t rowBytes = std::size_t{image.Width} * sizeof(std::uint32_t);
  if (locked.pBits == nullptr || locked.Pitch < 0 ||
      static_cast<std::size_t>(locked.Pitch) < rowBytes) {
    texture->UnlockRect(level);
    return D3DERR_INVALIDCALL;
  }
  auto* base = static_cast<std::uint8_t*>(locked.pBits);
  for (std::uint32_t y = 0; y < image.Height; ++y) {
    std::memcpy(base + std::size_t{y} * static_cast<std::size_t>(locked.Pitch),
                image.Pixels.data() + std::size_t{y} * image.Width, rowBytes);
  }
  return texture->UnlockRect(level);
}

UINT MaxSide(DWORD reported) {
  return reported == 0 ? kDefaultMaxTextureSide : std::min<UINT>(reported, kMaxTextureSide);
}

UINT TextureSide(std::uint32_t pictureSide, UINT maxSide) {
  UINT side = ardentis::bmp::RoundUpToPowerOfTwo(pictureSide);
  while (side > maxSide && side > 1) {
    side /= 2;
  }
  return side;
}

HRESULT CreateTextureFromPicture(IDirect3DDevice8* device, const Bitmap& picture,
                                 IDirect3DTexture8** result) {
  UINT maxWidth = kDefaultMaxTextureSide;
  UINT maxHeight = kDefaultMaxTextureSide;
  D3DCAPS8 caps{};
  if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
    maxWidth = MaxSide(caps.MaxTextureWidth);
    maxHeight = MaxSide(caps.MaxTextureHeight);
  }
  const UINT width = TextureSide(picture.Width, maxWidth);
  const UINT height = TextureSide(picture.Height, maxHeight);
  UINT levels = 1;
  while ((std::max(width, height) >> (levels - 1)) > 1) {
    ++levels;
  }

  ComPtr<IDirect3DTexture8> texture;
  const HRESULT created = device->CreateTexture(width, height, levels, 0, D3DFMT_X8R8G8B8,
                                                D3DPOOL_MANAGED, texture.ReleaseAndGetAddressOf());
  if (FAILED(created)) {
    return created;
  }
  if (!texture) {
    return E_FAIL;
  }
  // A device may hold fewer levels than asked for; each one it has is filled.
  const UINT filled = std::min<UINT>(levels, texture->GetLevelCount());
  if (filled == 0) {
    return D3DERR_INVALIDCALL;
  }
  Bitmap image = ardentis::bmp::ResampleBox(picture, width, height);
  for (UINT level = 0; level < filled; ++level) {
    if (level > 0) {
      image = ardentis::bmp::NextMipLevel(image);
    }
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(level, &desc)) || desc.Format != D3DFMT_X8R8G8B8 ||
        desc.Width != image.Width || desc.Height != image.Height) {
      return D3DERR_INVALIDCALL;
    }
    const HRESULT fill = FillLevel(texture.Get(), level, image);
    if (FAILED(fill)) {
      return fill;
    }
  }
  *result = texture.Detach();
  return D3D_OK;
}

enum class Source { File, Resource };

HRESULT CreateTextureFromBytes(IDirect3DDevice8* device, std::span<const std::uint8_t> bytes,
                               Source source, IDirect3DTexture8** result) {
  Bitmap picture;
  const DecodeStatus status = source == Source::File
                                  ? ardentis::bmp::DecodeBitmap(bytes, picture)
                                  : ardentis::bmp::DecodeBitmapResource(bytes, picture);
  if (status != DecodeStatus::Ok) {
    return ResultOf(status);
  }
  return CreateTextureFromPicture(device, picture, result);
}

// Nothing may leave the library as an exception; running out of memory is the only one
// expected.
template <class Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

extern "C" {

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path,
                                   IDirect3DTexture8** texture) {
  if (texture != nullptr) {
    *texture = nullptr;
  }
  if (device == nullptr || path == nullptr || texture == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  return Guarded([&] {
    std::vector<std::uint8_t> bytes;
    std::string name(path);
    HRESULT read = ReadRegularFile(name, bytes);
    // Paths built the Windows way ("Media\Logo.bmp") are tried with slashes when the name
    // itself is not a file.
    if (read == E_FAIL && name.find('\\') != std::string::npos) {
      std::replace(name.begin(), name.end(), '\\', '/');
      read = ReadRegularFile(name, bytes);
    }
    if (FAILED(read)) {
      return read;
    }
    return CreateTextureFromBytes(device, bytes, Source::File, texture);
  });
}

HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice8* device, HMODULE module, const char* name,
                                       IDirect3DTexture8** texture) {
  if (texture != nullptr) {
    *texture = nullptr;
  }
  if (device == nullptr || name == nullptr || texture == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  return Guarded([&] {
    const auto resource = ardentis::platform::FindResourceBytes(module, name);
    if (!resource) {
      return E_FAIL;
    }
    return CreateTextureFromBytes(device, {resource->Data, resource->Size}, Source::Resource,
                                  texture);
  });
}

}  // extern "C"
