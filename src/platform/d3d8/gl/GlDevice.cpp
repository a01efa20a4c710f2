#include "platform/d3d8/gl/GlDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceChecks.h"
#include "platform/d3d8/DeviceState.h"
#include "platform/d3d8/PresentParameters.h"
#include "platform/d3d8/SoftwareDevice.h"
#include "platform/d3d8/SoftwareDeviceControl.h"
#include "platform/d3d8/SoftwareResources.h"
#include "platform/d3d8/TransformLighting.h"
#include "platform/d3d8/gl/GlResources.h"
#include "platform/win/Clock.h"

namespace ardentis::d3d8::gl {

namespace {

constexpr DWORD kMaxPrimitiveCount = 0xFFFFF;
constexpr UINT kMaxStride = 256;

// a · b, row vectors: a is applied first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                    a.m[i][3] * b.m[3][j];
    }
  }
  return out;
}

using GlState = DeviceState<GlTexture, GlVertexBuffer, GlIndexBuffer>;
using StateValues = GlState::Values;

template <class Concrete, class Interface>
Concrete* AsOurs(Interface* object) {
  return object == nullptr ? nullptr : dynamic_cast<Concrete*>(object);
}

void Unpack(D3DCOLOR color, float out[4]) {
  constexpr float k = 1.0f / 255.0f;
  out[0] = static_cast<float>((color >> 16) & 0xFF) * k;
  out[1] = static_cast<float>((color >> 8) & 0xFF) * k;
  out[2] = static_cast<float>(color & 0xFF) * k;
  out[3] = static_cast<float>(color >> 24) * k;
}

GLenum BlendFactor(DWORD blend, GLenum fallback) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    default:
      return fallback;
  }
}

// Direct3D tests the alpha as an 8-bit value against the reference; OpenGL compares the
// unrounded alpha. Moving the reference by half a step makes the two agree for the ordering
// tests.
void AlphaTest(DWORD func, DWORD ref, GLenum& glFunc, float& glRef) {
  const float r = static_cast<float>(ref & 0xFF);
  switch (func) {
    case D3DCMP_NEVER:
      glFunc = GL_NEVER, glRef = 0.0f;
      return;
    case D3DCMP_LESS:
      glFunc = GL_LESS, glRef = (r - 0.5f) / 255.0f;
      return;
    case D3DCMP_EQUAL:
      glFunc = GL_EQUAL, glRef = r / 255.0f;
      return;
    case D3DCMP_LESSEQUAL:
      glFunc = GL_LESS, glRef = (r + 0.5f) / 255.0f;
      return;
    case D3DCMP_GREATER:
      glFunc = GL_GEQUAL, glRef = (r + 0.5f) / 255.0f;
      return;
    case D3DCMP_NOTEQUAL:
      glFunc = GL_NOTEQUAL, glRef = r / 255.0f;
      return;
    case D3DCMP_GREATEREQUAL:
      glFunc = GL_GEQUAL, glRef = (r - 0.5f) / 255.0f;
      return;
    default:
      glFunc = GL_ALWAYS, glRef = 0.0f;
      return;
  }
}

bool IsKnownOp(DWORD op) {
  return op >= D3DTOP_SELECTARG1 && op <= D3DTOP_ADD;
}

// How texture stage 0 is set up in OpenGL's combiner.
struct Combiner {
  bool enabled = false;  // false: texturing off, the fragment is the vertex colour
  GLint colorMode = GL_MODULATE, alphaMode = GL_MODULATE;
  GLint colorSource[2] = {GL_TEXTURE, GL_PRIMARY_COLOR};
  GLint alphaSource[2] = {GL_TEXTURE, GL_PRIMARY_COLOR};
  GLfloat colorScale = 1.0f, alphaScale = 1.0f;
  D3DCOLOR constant = 0;  // GL_CONSTANT: the texture factor, or black for the specular colour
  friend bool operator==(const Combiner&, const Combiner&) = default;
};

