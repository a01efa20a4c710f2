#pragma once

// The software device's resources: vertex and index buffers, textures with their mip levels,
// and the back buffer surface. They keep their data in ordinary memory. A resource does not
// hold its device; it shares only the device's fault switches, so it may outlive the device.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/SoftwareDeviceControl.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// The injected faults of one device, shared with its resources.
class FaultSwitches {
 public:
  void Set(FaultPoint point, HRESULT result, unsigned count);
  void Clear();
  // True (with the code to answer) when a fault is pending at point; uses one.
  bool Take(FaultPoint point, HRESULT& result);

 private:
  struct Pending {
    HRESULT result = S_OK;
    unsigned count = 0;
  };
  Pending pending_[4];
};

template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  ~RefCounted() override = default;

 private:
  std::atomic<ULONG> references_{1};
};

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

class SoftwareVertexBuffer final : public RefCounted<IDirect3DVertexBuffer8> {
 public:
  SoftwareVertexBuffer(UINT length, DWORD fvf, std::shared_ptr<FaultSwitches> faults)
      : storage_(length, std::move(faults)), fvf_(fvf) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    return storage_.Lock(offset, size, data);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }

  const BufferStorage& Storage() const { return storage_; }
  DWORD Fvf() const { return fvf_; }

 private:
  BufferStorage storage_;
  DWORD fvf_;
};

class SoftwareIndexBuffer final : public RefCounted<IDirect3DIndexBuffer8> {
 public:
  SoftwareIndexBuffer(UINT length, std::shared_ptr<FaultSwitches> faults)
      : storage_(length, std::move(faults)) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    return storage_.Lock(offset, size, data);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }

  // 16-bit indices.
  UINT IndexCount() const { return storage_.Length() / 2; }
  const std::uint16_t* Indices() const {
    return reinterpret_cast<const std::uint16_t*>(storage_.Data());
  }

 private:
  BufferStorage storage_;
};

// Bytes per texel of a texture or back-buffer format; 0 for a format the device does not keep.
UINT BytesPerPixel(D3DFORMAT format);
// True for the texture formats the device keeps.
bool IsTextureFormat(D3DFORMAT format);

struct TextureLevel {
  UINT width = 0;
  UINT height = 0;
  UINT pitch = 0;  // bytes per row
  std::vector<BYTE> data;
  bool locked = false;
};

class SoftwareTexture final : public RefCounted<IDirect3DTexture8> {
 public:
  // levels 0 builds the full chain.
  SoftwareTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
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

// The back buffer's pixels: X8R8G8B8 or R5G6B5, rows top first, tightly packed.
struct ColorBuffer {
  UINT width = 0;
  UINT height = 0;
  D3DFORMAT format = D3DFMT_X8R8G8B8;
  std::vector<std::uint32_t> pixels32;  // X8R8G8B8
  std::vector<std::uint16_t> pixels16;  // R5G6B5

  ColorBuffer(UINT w, UINT h, D3DFORMAT f);
  // Every pixel as X8R8G8B8 (alpha 0xFF), top row first.
  void CopyAsX8R8G8B8(std::vector<std::uint32_t>& out) const;
};

class SoftwareSurface final : public RefCounted<IDirect3DSurface8> {
 public:
  explicit SoftwareSurface(std::shared_ptr<ColorBuffer> buffer) : buffer_(std::move(buffer)) {}

  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

 private:
  std::shared_ptr<ColorBuffer> buffer_;
};

}  // namespace ardentis::d3d8
