/*
 * Keeps buffers and textures in ordinary memory and copies them to OpenGL objects when they are
 * bound. Lock and Unlock mark contents as changed, by a version number for buffers and a flag per
 * level for textures; Bind creates the object on first use, uploads what is marked and clears the
 * mark. Contents still locked at that moment keep their mark, since the program may go on writing
 * through the pointer it holds.
 */
#include "platform/d3d8/gl/GlResources.h"

#include <algorithm>

namespace ardentis::d3d8::gl {

namespace {

struct UploadFormat {
  GLint internalFormat;
  GLenum format;
  GLenum type;
};

// The _REV types name components from the lowest bits up, so with GL_BGRA the word 0xFF204060
// reads as blue 0x60, green 0x40, red 0x20 and alpha 0xFF, which is Direct3D's layout. The texels
// need no reordering before the upload.
UploadFormat UploadFormatOf(D3DFORMAT format, bool rgb565) {
  switch (format) {
    case D3DFMT_A4R4G4B4:
      return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_R5G6B5:
      return {rgb565 ? GL_RGB565 : GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
      return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A1R5G5B5:
      return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    default:  // X8R8G8B8: the unused byte does not reach the texture, whose alpha reads 1
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
  }
}

}  // namespace

GlBufferStore::~GlBufferStore() {
  // The name means something only in its own context, which must therefore be current before the
  // delete.
  if (name_ != 0 && context_->MakeCurrent()) {
    context_->gl().DeleteBuffers(1, &name_);
  }
}

HRESULT GlBufferStore::Lock(UINT offset, UINT size, BYTE** data) {
  const HRESULT result = storage_.Lock(offset, size, data);
  if (SUCCEEDED(result)) {
    ++locks_;
    ++version_;
  }
  return result;
}

HRESULT GlBufferStore::Unlock() {
  const HRESULT result = storage_.Unlock();
  if (SUCCEEDED(result)) {
    --locks_;
    // Writes through the pointer go on until the unlock; the contents uploaded before it
    // may be stale.
    ++version_;
  }
  return result;
}

GLuint GlBufferStore::Bind(GLenum target) {
  const GlFunctions& gl = context_->gl();
  if (name_ == 0) {
    gl.GenBuffers(1, &name_);
  }
  gl.BindBuffer(target, name_);
  // Versions start at 1 and uploaded_ at 0, so the first bind uploads. A lock then gives version
  // 2; a bind during it uploads but records 0; the unlock gives 3, and the next bind uploads once
  // more and records 3.
  if (uploaded_ != version_) {
    gl.BufferData(target, static_cast<GLsizeiptr>(storage_.Length()), storage_.Data(),
                  GL_DYNAMIC_DRAW);
    // A buffer still locked may change before it is unlocked: upload it again next time.
    uploaded_ = locks_ == 0 ? version_ : 0;
  }
  return name_;
}

void GlIndexBuffer::Range(UINT start, UINT count, std::uint32_t& lowest, std::uint32_t& highest) {
  // Version 0 never occurs in the store, so the empty initial answer matches no request.
  if (range_.version != store_.Version() || range_.start != start || range_.count != count) {
    std::uint32_t low = 0, high = 0;
    Indices().Range(start, count, low, high);
    range_ = {store_.Version(), start, count, low, high};
  }
  lowest = range_.lowest;
  highest = range_.highest;
}

// dirty_ and locked_ are sized from the member levels_, as the parameter has been moved from by
// then; levels_ must stay declared before them.
GlTexture::GlTexture(ComPtr<MemoryTexture> levels, std::shared_ptr<GlContext> context, bool rgb565)
    : levels_(std::move(levels)),
      context_(std::move(context)),
      rgb565_(rgb565),
      dirty_(levels_->Levels().size(), true),
      locked_(levels_->Levels().size(), false) {}

GlTexture::~GlTexture() {
  if (name_ != 0 && context_->MakeCurrent()) {
    context_->gl().DeleteTextures(1, &name_);
  }
}

HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  const HRESULT result = levels_->LockRect(level, lockedRect, rect, flags);
  if (SUCCEEDED(result)) {
    dirty_[level] = true;
    locked_[level] = true;
  }
  return result;
}

HRESULT GlTexture::UnlockRect(UINT level) {
  const HRESULT result = levels_->UnlockRect(level);
  if (SUCCEEDED(result)) {
    dirty_[level] = true;
    locked_[level] = false;
  }
  return result;
}

void GlTexture::Bind(const GlSamplerParameters& sampler) {
  const GlFunctions& gl = context_->gl();
  const bool first = name_ == 0;
  if (first) {
    gl.GenTextures(1, &name_);
  }
  gl.BindTexture(GL_TEXTURE_2D, name_);
  const auto& levels = levels_->Levels();
  if (first) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Three levels give a maximum of 2. OpenGL's default expects a chain down to 1x1, and a
    // shorter one would be incomplete under a mipmap filter.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size()) - 1);
  }
  const UploadFormat format = UploadFormatOf(levels_->Format(), rgb565_);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (!dirty_[i]) {
      continue;
    }
    const TextureLevel& level = levels[i];
    gl.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), format.internalFormat,
                  static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                  format.format, format.type, level.data.data());
    dirty_[i] = locked_[i];
  }
  // Sampling settings live in the texture object, so sampler_ remembers them per texture.
  if (first || sampler.minFilter != sampler_.minFilter) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
  }
  if (first || sampler.magFilter != sampler_.magFilter) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
  }
  if (first || sampler.wrapS != sampler_.wrapS) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampler.wrapS);
  }
  if (first || sampler.wrapT != sampler_.wrapT) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampler.wrapT);
  }
  sampler_ = sampler;
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  // 640 x 480 in R5G6B5 gives a size of 614400 bytes.
  const UINT bytes = format_ == D3DFMT_R5G6B5 ? 2 : 4;
  *desc = D3DSURFACE_DESC{format_,
                          D3DRTYPE_SURFACE,
                          D3DUSAGE_RENDERTARGET,
                          D3DPOOL_DEFAULT,
                          width_ * height_ * bytes,
                          D3DMULTISAMPLE_NONE,
                          width_,
                          height_};
  return D3D_OK;
}

}  // namespace ardentis::d3d8::gl