void Operation(DWORD op, DWORD arg1, DWORD arg2, GLint& mode, GLint source[2], GLfloat& scale,
               bool& usesConstant, bool& usesFactor, bool& usesSpecular) {
  auto sourceOf = [&](DWORD arg) -> GLint {
    switch (arg) {
      case D3DTA_TEXTURE:
        return GL_TEXTURE;
      case D3DTA_TFACTOR:
        usesConstant = usesFactor = true;
        return GL_CONSTANT;
      case D3DTA_SPECULAR:  // no specular colour is produced: black
        usesConstant = usesSpecular = true;
        return GL_CONSTANT;
      default:  // DIFFUSE, and CURRENT, which at stage 0 is the vertex colour
        return GL_PRIMARY_COLOR;
    }
  };
  scale = 1.0f;
  switch (op) {
    case D3DTOP_SELECTARG1:
      mode = GL_REPLACE;
      source[0] = source[1] = sourceOf(arg1);
      return;
    case D3DTOP_SELECTARG2:
      mode = GL_REPLACE;
      source[0] = source[1] = sourceOf(arg2);
      return;
    case D3DTOP_ADD:
      mode = GL_ADD;
      break;
    case D3DTOP_MODULATE2X:
      mode = GL_MODULATE;
      scale = 2.0f;
      break;
    case D3DTOP_MODULATE4X:
      mode = GL_MODULATE;
      scale = 4.0f;
      break;
    default:
      mode = GL_MODULATE;
      break;
  }
  source[0] = sourceOf(arg1);
  source[1] = sourceOf(arg2);
}

Combiner CombinerOf(const DWORD stage[D3DTSS_STATECOUNT], D3DCOLOR textureFactor) {
  Combiner c;
  if (!IsKnownOp(stage[D3DTSS_COLOROP])) {
    return c;  // a disabled stage 0 turns texturing off altogether
  }
  c.enabled = true;
  bool constant = false, factor = false, specular = false;
  Operation(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], c.colorMode,
            c.colorSource, c.colorScale, constant, factor, specular);
  if (IsKnownOp(stage[D3DTSS_ALPHAOP])) {
    Operation(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2], c.alphaMode,
              c.alphaSource, c.alphaScale, constant, factor, specular);
  } else {
    c.alphaMode = GL_REPLACE;
    c.alphaSource[0] = c.alphaSource[1] = GL_PRIMARY_COLOR;
  }
  // One constant colour serves both; where a stage reads both, the factor wins.
  c.constant = factor ? textureFactor : 0;
  return c;
}

