#pragma once

// The software device's resources: vertex and index buffers over the shared buffer memory,
// and the back buffer with its surface. Its textures are the shared MemoryTexture.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/MemoryResources.h"
#include "platform/d3d8/RefCounted.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8::software {

class SoftwareVertexBuffer final : public RefCounted<IDirect3DVertexBuffer8> {
 public:
  SoftwareVertexBuffer(UINT length, DWORD fvf, std::shared_ptr<FaultSwitches> faults)
      : storage_(length, std::move(faults)), fvf_(fvf) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    return storage_.Lock(offset, size, data);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }

  const BYTE* Data() const { return storage_.Data(); }
  UINT Length() const { return storage_.Length(); }
  DWORD Fvf() const { return fvf_; }

 private:
  BufferStorage storage_;
  DWORD fvf_;
};

class SoftwareIndexBuffer final : public RefCounted<IDirect3DIndexBuffer8> {
 public:
  SoftwareIndexBuffer(UINT length, D3DFORMAT format, std::shared_ptr<FaultSwitches> faults)
      : storage_(length, std::move(faults)), format_(format) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    return storage_.Lock(offset, size, data);
  }
  HRESULT Unlock() override { return storage_.Unlock(); }

  D3DFORMAT Format() const { return format_; }
  IndexData Indices() const { return IndexData(storage_.Data(), storage_.Length(), format_); }
  UINT IndexCount() const { return Indices().Count(); }
  // The lowest and highest of count indices from start (which must lie in the buffer).
  void Range(UINT start, UINT count, std::uint32_t& lowest, std::uint32_t& highest) const {
    Indices().Range(start, count, lowest, highest);
  }

 private:
  BufferStorage storage_;
  D3DFORMAT format_;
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

}  // namespace ardentis::d3d8::software
