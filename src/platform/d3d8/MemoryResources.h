#pragma once

// What both devices keep of a resource in ordinary memory: the bytes of a vertex or index
// buffer with their lock rules, and a texture's levels. The software device draws from them;
// the OpenGL device mirrors them into OpenGL objects. Neither holds its device: they share
// only the device's fault switches, so they may outlive it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/FaultSwitches.h"
#include "platform/d3d8/RefCounted.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// The memory and lock rules shared by vertex and index buffers.
class BufferStorage {
 public:
  BufferStorage(UINT length, std::shared_ptr<FaultSwitches> faults)
      : data_(length, 0), faults_(std::move(faults)) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data);
  HRESULT Unlock();

  const BYTE* Data() const { return data_.data(); }
  UINT Length() const { return static_cast<UINT>(data_.size()); }

 private:
  std::vector<BYTE> data_;
  std::shared_ptr<FaultSwitches> faults_;
  unsigned locks_ = 0;
};

// The lowest and highest of count 16-bit indices (count > 0).
inline void IndexRange(const std::uint16_t* indices, std::uint64_t count, std::uint16_t& lowest,
                       std::uint16_t& highest) {
  std::uint16_t low = 0xFFFF, high = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    low = std::min(low, indices[i]);
    high = std::max(high, indices[i]);
  }
  lowest = low;
  highest = high;
}

// Bytes per texel of a texture or back-buffer format; 0 for a format the devices do not keep.
UINT BytesPerPixel(D3DFORMAT format);

// True for the texture formats the devices keep.
bool IsTextureFormat(D3DFORMAT format);

struct TextureLevel {
  UINT width = 0;
  UINT height = 0;
  UINT pitch = 0;  // bytes per row
  std::vector<BYTE> data;
  bool locked = false;
};

// A texture's levels in memory, with LockRect and the level descriptions.
class MemoryTexture final : public RefCounted<IDirect3DTexture8> {
 public:
  // levels 0 builds the full chain.
  MemoryTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                std::shared_ptr<FaultSwitches> faults);

  // The number of levels of a full chain for a width × height top level.
  static UINT FullChainLength(UINT width, UINT height);

  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  D3DFORMAT Format() const { return format_; }
  const std::vector<TextureLevel>& Levels() const { return levels_; }

 private:
  D3DFORMAT format_;
  DWORD usage_;
  D3DPOOL pool_;
  std::vector<TextureLevel> levels_;
  std::shared_ptr<FaultSwitches> faults_;
};

}  // namespace ardentis::d3d8
