#pragma once

// The OpenGL device's resources. Each keeps its contents in ordinary memory, where Lock and
// LockRect hand them out exactly as the software device's do, and mirrors them into an
// OpenGL object that it uploads at the first draw after they changed. A resource shares the
// device's context, so that it can delete its OpenGL object also after the device is gone.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/MemoryResources.h"
#include "platform/d3d8/RefCounted.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/gl/EglContext.h"
#include "platform/d3d8/gl/GlStateMapping.h"

namespace ardentis::d3d8::gl {

// The memory of a vertex or index buffer and its OpenGL buffer object.
class GlBufferStore {
 public:
  GlBufferStore(UINT length, std::shared_ptr<FaultSwitches> faults,
                std::shared_ptr<GlContext> context)
      : storage_(length, std::move(faults)), context_(std::move(context)) {}
  ~GlBufferStore();
  GlBufferStore(const GlBufferStore&) = delete;
  GlBufferStore& operator=(const GlBufferStore&) = delete;

  HRESULT Lock(UINT offset, UINT size, BYTE** data);
  HRESULT Unlock();

  const BYTE* Data() const { return storage_.Data(); }
  UINT Length() const { return storage_.Length(); }
  // Moves on whenever the contents may have changed (at every lock).
  std::uint64_t Version() const { return version_; }
  // The context whose buffer object this is.
  const GlContext* Context() const { return context_.get(); }

  // Binds the buffer object to target, uploading the contents if they changed; returns its
  // name. The context must be current.
  GLuint Bind(GLenum target);

 private:
  BufferStorage storage_;
  std::shared_ptr<GlContext> context_;
  GLuint name_ = 0;
  std::uint64_t version_ = 1;
  std::uint64_t uploaded_ = 0;  // the version the buffer object holds
  unsigned locks_ = 0;
};

class GlVertexBuffer final : public RefCounted<IDirect3DVertexBuffer8> {
 public:
  GlVertexBuffer(UINT length, DWORD fvf, std::shared_ptr<FaultSwitches> faults,
                 std::shared_ptr<GlContext> context)
      : store_(length, std::move(faults), std::move(context)), fvf_(fvf) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    return store_.Lock(offset, size, data);
  }
  HRESULT Unlock() override { return store_.Unlock(); }

  GlBufferStore& Store() { return store_; }
  const GlBufferStore& Store() const { return store_; }
  const BYTE* Data() const { return store_.Data(); }
  UINT Length() const { return store_.Length(); }
  DWORD Fvf() const { return fvf_; }

 private:
  ~GlVertexBuffer() override = default;

  GlBufferStore store_;
  DWORD fvf_;
};

class GlIndexBuffer final : public RefCounted<IDirect3DIndexBuffer8> {
 public:
  GlIndexBuffer(UINT length, D3DFORMAT format, std::shared_ptr<FaultSwitches> faults,
                std::shared_ptr<GlContext> context)
      : store_(length, std::move(faults), std::move(context)), format_(format) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    return store_.Lock(offset, size, data);
  }
  HRESULT Unlock() override { return store_.Unlock(); }

  GlBufferStore& Store() { return store_; }
  const GlBufferStore& Store() const { return store_; }
  D3DFORMAT Format() const { return format_; }
  IndexData Indices() const { return IndexData(store_.Data(), store_.Length(), format_); }
  UINT IndexCount() const { return Indices().Count(); }
  // The lowest and highest of count indices from start (which must lie in the buffer).
  // Remembers the last answer, since a frame draws the same range again and again.
  void Range(UINT start, UINT count, std::uint32_t& lowest, std::uint32_t& highest);

 private:
  ~GlIndexBuffer() override = default;

  GlBufferStore store_;
  D3DFORMAT format_;
  struct RangeAnswer {
    std::uint64_t version = 0;
    UINT start = 0, count = 0;
    std::uint32_t lowest = 0, highest = 0;
  } range_;
};

// A texture: its levels in memory (a MemoryTexture, which also does the locking) and an
// OpenGL texture object with the same levels.
class GlTexture final : public RefCounted<IDirect3DTexture8> {
 public:
  GlTexture(ComPtr<MemoryTexture> levels, std::shared_ptr<GlContext> context, bool rgb565);

  DWORD GetLevelCount() override { return levels_->GetLevelCount(); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    return levels_->GetLevelDesc(level, desc);
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  // Binds the texture to GL_TEXTURE_2D of the active unit with the given sampling, uploading
  // the levels that changed. The context must be current.
  void Bind(const GlSamplerParameters& sampler);
  // The context whose texture object this is.
  const GlContext* Context() const { return context_.get(); }

 private:
  ~GlTexture() override;

  ComPtr<MemoryTexture> levels_;
  std::shared_ptr<GlContext> context_;
  bool rgb565_;
  GLuint name_ = 0;
  std::vector<bool> dirty_;  // per level: changed since the last upload
  std::vector<bool> locked_;
  GlSamplerParameters sampler_;
};

// The back buffer as GetBackBuffer hands it out: it describes the buffer it was made for.
class GlSurface final : public RefCounted<IDirect3DSurface8> {
 public:
  GlSurface(UINT width, UINT height, D3DFORMAT format)
      : width_(width), height_(height), format_(format) {}

  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

 private:
  ~GlSurface() override = default;

  UINT width_, height_;
  D3DFORMAT format_;
};

}  // namespace ardentis::d3d8::gl