GlSamplerParameters SamplerOf(const DWORD stage[D3DTSS_STATECOUNT]) {
  const bool minLinear = stage[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
  const DWORD mip = stage[D3DTSS_MIPFILTER];
  GlSamplerParameters p;
  if (mip == D3DTEXF_NONE) {
    p.minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  } else if (mip == D3DTEXF_POINT) {
    p.minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else {
    p.minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  p.magFilter = stage[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  auto wrap = [](DWORD mode) -> GLint {
    switch (mode) {
      case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
      case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
      default:
        return GL_REPEAT;
    }
  };
  p.wrapS = wrap(stage[D3DTSS_ADDRESSU]);
  p.wrapT = wrap(stage[D3DTSS_ADDRESSV]);
  return p;
}

// Direct3D's clip space to OpenGL's, applied after the projection: depth 0 … w becomes
// −w … w, and the picture moves half a pixel right and down, because Direct3D samples a
// pixel at its whole-numbered corner where OpenGL samples its centre.
D3DMATRIX ClipFixUp(UINT width, UINT height) {
  D3DMATRIX f = Identity();
  f.m[2][2] = 2.0f;
  f.m[3][2] = -1.0f;
  f.m[3][0] = 1.0f / static_cast<float>(width);
  f.m[3][1] = -1.0f / static_cast<float>(height);
  return f;
}

// Pre-transformed positions are pixels from the top-left with depth 0 … 1; this maps them to
// OpenGL's clip space with the same half-pixel move.
D3DMATRIX PixelProjection(UINT width, UINT height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  D3DMATRIX m{};
  m.m[0][0] = 2.0f / w;
  m.m[1][1] = -2.0f / h;
  m.m[2][2] = 2.0f;
  m.m[3][0] = 1.0f / w - 1.0f;
  m.m[3][1] = 1.0f - 1.0f / h;
  m.m[3][2] = -1.0f;
  m.m[3][3] = 1.0f;
  return m;
}

// A pre-transformed vertex as the device hands it to OpenGL: the position multiplied by
// w = 1/rhw, so that OpenGL's division gives the pixel back and its interpolation is as
// perspective-correct as Direct3D's.
struct ScreenVertex {
  float x, y, z, w;
  std::uint32_t color;
  float u, v;
};

float ReadFloat(const BYTE* p) {
  float value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

class GlDevice final : public RefCounted<IDirect3DDevice8>, public DeviceControl {
 public:
  GlDevice(const GlDeviceSetup& setup, std::shared_ptr<GlContext> context)
      : setup_(setup), faults_(std::make_shared<FaultSwitches>()), context_(std::move(context)) {}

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
    if (setup_.display.info.pipelineStatistics) {
      gl.GenQueries(1, &query_);
    }
    gl.GenFramebuffers(1, &framebuffer_);
    gl.GenRenderbuffers(1, &renderbuffer_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               renderbuffer_);
    return UsePresentation(presentation);
  }

  // ---- DeviceControl

  DeviceStatistics Statistics() const override {
    CollectShaded();
    DeviceStatistics statistics = statistics_;
    if (setup_.display.info.pipelineStatistics) {
      statistics.VerticesProcessed = shaded_;
      statistics.CacheHits = references_ > shaded_ ? references_ - shaded_ : 0;
    }
    return statistics;
  }
  void ResetStatistics() override {
    CollectShaded();
    statistics_ = DeviceStatistics{};
    shaded_ = 0;
    references_ = 0;
  }
  void InjectFault(FaultPoint point, HRESULT result, unsigned count) override {
    faults_->Set(point, result, count);
  }
  void ClearFaults() override { faults_->Clear(); }
  bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, UINT& width,
                      UINT& height) const override {
    if (!context_->MakeCurrent()) {
      return false;
    }
    ReadFrame(pixels);
    width = presentation_.width;
    height = presentation_.height;
    return true;
  }

  // ---- Device state and presentation

  HRESULT TestCooperativeLevel() override {
    HRESULT fault = S_OK;
    if (faults_->Take(FaultPoint::TestCooperativeLevel, fault)) {
      return fault;
    }
    return context_->MakeCurrent() ? D3D_OK : D3DERR_DEVICELOST;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
    Presentation presentation;
    HRESULT result = ResolveReset(parameters, *faults_, setup_.focusWindow, setup_.desktopMode,
                                  setup_.modes, presentation);
    if (FAILED(result)) {
      return result;
    }
    if (!context_->MakeCurrent()) {
      return D3DERR_DEVICELOST;
    }
    // A reset device is as a new one: default state, nothing bound, no state blocks.
    state_.Reset();
    scene_.Leave();
    ForgetApplied();
    if (!UsePresentation(presentation)) {
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
  }

  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const RGNDATA* dirtyRegion) override {
    HWND window = nullptr;
    if (HRESULT result = PresentTarget(sourceRect, destRect, destWindowOverride, dirtyRegion,
                                       presentation_, window);
        FAILED(result)) {
      return result;
    }
    if (!context_->MakeCurrent()) {
      return D3DERR_DEVICELOST;
    }
    const auto start = std::chrono::steady_clock::now();
    // The frame is finished before it is shown, so that whoever times frames times this
    // frame's work.
    // The count ends with the frame's last draw; asking for it after the wait costs nothing
    // more.
    EndCounting();
    context_->gl().Finish();
    CollectShaded();
    ReadFrame(presentPixels_);
    platform::PresentedFrame frame;
    frame.Width = static_cast<int>(presentation_.width);
    frame.Height = static_cast<int>(presentation_.height);
    frame.Pitch = frame.Width * 4;
    frame.Pixels = presentPixels_.data();
    // A window without a sink shows nothing; the frame is still presented.
    PresentToWindow(window, frame);
    ++statistics_.Presents;
    AdvanceVirtualClock(start);
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    if (caps == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *caps = setup_.caps;
    return D3D_OK;
  }

  HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface8** surface) override {
    return HandOutBackBuffer(backBuffer, type, presentation_, surface_.Get(), surface);
  }

  void SetCursorPosition(INT x, INT y, DWORD) override {
    cursorX_ = x;
    cursorY_ = y;
  }

  // OpenGL has no query of a post-transform vertex cache: the driver cannot report one.
  HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) override {
    if (HRESULT result = CheckVertexCacheInfoRequest(devInfoId, devInfoStruct, devInfoStructSize);
        FAILED(result)) {
      return result;
    }
    return D3DERR_NOTAVAILABLE;
  }

  // ---- Resources

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** vertexBuffer) override {
    if (HRESULT result =
            CheckVertexBufferCreation(length, usage, fvf, pool, vertexBuffer, *faults_);
        FAILED(result)) {
      return result;
    }
    *vertexBuffer = new GlVertexBuffer(length, fvf, faults_, context_);
    return D3D_OK;
  }

  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** indexBuffer) override {
    if (HRESULT result =
            CheckIndexBufferCreation(length, usage, format, pool, indexBuffer, *faults_);
        FAILED(result)) {
      return result;
    }
    *indexBuffer = new GlIndexBuffer(length, faults_, context_);
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    if (HRESULT result = CheckTextureCreation(width, height, levels, usage, format, pool,
                                              setup_.caps.MaxTextureWidth, texture, *faults_);
        FAILED(result)) {
      return result;
    }
    auto levelStore = ComPtr<SoftwareTexture>::Adopt(
        new SoftwareTexture(width, height, levels, usage, format, pool, faults_));
    *texture = new GlTexture(std::move(levelStore), context_, setup_.display.info.rgb565);
    return D3D_OK;
  }

  // ---- Scene

  HRESULT BeginScene() override { return scene_.Begin(); }
  HRESULT EndScene() override { return scene_.End(); }

  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                DWORD) override {
    // There is no depth or stencil buffer to clear.
    if (flags != D3DCLEAR_TARGET || (count != 0 && rects == nullptr)) {
      return D3DERR_INVALIDCALL;
    }
    if (!context_->MakeCurrent()) {
      return D3DERR_DEVICELOST;
    }
    ClearTarget(count, rects, color);
    return D3D_OK;
  }

  void ClearTarget(DWORD count, const D3DRECT* rects, D3DCOLOR color) {
    const GlFunctions& gl = context_->gl();
    float c[4];
    Unpack(color, c);
    if (presentation_.format == D3DFMT_R5G6B5) {
      // Keep the top bits of each channel, as a 16-bit target stores them.
      c[0] = static_cast<float>((color >> 19) & 0x1F) / 31.0f;
      c[1] = static_cast<float>((color >> 10) & 0x3F) / 63.0f;
      c[2] = static_cast<float>((color >> 3) & 0x1F) / 31.0f;
    }
    gl.ClearColor(c[0], c[1], c[2], 1.0f);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const LONG width = static_cast<LONG>(presentation_.width);
    const LONG height = static_cast<LONG>(presentation_.height);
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

  // ---- Fixed-function state. While a state block is recorded, settings go into it and
  // leave the device's state as it was.

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    return state_.SetTransform(state, matrix);
  }

  HRESULT SetMaterial(const D3DMATERIAL8* material) override {
    return state_.SetMaterial(material);
  }

  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override {
    return state_.SetLight(index, light);
  }

  HRESULT LightEnable(DWORD index, BOOL enable) override {
    return state_.LightEnable(index, enable);
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    return state_.SetRenderState(state, value);
  }

  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    return state_.SetTextureStageState(stage, type, value);
  }

  HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override {
    GlTexture* ours = AsOurs<GlTexture>(texture);
    if (texture != nullptr && !Mine(ours)) {
      return D3DERR_INVALIDCALL;
    }
    return state_.SetTexture(stage, ours);
  }

  // ---- State blocks

  HRESULT BeginStateBlock() override { return state_.BeginStateBlock(); }
  HRESULT EndStateBlock(DWORD* token) override { return state_.EndStateBlock(token); }
  HRESULT CaptureStateBlock(DWORD token) override { return state_.CaptureStateBlock(token); }
  HRESULT ApplyStateBlock(DWORD token) override { return state_.ApplyStateBlock(token); }
  HRESULT DeleteStateBlock(DWORD token) override { return state_.DeleteStateBlock(token); }

  // ---- Drawing

  HRESULT SetVertexShader(DWORD handle) override { return state_.SetVertexShader(handle); }

  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                          UINT stride) override {
    GlVertexBuffer* ours = AsOurs<GlVertexBuffer>(streamData);
    if (streamNumber != 0 || stride > kMaxStride || (streamData != nullptr && !Mine(ours))) {
      return D3DERR_INVALIDCALL;
    }
    state_.SetStreamSource(ours, stride);
    return D3D_OK;
  }

  HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override {
    GlIndexBuffer* ours = AsOurs<GlIndexBuffer>(indexData);
    if (indexData != nullptr && !Mine(ours)) {
      return D3DERR_INVALIDCALL;
    }
    state_.SetIndices(ours, baseVertexIndex);
    return D3D_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                        UINT primitiveCount) override {
    VertexLayout layout;
    if (HRESULT result = CheckDraw(primitiveType, primitiveCount, layout); FAILED(result)) {
      return result;
    }
    const std::uint64_t vertexCount = std::uint64_t{primitiveCount} * 3;
    if (!StreamHolds(layout, startVertex + vertexCount - 1)) {
      return D3DERR_INVALIDCALL;
    }
    if (!context_->MakeCurrent()) {
      return D3DERR_DEVICELOST;
    }
    const auto start = std::chrono::steady_clock::now();
    Prepare(layout);
    StartCounting();
    const GlFunctions& gl = context_->gl();
    if (layout.pretransformed) {
      const BYTE* data =
          Current().stream->Store().Data() + std::size_t{startVertex} * Current().stride;
      screenVertices_.clear();
      for (UINT t = 0; t < primitiveCount; ++t) {
        AddScreenTriangle(layout, data, t * 3, t * 3 + 1, t * 3 + 2);
      }
      DrawScreenVertices();
    } else {
      BindStream(layout, 0);
      gl.DrawArrays(GL_TRIANGLES, static_cast<GLint>(startVertex),
                    static_cast<GLsizei>(vertexCount));
    }
    FinishDraw(vertexCount, primitiveCount, start);
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    VertexLayout layout;
    if (HRESULT result = CheckDraw(primitiveType, primitiveCount, layout); FAILED(result)) {
      return result;
    }
    if (!Current().indices || numVertices == 0) {
      return D3DERR_INVALIDCALL;
    }
    const std::uint64_t indexCount = std::uint64_t{primitiveCount} * 3;
    if (std::uint64_t{startIndex} + indexCount > Current().indices->IndexCount()) {
      return D3DERR_INVALIDCALL;
    }
    // A strict driver's check: every index lies in the range the call declares.
    std::uint16_t lowest = 0, highest = 0;
    Current().indices->Range(startIndex, static_cast<UINT>(indexCount), lowest, highest);
    if (lowest < minIndex || std::uint64_t{highest} >= std::uint64_t{minIndex} + numVertices) {
      return D3DERR_INVALIDCALL;
    }
    const std::uint64_t base = Current().baseVertexIndex;
    if (!StreamHolds(layout, base + highest)) {
      return D3DERR_INVALIDCALL;
    }
    if (!context_->MakeCurrent()) {
      return D3DERR_DEVICELOST;
    }
    const auto start = std::chrono::steady_clock::now();
    Prepare(layout);
    StartCounting();
    const GlFunctions& gl = context_->gl();
    if (layout.pretransformed) {
      const BYTE* data = Current().stream->Store().Data() + base * Current().stride;
      const std::uint16_t* indices = Current().indices->Indices() + startIndex;
      screenVertices_.clear();
      for (UINT t = 0; t < primitiveCount; ++t) {
        AddScreenTriangle(layout, data, indices[t * 3], indices[t * 3 + 1], indices[t * 3 + 2]);
      }
      DrawScreenVertices();
    } else {
      BindStream(layout, static_cast<std::size_t>(base) * Current().stride);
      Current().indices->Store().Bind(GL_ELEMENT_ARRAY_BUFFER);
      gl.DrawRangeElements(GL_TRIANGLES, lowest, highest, static_cast<GLsizei>(indexCount),
                           GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(std::uintptr_t{startIndex} * 2));
    }
    FinishDraw(indexCount, primitiveCount, start);
    return D3D_OK;
  }

 private:
  ~GlDevice() override {
    // Resources may outlive the device; they keep the context alive. What is the device's
    // own goes now.
    if (context_->MakeCurrent()) {
      const GlFunctions& gl = context_->gl();
      if (queryOpen_) {
        gl.EndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
      }
      if (query_ != 0) {
        gl.DeleteQueries(1, &query_);
      }
      gl.DeleteTextures(1, &white_);
      gl.DeleteRenderbuffers(1, &renderbuffer_);
      gl.DeleteFramebuffers(1, &framebuffer_);
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
      gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      gl.BindTexture(GL_TEXTURE_2D, 0);
    }
  }

  // A resource of this device: another device's OpenGL objects live in another context.
  bool Mine(const GlTexture* texture) const {
    return texture != nullptr && texture->Context() == context_.get();
  }
  template <class Buffer>
  bool Mine(const Buffer* buffer) const {
    return buffer != nullptr && buffer->Store().Context() == context_.get();
  }

  // What must be sent to OpenGL again at the next draw.
  static constexpr unsigned kWorldDirty = kWorldChanged;
  static constexpr unsigned kViewDirty = kViewChanged;
  static constexpr unsigned kProjectionDirty = kProjectionChanged;
  static constexpr unsigned kMaterialDirty = kMaterialChanged;
  static constexpr unsigned kLightsDirty = kLightsChanged;
  static constexpr unsigned kAllDirty = 31;

  bool UsePresentation(const Presentation& presentation) {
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
      return false;
    }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    ClearTarget(0, nullptr, 0);
    gl.Viewport(0, 0, width, height);
    presentation_ = presentation;
    surface_ = ComPtr<GlSurface>::Adopt(
        new GlSurface(presentation.width, presentation.height, presentation.format));
    dirty_ |= kProjectionDirty;
    return true;
  }

  void ReadFrame(std::vector<std::uint32_t>& pixels) const {
    const GlFunctions& gl = context_->gl();
    const std::size_t width = presentation_.width, height = presentation_.height;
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

  const StateValues& Current() const { return state_.Current(); }

  HRESULT CheckDraw(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, VertexLayout& layout) {
    if (!scene_.Inside() || primitiveType != D3DPT_TRIANGLELIST || primitiveCount == 0 ||
        primitiveCount > kMaxPrimitiveCount || !Current().stream) {
      return D3DERR_INVALIDCALL;
    }
    layout = DescribeVertexFormat(Current().vertexShader);
    if (!layout.valid || Current().stride < layout.size) {
      return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
  }

  // True when vertex `last` of the bound stream lies inside its buffer.
  bool StreamHolds(const VertexLayout& layout, std::uint64_t last) const {
    const std::uint64_t end = last * Current().stride + layout.size;
    return end <= Current().stream->Store().Length();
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
    dirty_ |= state_.TakeChanges();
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
      Unpack(rs[D3DRS_AMBIENT], ambient);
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
    const D3DMATRIX projection = PixelProjection(presentation_.width, presentation_.height);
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
          Multiply(Current().projection, ClipFixUp(presentation_.width, presentation_.height));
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
      Unpack(combiner.constant, constant);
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

  void FinishDraw(std::uint64_t references, std::uint64_t triangles,
                  std::chrono::steady_clock::time_point start) {
    ++statistics_.DrawCalls;
    statistics_.TrianglesSetUp += triangles;
    references_ += references;
    AdvanceVirtualClock(start);
  }

  // Counting runs in one query from the first draw after the last reading; the count is
  // taken at the next reading (Present, or a look at the statistics).
  void StartCounting() {
    if (queryPending_) {
      CollectShaded();
    }
    if (query_ != 0 && !queryOpen_) {
      context_->gl().BeginQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB, query_);
      queryOpen_ = true;
    }
  }

  void EndCounting() const {
    if (queryOpen_) {
      context_->gl().EndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
      queryOpen_ = false;
      queryPending_ = true;
    }
  }

  void CollectShaded() const {
    if ((!queryOpen_ && !queryPending_) || !context_->MakeCurrent()) {
      return;
    }
    const GlFunctions& gl = context_->gl();
    EndCounting();
    queryPending_ = false;
    if (gl.GetQueryObjectui64v != nullptr) {
      GLuint64 count = 0;
      gl.GetQueryObjectui64v(query_, GL_QUERY_RESULT, &count);
      shaded_ += count;
    } else {
      GLuint count = 0;
      gl.GetQueryObjectuiv(query_, GL_QUERY_RESULT, &count);
      shaded_ += count;
    }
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

  GlDeviceSetup setup_;
  std::shared_ptr<FaultSwitches> faults_;
  std::shared_ptr<GlContext> context_;
  Presentation presentation_;
  ComPtr<GlSurface> surface_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
  GLuint white_ = 0;
  std::vector<std::uint32_t> presentPixels_;
  mutable std::vector<std::uint32_t> readPixels_;

  GlState state_;
  SceneBracket scene_;
  INT cursorX_ = 0;
  INT cursorY_ = 0;

  Applied applied_;
  unsigned dirty_ = kAllDirty;
  bool pixelSpace_ = false;
  std::vector<ScreenVertex> screenVertices_;

  DeviceStatistics statistics_;
  GLuint query_ = 0;
  mutable bool queryOpen_ = false;
  mutable bool queryPending_ = false;  // ended, its count not yet taken
  mutable std::uint64_t shaded_ = 0;   // vertices the counted draws shaded
  std::uint64_t references_ = 0;       // vertex references of the counted draws
};

}  // namespace

D3DCAPS8 GlDeviceCaps(const GlDriverInfo& info, UINT adapterOrdinal) {
  D3DCAPS8 caps = SoftwareDeviceCaps(D3DDEVTYPE_HAL, adapterOrdinal);
  const auto driverMax = static_cast<DWORD>(std::max(info.maxTextureSize, 1));
  caps.MaxTextureWidth = std::min(caps.MaxTextureWidth, driverMax);
  caps.MaxTextureHeight = std::min(caps.MaxTextureHeight, driverMax);
  return caps;
}

HRESULT CreateGlDevice(const GlDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                       IDirect3DDevice8** device) {
  *device = nullptr;
  Presentation presentation;
  HRESULT result = ResolvePresentation(parameters, setup.focusWindow, setup.desktopMode,
                                       setup.modes, presentation);
  if (FAILED(result)) {
    return result;
  }
  std::shared_ptr<GlContext> context = GlContext::Create(setup.display);
  if (!context) {
    return D3DERR_NOTAVAILABLE;
  }
  auto* made = new GlDevice(setup, std::move(context));
  if (!made->Start(presentation)) {
    made->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *device = made;
  return D3D_OK;
}

}  // namespace ardentis::d3d8::gl
