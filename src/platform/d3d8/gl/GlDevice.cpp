#include "platform/d3d8/gl/GlDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/DeviceFrontEnd.h"
#include "platform/d3d8/DeviceMath.h"
#include "platform/d3d8/MemoryResources.h"
#include "platform/d3d8/gl/GlResources.h"
#include "platform/d3d8/gl/GlShadedCounter.h"
#include "platform/d3d8/gl/GlStateCache.h"
#include "platform/win/Clock.h"

namespace ardentis::d3d8::gl {

namespace {

using GlFrontEnd = DeviceFrontEnd<GlTexture, GlVertexBuffer, GlIndexBuffer>;

// A pre-transformed vertex as the device hands it to OpenGL: the position multiplied by
// w = 1/rhw, so that OpenGL's division gives the pixel back and its interpolation is as
// perspective-correct as Direct3D's.
struct ScreenVertex {
  float x, y, z, w;
  std::uint32_t color;
  float u, v;
};

// The OpenGL back end of the front end: at each draw its state cache sends OpenGL what changed
// of the fixed-function state; it draws into a framebuffer object and presents by reading it
// back.
class GlDevice final : public GlFrontEnd {
 public:
  GlDevice(const GlDeviceSetup& setup, std::shared_ptr<GlContext> context)
      : GlFrontEnd(setup), display_(setup.display), context_(std::move(context)) {}

  // Sets up the context and the framebuffer; false when the driver refuses the target.
  bool Start(const Presentation& presentation) {
    const GlFunctions& gl = context_->gl();
    gl.Disable(GL_DITHER);
    gl.Disable(GL_DEPTH_TEST);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    cache_.Start();
    shaded_.Create(display_.info.pipelineStatistics);
    gl.GenFramebuffers(1, &framebuffer_);
    gl.GenRenderbuffers(1, &renderbuffer_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               renderbuffer_);
    return SUCCEEDED(UsePresentation(presentation));
  }

  // ---- DeviceControl

  // Only where the driver has the query, and only while the counted analysis asks for it.
  bool CountsShadedVertices() const override { return shaded_.Available(); }
  bool SetShadedCounting(bool on) override {
    return context_->MakeCurrent() && shaded_.SetCounting(on);
  }

  bool GetDriverStrings(DriverStrings& strings) const override {
    strings.vendor = display_.info.vendor;
    strings.renderer = display_.info.renderer;
    return true;
  }

  bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, UINT& width,
                      UINT& height) const override {
    if (!context_->MakeCurrent()) {
      return false;
    }
    ReadFrame(pixels);
    width = CurrentPresentation().width;
    height = CurrentPresentation().height;
    return true;
  }

 private:
  ~GlDevice() override {
    // Resources may outlive the device; they keep the context alive. What is the device's
    // own goes now.
    if (context_->MakeCurrent()) {
      const GlFunctions& gl = context_->gl();
      shaded_.Destroy();
      cache_.Destroy();
      gl.DeleteRenderbuffers(1, &renderbuffer_);
      gl.DeleteFramebuffers(1, &framebuffer_);
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
      gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      gl.BindTexture(GL_TEXTURE_2D, 0);
    }
  }

  // ---- The front end's back end

  // A resource of this device: another device's OpenGL objects live in another context.
  bool IsOwn(const GlTexture& texture) const override {
    return texture.Context() == context_.get();
  }
  bool IsOwn(const GlVertexBuffer& buffer) const override {
    return buffer.Store().Context() == context_.get();
  }
  bool IsOwn(const GlIndexBuffer& buffer) const override {
    return buffer.Store().Context() == context_.get();
  }

  bool Available() const override { return context_->MakeCurrent(); }

