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
#include "platform/d3d8/gl/GlStateMapping.h"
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

// The OpenGL back end of the front end: it maps the state onto OpenGL's fixed-function
// pipeline at each draw, draws into a framebuffer object and presents by reading it back.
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
    gl.ShadeModel(GL_SMOOTH);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    gl.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    // Both name a winding as the triangle looks on the screen: the read-back rows are flipped
    // so that OpenGL's upward window shows the same picture as Direct3D's downward screen,
    // and a triangle that runs clockwise on one runs clockwise on the other. Clockwise is the
    // front, which Direct3D's default culling keeps.
    gl.FrontFace(GL_CW);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.ClientActiveTexture(GL_TEXTURE0);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    // Stage 0 without a texture reads opaque white.
    gl.GenTextures(1, &white_);
    gl.BindTexture(GL_TEXTURE_2D, white_);
    const std::uint32_t texel = 0xFFFFFFFFu;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  &texel);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    for (GLenum operand : {GL_OPERAND0_RGB, GL_OPERAND1_RGB}) {
      gl.TexEnvi(GL_TEXTURE_ENV, operand, GL_SRC_COLOR);
    }
    for (GLenum operand : {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA}) {
      gl.TexEnvi(GL_TEXTURE_ENV, operand, GL_SRC_ALPHA);
    }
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
      gl.DeleteTextures(1, &white_);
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

  // What must be sent to OpenGL again at the next draw.
  static constexpr unsigned kWorldDirty = kWorldChanged;
  static constexpr unsigned kViewDirty = kViewChanged;
  static constexpr unsigned kProjectionDirty = kProjectionChanged;
  static constexpr unsigned kMaterialDirty = kMaterialChanged;
  static constexpr unsigned kLightsDirty = kLightsChanged;
  static constexpr unsigned kAllDirty = 31;

  HRESULT UsePresentation(const Presentation& presentation) override {
    ForgetApplied();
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
    dirty_ |= kProjectionDirty;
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
    Prepare(layout);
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
      BindStream(layout, 0);
      gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(draw.startVertex),
                    static_cast<GLsizei>(vertexCount));
    }
    return FinishDraw(vertexCount, start);
  }

  DrawWork DrawIndexedTriangles(const CheckedDraw& draw) override {
    const auto start = std::chrono::steady_clock::now();
    const VertexLayout& layout = draw.layout;
    Prepare(layout);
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
      BindStream(layout, static_cast<std::size_t>(base) * Current().stride);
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

  // ---- Mapping the state onto OpenGL. `applied_` remembers what OpenGL was last given, so
  // that repeated draws with unchanged state send nothing but the draw.

  struct Applied {
    bool valid = false;
    bool pretransformed = false;
    DWORD cullMode = 0;
    bool alphaTest = false;
    DWORD alphaFunc = 0, alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = 0, destBlend = 0;
    bool lighting = false;
    bool normalize = false;
    bool colorMaterial = false;
    D3DCOLOR ambient = 0;
    bool textureEnabled = false;
    bool combinerValid = false;
    Combiner combiner;
    // Vertex arrays: where they point.
    GLuint stream = 0;
    std::size_t offset = 0;
    UINT stride = 0;
    DWORD fvf = 0;
    bool clientArrays = false;
  };

  void ForgetApplied() {
    applied_ = Applied{};
    dirty_ = kAllDirty;
  }

  void Enable(GLenum capability, bool on) {
    const GlFunctions& gl = context_->gl();
    on ? gl.Enable(capability) : gl.Disable(capability);
  }

  void Prepare(const VertexLayout& layout) {
    const GlFunctions& gl = context_->gl();
    // What was set since the last draw.
    dirty_ |= TakeStateChanges();
    const DWORD* rs = Current().renderStates;
    const bool first = !applied_.valid;
    if (first) {
      dirty_ = kAllDirty;
    }
    if (first || layout.pretransformed != applied_.pretransformed) {
      // Pre-transformed vertices are not clipped by depth.
      Enable(GL_DEPTH_CLAMP, layout.pretransformed);
    }
    if (first || rs[D3DRS_CULLMODE] != applied_.cullMode) {
      Enable(GL_CULL_FACE, rs[D3DRS_CULLMODE] == D3DCULL_CCW || rs[D3DRS_CULLMODE] == D3DCULL_CW);
      gl.CullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
    if (first || alphaTest != applied_.alphaTest) {
      Enable(GL_ALPHA_TEST, alphaTest);
    }
    if (first || rs[D3DRS_ALPHAFUNC] != applied_.alphaFunc ||
        rs[D3DRS_ALPHAREF] != applied_.alphaRef) {
      GLenum func;
      float ref;
      AlphaTest(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF], func, ref);
      gl.AlphaFunc(func, ref);
    }
    const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    if (first || blend != applied_.blend) {
      Enable(GL_BLEND, blend);
    }
    if (first || rs[D3DRS_SRCBLEND] != applied_.srcBlend ||
        rs[D3DRS_DESTBLEND] != applied_.destBlend) {
      gl.BlendFunc(BlendFactor(rs[D3DRS_SRCBLEND], GL_ONE),
                   BlendFactor(rs[D3DRS_DESTBLEND], GL_ZERO));
    }
    const bool lighting = rs[D3DRS_LIGHTING] != FALSE && !layout.pretransformed;
    if (first || lighting != applied_.lighting) {
      Enable(GL_LIGHTING, lighting);
    }
    const bool normalize = rs[D3DRS_NORMALIZENORMALS] != FALSE;
    if (first || normalize != applied_.normalize) {
      Enable(GL_NORMALIZE, normalize);
    }
    const bool colorMaterial =
        lighting && rs[D3DRS_COLORVERTEX] != FALSE && layout.diffuseOffset >= 0;
    if (first || colorMaterial != applied_.colorMaterial) {
      Enable(GL_COLOR_MATERIAL, colorMaterial);
      // Tracking the vertex colour overwrote the material's diffuse colour.
      dirty_ |= kMaterialDirty;
    }
    if (first || rs[D3DRS_AMBIENT] != applied_.ambient) {
      float ambient[4];
      UnpackColor(rs[D3DRS_AMBIENT], ambient[0], ambient[1], ambient[2], ambient[3]);
      gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    }
    applied_.valid = true;
    applied_.pretransformed = layout.pretransformed;
    applied_.cullMode = rs[D3DRS_CULLMODE];
    applied_.alphaTest = alphaTest;
    applied_.alphaFunc = rs[D3DRS_ALPHAFUNC];
    applied_.alphaRef = rs[D3DRS_ALPHAREF];
    applied_.blend = blend;
    applied_.srcBlend = rs[D3DRS_SRCBLEND];
    applied_.destBlend = rs[D3DRS_DESTBLEND];
    applied_.lighting = lighting;
    applied_.normalize = normalize;
    applied_.colorMaterial = colorMaterial;
    applied_.ambient = rs[D3DRS_AMBIENT];

    if (layout.pretransformed) {
      PreparePixelSpace();
    } else {
      PrepareTransforms(lighting);
    }
    PrepareTexture(first);
  }

  void PreparePixelSpace() {
    if (pixelSpace_ && (dirty_ & kProjectionDirty) == 0) {
      return;
    }
    const GlFunctions& gl = context_->gl();
    const D3DMATRIX projection =
        PixelProjection(CurrentPresentation().width, CurrentPresentation().height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(&projection.m[0][0]);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    pixelSpace_ = true;
    dirty_ &= ~kProjectionDirty;
  }

  // A Direct3D matrix in memory is OpenGL's column-major form of its transpose, so row
  // vectors times it are OpenGL's matrix times column vectors: it loads as it is.
  void PrepareTransforms(bool lighting) {
    const GlFunctions& gl = context_->gl();
    // Back from pixel space: every transform goes again.
    if (pixelSpace_) {
      dirty_ |= kWorldDirty | kViewDirty | kProjectionDirty;
      pixelSpace_ = false;
    }
    if ((dirty_ & kProjectionDirty) != 0) {
      const D3DMATRIX projection =
          Multiply(Current().projection,
                   ClipFixUp(CurrentPresentation().width, CurrentPresentation().height));
      gl.MatrixMode(GL_PROJECTION);
      gl.LoadMatrixf(&projection.m[0][0]);
      gl.MatrixMode(GL_MODELVIEW);
    }
    // Light positions are kept in eye space, taken through the modelview matrix when they
    // are given: they are given with the view alone.
    const bool lightsChanged = (dirty_ & (kViewDirty | kLightsDirty)) != 0;
    if (lighting && lightsChanged) {
      gl.LoadMatrixf(&Current().view.m[0][0]);
      SendLights();
      dirty_ |= kWorldDirty;
      dirty_ &= ~(kViewDirty | kLightsDirty);
    } else if ((dirty_ & kViewDirty) != 0) {
      dirty_ |= kWorldDirty;
      // The lights were given with another view; they go again when lighting is on.
      dirty_ |= kLightsDirty;
      dirty_ &= ~kViewDirty;
    }
    if ((dirty_ & kWorldDirty) != 0) {
      const D3DMATRIX worldView = Multiply(Current().world, Current().view);
      gl.LoadMatrixf(&worldView.m[0][0]);
    }
    if (lighting && (dirty_ & kMaterialDirty) != 0) {
      SendMaterial();
      dirty_ &= ~kMaterialDirty;
    }
    dirty_ &= ~(kWorldDirty | kProjectionDirty);
  }

  void SendMaterial() {
    const GlFunctions& gl = context_->gl();
    const D3DMATERIAL8& m = Current().material;
    const GLfloat ambient[4] = {m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a};
    const GLfloat diffuse[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
    const GLfloat emissive[4] = {m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
    const GLfloat none[4] = {0, 0, 0, 1};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    // Direct3D draws no highlights here, as the software device.
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  }

  // The first eight enabled lights, in index order, as OpenGL's lights 0 to 7.
  void SendLights() {
    const GlFunctions& gl = context_->gl();
    GLenum next = GL_LIGHT0;
    for (const auto& [index, slot] : Current().lights) {
      if (!slot.enabled || next > GL_LIGHT0 + kMaxActiveLights - 1) {
        continue;
      }
      const D3DLIGHT8& l = slot.light;
      const GLenum light = next++;
      gl.Enable(light);
      const GLfloat diffuse[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
      const GLfloat ambient[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
      const GLfloat none[4] = {0, 0, 0, 1};
      gl.Lightfv(light, GL_DIFFUSE, diffuse);
      gl.Lightfv(light, GL_AMBIENT, ambient);
      gl.Lightfv(light, GL_SPECULAR, none);
      if (l.Type == D3DLIGHT_DIRECTIONAL) {
        // Towards the light, at infinity.
        const GLfloat position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
        gl.Lightfv(light, GL_POSITION, position);
        gl.Lightf(light, GL_SPOT_CUTOFF, 180.0f);
        continue;
      }
      const GLfloat position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
      gl.Lightfv(light, GL_POSITION, position);
      const bool noAttenuation =
          l.Attenuation0 == 0.0f && l.Attenuation1 == 0.0f && l.Attenuation2 == 0.0f;
      gl.Lightf(light, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0);
      gl.Lightf(light, GL_LINEAR_ATTENUATION, l.Attenuation1);
      gl.Lightf(light, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
      if (l.Type == D3DLIGHT_SPOT) {
        // OpenGL's cone has one edge: the outer one, with the fall-off as its exponent.
        const GLfloat direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
        gl.Lightfv(light, GL_SPOT_DIRECTION, direction);
        const float degrees = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
        gl.Lightf(light, GL_SPOT_CUTOFF, degrees);
        gl.Lightf(light, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
      } else {
        gl.Lightf(light, GL_SPOT_CUTOFF, 180.0f);
      }
    }
    for (GLenum light = next; light < GL_LIGHT0 + kMaxActiveLights; ++light) {
      gl.Disable(light);
    }
  }

  void PrepareTexture(bool first) {
    const GlFunctions& gl = context_->gl();
    const DWORD* stage = Current().stageStates[0];
    const Combiner combiner = CombinerOf(stage, Current().renderStates[D3DRS_TEXTUREFACTOR]);
    const Combiner& old = applied_.combiner;
    if (first || combiner.enabled != applied_.textureEnabled) {
      Enable(GL_TEXTURE_2D, combiner.enabled);
      applied_.textureEnabled = combiner.enabled;
    }
    if (!combiner.enabled) {
      return;
    }
    // The combiner's settings stay in OpenGL while texturing is off; they are known once
    // they were all sent.
    first = !applied_.combinerValid;
    if (first || combiner.colorMode != old.colorMode) {
      gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, combiner.colorMode);
    }
    if (first || combiner.alphaMode != old.alphaMode) {
      gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, combiner.alphaMode);
    }
    const GLenum colorSources[2] = {GL_SRC0_RGB, GL_SRC1_RGB};
    const GLenum alphaSources[2] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA};
    for (int i = 0; i < 2; ++i) {
      if (first || combiner.colorSource[i] != old.colorSource[i]) {
        gl.TexEnvi(GL_TEXTURE_ENV, colorSources[i], combiner.colorSource[i]);
      }
      if (first || combiner.alphaSource[i] != old.alphaSource[i]) {
        gl.TexEnvi(GL_TEXTURE_ENV, alphaSources[i], combiner.alphaSource[i]);
      }
    }
    if (first || combiner.colorScale != old.colorScale) {
      gl.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, static_cast<GLint>(combiner.colorScale));
    }
    if (first || combiner.alphaScale != old.alphaScale) {
      gl.TexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, static_cast<GLint>(combiner.alphaScale));
    }
    if (first || combiner.constant != old.constant) {
      float constant[4];
      UnpackColor(combiner.constant, constant[0], constant[1], constant[2], constant[3]);
      gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    }
    applied_.combiner = combiner;
    applied_.combinerValid = true;
    if (GlTexture* texture = Current().textures[0].Get()) {
      texture->Bind(SamplerOf(stage));
    } else {
      gl.BindTexture(GL_TEXTURE_2D, white_);
    }
  }

  void BindStream(const VertexLayout& layout, std::size_t offset) {
    const GlFunctions& gl = context_->gl();
    const GLuint name = Current().stream->Store().Bind(GL_ARRAY_BUFFER);
    const DWORD fvf = Current().vertexShader;
    if (!applied_.clientArrays && applied_.stream == name && applied_.offset == offset &&
        applied_.stride == Current().stride && applied_.fvf == fvf && applied_.stream != 0) {
      return;
    }
    const auto stride = static_cast<GLsizei>(Current().stride);
    auto at = [offset](int field) {
      return reinterpret_cast<const void*>(offset + static_cast<std::size_t>(field));
    };
    gl.VertexPointer(3, GL_FLOAT, stride, at(0));
    if (layout.normalOffset >= 0) {
      gl.EnableClientState(GL_NORMAL_ARRAY);
      gl.NormalPointer(GL_FLOAT, stride, at(layout.normalOffset));
    } else {
      gl.DisableClientState(GL_NORMAL_ARRAY);
      gl.Normal3f(0.0f, 0.0f, 0.0f);
    }
    BindColorAndTexCoord(layout, stride, at(layout.diffuseOffset), at(layout.texCoordOffset));
    applied_.clientArrays = false;
    applied_.stream = name;
    applied_.offset = offset;
    applied_.stride = Current().stride;
    applied_.fvf = fvf;
  }

  void BindColorAndTexCoord(const VertexLayout& layout, GLsizei stride, const void* color,
                            const void* texCoord) {
    const GlFunctions& gl = context_->gl();
    if (layout.diffuseOffset >= 0) {
      gl.EnableClientState(GL_COLOR_ARRAY);
      gl.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, color);
    } else {
      gl.DisableClientState(GL_COLOR_ARRAY);
      gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (layout.texCoordOffset >= 0) {
      gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
      gl.TexCoordPointer(2, GL_FLOAT, stride, texCoord);
    } else {
      gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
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
    const GlFunctions& gl = context_->gl();
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    const auto stride = static_cast<GLsizei>(sizeof(ScreenVertex));
    const ScreenVertex* first = screenVertices_.data();
    gl.VertexPointer(4, GL_FLOAT, stride, &first->x);
    gl.DisableClientState(GL_NORMAL_ARRAY);
    VertexLayout layout;
    layout.diffuseOffset = 0;
    layout.texCoordOffset = 0;
    BindColorAndTexCoord(layout, stride, &first->color, &first->u);
    applied_.clientArrays = true;
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(screenVertices_.size()));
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
  GLuint white_ = 0;
  std::vector<std::uint32_t> presentPixels_;
  mutable std::vector<std::uint32_t> readPixels_;

  Applied applied_;
  unsigned dirty_ = kAllDirty;
  bool pixelSpace_ = false;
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
