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

// Bytes per index of an index-buffer format: 2 or 4; 0 for a format that is none.
inline UINT IndexBytes(D3DFORMAT format) {
  return format == D3DFMT_INDEX16 ? 2 : format == D3DFMT_INDEX32 ? 4 : 0;
}

// The lowest and highest of count indices (count > 0) of an index format, from `first`.
template <class Index>
void IndexRange(const Index* first, std::uint64_t count, std::uint32_t& lowest,
                std::uint32_t& highest) {
  Index low = first[0], high = first[0];
  for (std::uint64_t i = 1; i < count; ++i) {
    low = std::min(low, first[i]);
    high = std::max(high, first[i]);
  }
  lowest = low;
  highest = high;
}

// The indices of an index buffer's memory: 16-bit or 32-bit by its format.
class IndexData {
 public:
  IndexData(const BYTE* data, UINT length, D3DFORMAT format)
      : data_(data), count_(length / IndexBytes(format)), wide_(format == D3DFMT_INDEX32) {}

  UINT Count() const { return count_; }
  bool Wide() const { return wide_; }
  const std::uint16_t* Words() const { return reinterpret_cast<const std::uint16_t*>(data_); }
  const std::uint32_t* Dwords() const { return reinterpret_cast<const std::uint32_t*>(data_); }
  std::uint32_t operator[](std::size_t i) const { return wide_ ? Dwords()[i] : Words()[i]; }

  // The lowest and highest of count indices from start (which must lie in the buffer).
  void Range(UINT start, UINT count, std::uint32_t& lowest, std::uint32_t& highest) const {
    if (wide_) {
      IndexRange(Dwords() + start, count, lowest, highest);
    } else {
      IndexRange(Words() + start, count, lowest, highest);
    }
  }

 private:
  const BYTE* data_;
  UINT count_;
  bool wide_;
};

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