  HRESULT UsePresentation(const Presentation& presentation) override {
    cache_.Forget();
    const GlFunctions& gl = context_->gl();
    const bool sixteen = presentation.format == D3DFMT_R5G6B5;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    const auto width = static_cast<GLsizei>(presentation.width);
    const auto height = static_cast<GLsizei>(presentation.height);
    // RGBA rather than RGB: drivers keep it as it is read back. The target keeps no alpha of
    // its own: the alpha is 1 from every clear and drawing leaves it, so that a blend reading
    // the target's alpha reads 1.
    gl.RenderbufferStorage(GL_RENDERBUFFER, sixteen ? GL_RGB565 : GL_RGBA8, width, height);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    ClearTarget(0, nullptr, 0);
    gl.Viewport(0, 0, width, height);
    Presented(presentation);
    surface_ = ComPtr<GlSurface>::Adopt(
        new GlSurface(presentation.width, presentation.height, presentation.format));
    return D3D_OK;
  }

  IDirect3DSurface8* BackBufferSurface() const override { return surface_.Get(); }

  void ShowFrame(HWND window) override {
    const auto start = std::chrono::steady_clock::now();
    // The frame is finished before it is shown, so that whoever times frames times this
    // frame's work. A shaded count ends with the frame's last draw; asking for it after the
    // wait costs nothing more.
    shaded_.End();
    context_->gl().Finish();
    shaded_.Collect();
    ReadFrame(presentPixels_);
    platform::PresentedFrame frame;
    frame.Width = static_cast<int>(CurrentPresentation().width);
    frame.Height = static_cast<int>(CurrentPresentation().height);
    frame.Pitch = frame.Width * 4;
    frame.Pixels = presentPixels_.data();
    // A window without a sink shows nothing; the frame is still presented.
    PresentToWindow(window, frame);
    AdvanceVirtualClock(start);
  }

  // OpenGL has no query of a post-transform vertex cache: the driver cannot report one.
  bool ReportVertexCache(D3DDEVINFO_VCACHE&) const override { return false; }

  IDirect3DVertexBuffer8* MakeVertexBuffer(UINT length, DWORD fvf) override {
    return new GlVertexBuffer(length, fvf, Faults(), context_);
  }
  IDirect3DIndexBuffer8* MakeIndexBuffer(UINT length, D3DFORMAT format) override {
    return new GlIndexBuffer(length, format, Faults(), context_);
  }
  IDirect3DTexture8* MakeTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool) override {
    auto levelStore = ComPtr<MemoryTexture>::Adopt(
        new MemoryTexture(width, height, levels, usage, format, pool, Faults()));
    return new GlTexture(std::move(levelStore), context_, display_.info.rgb565);
  }

  void ClearTarget(DWORD count, const D3DRECT* rects, D3DCOLOR color) override {
    const GlFunctions& gl = context_->gl();
    float c[4];
    UnpackColor(color, c[0], c[1], c[2], c[3]);
    if (CurrentPresentation().format == D3DFMT_R5G6B5) {
      // Keep the top bits of each channel, as a 16-bit target stores them.
      c[0] = static_cast<float>((color >> 19) & 0x1F) / 31.0f;
      c[1] = static_cast<float>((color >> 10) & 0x3F) / 63.0f;
      c[2] = static_cast<float>((color >> 3) & 0x1F) / 31.0f;
    }
    gl.ClearColor(c[0], c[1], c[2], 1.0f);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const LONG width = static_cast<LONG>(CurrentPresentation().width);
    const LONG height = static_cast<LONG>(CurrentPresentation().height);
    if (count == 0) {
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      return;
    }
    gl.Enable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < count; ++i) {
      const LONG x1 = std::max<LONG>(rects[i].x1, 0), y1 = std::max<LONG>(rects[i].y1, 0);
      const LONG x2 = std::min(rects[i].x2, width), y2 = std::min(rects[i].y2, height);
      if (x1 < x2 && y1 < y2) {
        gl.Scissor(x1, height - y2, x2 - x1, y2 - y1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
      }
    }
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  }

  DrawWork DrawTriangles(const CheckedDraw& draw) override {
    const auto start = std::chrono::steady_clock::now();
    const VertexLayout& layout = draw.layout;
    cache_.PrepareDraw(Current(), TakeStateChanges(), layout, CurrentPresentation().width,
                       CurrentPresentation().height);
    shaded_.Start();
    const GlFunctions& gl = context_->gl();
    const std::uint64_t vertexCount = std::uint64_t{draw.primitiveCount} * 3;
    if (layout.pretransformed) {
      const BYTE* data =
          Current().stream->Data() + std::size_t{draw.startVertex} * Current().stride;
      screenVertices_.clear();
      for (UINT t = 0; t < draw.primitiveCount; ++t) {
        AddScreenTriangle(layout, data, t * 3, t * 3 + 1, t * 3 + 2);
      }
      DrawScreenVertices();
    } else {
      cache_.BindStream(Current(), layout, 0);
      gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(draw.startVertex),
                    static_cast<GLsizei>(vertexCount));
    }
    return FinishDraw(vertexCount, start);
  }

  DrawWork DrawIndexedTriangles(const CheckedDraw& draw) override {
    const auto start = std::chrono::steady_clock::now();
    const VertexLayout& layout = draw.layout;
    cache_.PrepareDraw(Current(), TakeStateChanges(), layout, CurrentPresentation().width,
                       CurrentPresentation().height);
    shaded_.Start();
    const GlFunctions& gl = context_->gl();
    const std::uint64_t base = Current().baseVertexIndex;
    const std::uint64_t indexCount = std::uint64_t{draw.primitiveCount} * 3;
    if (layout.pretransformed) {
      const BYTE* data = Current().stream->Data() + base * Current().stride;
      const IndexData indices = Current().indices->Indices();
      screenVertices_.clear();
      for (std::size_t i = draw.startIndex; i < draw.startIndex + indexCount; i += 3) {
        AddScreenTriangle(layout, data, indices[i], indices[i + 1], indices[i + 2]);
      }
      DrawScreenVertices();
    } else {
      cache_.BindStream(Current(), layout, static_cast<std::size_t>(base) * Current().stride);
      Current().indices->Store().Bind(GL_ELEMENT_ARRAY_BUFFER);
      const bool wide = Current().indices->Format() == D3DFMT_INDEX32;
      const std::uintptr_t offset = std::uintptr_t{draw.startIndex} * (wide ? 4 : 2);
      gl.DrawRangeElements(
          GL_TRIANGLES, draw.lowest, draw.highest, static_cast<GLsizei>(indexCount),
          wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
    }
    return FinishDraw(indexCount, start);
  }

  // With pipeline statistics, the vertices the counted draws really shaded, and their
  // references beyond them as the hits of whatever reuse the driver does.
  void CompleteStatistics(DeviceStatistics& statistics) const override {
    shaded_.Collect();
    if (shaded_.Available()) {
      statistics.VerticesProcessed = shaded_.Shaded();
      statistics.CacheHits = references_ > shaded_.Shaded() ? references_ - shaded_.Shaded() : 0;
    }
  }
  void StatisticsWereReset() override {
    shaded_.Collect();
    shaded_.Reset();
    references_ = 0;
  }

  void ReadFrame(std::vector<std::uint32_t>& pixels) const {
    const GlFunctions& gl = context_->gl();
    const std::size_t width = CurrentPresentation().width, height = CurrentPresentation().height;
    readPixels_.resize(width * height);
    pixels.resize(width * height);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // Bytes in RGBA order, as drivers keep such a target, so that the read is a copy.
    gl.ReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, readPixels_.data());
    // OpenGL's rows run upwards, the frame's downwards; its pixels are X8R8G8B8.
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint32_t* from = readPixels_.data() + (height - 1 - y) * width;
      std::uint32_t* to = pixels.data() + y * width;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t p = from[x];
        to[x] = 0xFF000000u | (p & 0x0000FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
      }
    }
  }

  // Adds a triangle of pre-transformed vertices; one with a vertex that has no usable rhw
  // cannot be drawn and is left out, as the software device does.
  void AddScreenTriangle(const VertexLayout& layout, const BYTE* data, std::size_t a, std::size_t b,
                         std::size_t c) {
    ScreenVertex corners[3];
    const std::size_t which[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      const BYTE* v = data + which[k] * Current().stride;
      const float rhw = ReadFloat(v + 12);
      if (!(rhw > 0.0f) || !std::isfinite(rhw)) {
        return;
      }
      const float w = 1.0f / rhw;
      ScreenVertex& out = corners[k];
      out = {ReadFloat(v) * w, ReadFloat(v + 4) * w, ReadFloat(v + 8) * w, w, 0xFFFFFFFFu, 0, 0};
      if (layout.diffuseOffset >= 0) {
        std::memcpy(&out.color, v + layout.diffuseOffset, 4);
      }
      if (layout.texCoordOffset >= 0) {
        out.u = ReadFloat(v + layout.texCoordOffset);
        out.v = ReadFloat(v + layout.texCoordOffset + 4);
      }
    }
    screenVertices_.insert(screenVertices_.end(), corners, corners + 3);
  }

  void DrawScreenVertices() {
    if (screenVertices_.empty()) {
      return;
    }
    const ScreenVertex* first = screenVertices_.data();
    cache_.BindScreenVertices(static_cast<GLsizei>(sizeof(ScreenVertex)), &first->x, &first->color,
                              &first->u);
    context_->gl().DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(screenVertices_.size()));
  }

  // The front end counts the call and its triangles; what OpenGL shaded comes from the query.
  DrawWork FinishDraw(std::uint64_t references, std::chrono::steady_clock::time_point start) {
    if (shaded_.Counting()) {
      references_ += references;
    }
    AdvanceVirtualClock(start);
    return DrawWork{};
  }

  // Under a virtual process clock, time moves by the real time the device's work took, so
  // that the frame loop sees time pass on this device too.
  static void AdvanceVirtualClock(std::chrono::steady_clock::time_point start) {
    if (platform::ProcessClockIsVirtual()) {
      const auto elapsed = std::chrono::steady_clock::now() - start;
      platform::AdvanceProcessClock(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    }
  }

  GlDisplay display_;
  std::shared_ptr<GlContext> context_;
  ComPtr<GlSurface> surface_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  std::vector<std::uint32_t> presentPixels_;
  mutable std::vector<std::uint32_t> readPixels_;

  GlStateCache cache_{*context_};
  std::vector<ScreenVertex> screenVertices_;

  GlShadedCounter shaded_{*context_};
  std::uint64_t references_ = 0;  // vertex references of the counted draws
};

}  // namespace

D3DCAPS8 GlDeviceCaps(const GlDriverInfo& info, UINT adapterOrdinal) {
  D3DCAPS8 caps = FixedFunctionCaps(D3DDEVTYPE_HAL, adapterOrdinal);
  const auto driverMax = static_cast<DWORD>(std::max(info.maxTextureSize, 1));
  caps.MaxTextureWidth = std::min(caps.MaxTextureWidth, driverMax);
  caps.MaxTextureHeight = std::min(caps.MaxTextureHeight, driverMax);
  return caps;
}

HRESULT CreateGlDevice(const GlDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                       IDirect3DDevice8** device) {
  return CreateDeviceFor(
      setup, parameters, device,
      [&setup](const Presentation& presentation, IDirect3DDevice8** made) -> HRESULT {
        std::shared_ptr<GlContext> context = GlContext::Create(setup.display);
        if (!context) {
          return D3DERR_NOTAVAILABLE;
        }
        auto* glDevice = new GlDevice(setup, std::move(context));
        if (!glDevice->Start(presentation)) {
          glDevice->Release();
          return D3DERR_NOTAVAILABLE;
        }
        *made = glDevice;
        return D3D_OK;
      });
}

}  // namespace ardentis::d3d8::gl
