/*
 * Draws triangle lists on the CPU behind the Direct3D 8 device interface. The fixed-function
 * setters store into one state object; a draw checks its arguments against that state, loads the
 * vertex processor and the rasterizer from it, and writes into the back buffer. FinishDraw then
 * counts the work and charges its modeled cost to the clock. Draws must lie inside a scene and
 * need a bound stream. Reset replaces the back buffer and the state, while statistics, injected
 * faults and pacing carry on. The free functions at the end reach the device's control interface
 * from a plain device pointer.
 */
#include "platform/d3d8/SoftwareDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/CostModel.h"
#include "platform/d3d8/DeviceChecks.h"
#include "platform/d3d8/DeviceState.h"
#include "platform/d3d8/Pacing.h"
#include "platform/d3d8/PresentParameters.h"
#include "platform/d3d8/RasterBinding.h"
#include "platform/d3d8/SoftwareDeviceControl.h"
#include "platform/d3d8/SoftwareResources.h"
#include "platform/d3d8/TransformLighting.h"
#include "platform/d3d8/VertexCache.h"
#include "platform/win/Clock.h"

namespace ardentis::d3d8 {

namespace {

constexpr UINT kMaxTextureSide = 2048;
constexpr DWORD kMaxPrimitiveCount = 0xFFFFF;
constexpr UINT kMaxStride = 256;

using SoftwareState = DeviceState<SoftwareTexture, SoftwareVertexBuffer, SoftwareIndexBuffer>;
using StateValues = SoftwareState::Values;

// Where a paced call began on the real process clock.
struct PaceMark {
  // While this is false, start means nothing and AddCost does not wait.
  bool paced = false;
  std::uint64_t start = 0;
};

// Gives null both for a null pointer and for an object of another class. Callers that accept null
// as "unbind" therefore compare the original pointer as well, to refuse a foreign object.
template <class Concrete, class Interface>
Concrete* AsOurs(Interface* object) {
  return object == nullptr ? nullptr : dynamic_cast<Concrete*>(object);
}

class SoftwareDevice final : public RefCounted<IDirect3DDevice8>, public DeviceControl {
 public:
  // The fault switches are held by shared pointer because the same object is handed to every
  // buffer and texture created here.
  SoftwareDevice(const SoftwareDeviceSetup& setup, const Presentation& presentation)
      : setup_(setup), faults_(std::make_shared<FaultSwitches>()), cache_(setup.vertexCache) {
    UsePresentation(presentation);
  }

  // ---- DeviceControl

  DeviceStatistics Statistics() const override {
    DeviceStatistics statistics = statistics_;
    // The total is kept in picoseconds and divided only when read, so fractions of a nanosecond
    // from many small calls add up instead of being dropped each time. A total of 1999 reads as 1,
    // and one picosecond more reads as 2.
    statistics.ModeledNanoseconds = modeledPicoseconds_ / 1000;
    return statistics;
  }
  void ResetStatistics() override {
    // The modeled total lives outside the structure and has to be cleared with it. The remainder
    // still owed to a virtual clock stays, since it belongs to the clock and not to the
    // statistics.
    statistics_ = DeviceStatistics{};
    modeledPicoseconds_ = 0;
  }
  void InjectFault(FaultPoint point, HRESULT result, unsigned count) override {
    faults_->Set(point, result, count);
  }
  void ClearFaults() override { faults_->Clear(); }
  bool CountsShadedVertices() const override { return true; }
  bool SetPacing(bool on) override {
    // The pacer starts afresh on every call, even when the setting does not change. With a virtual
    // clock the setting has no effect, as StartOfCall then never marks a call as paced.
    pacing_ = on;
    pacer_.Reset();
    return true;
  }
  bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, UINT& width,
                      UINT& height) const override {
    backBuffer_->CopyAsX8R8G8B8(pixels);
    width = backBuffer_->width;
    height = backBuffer_->height;
    return true;
  }

  // ---- Device state and presentation

  HRESULT TestCooperativeLevel() override {
    HRESULT fault = S_OK;
    return faults_->Take(FaultPoint::TestCooperativeLevel, fault) ? fault : D3D_OK;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
    // The new parameters are resolved into a local first, so a failed reset returns with the
    // device's state, scene and back buffer as they were.
    Presentation presentation;
    HRESULT result = ResolveReset(parameters, *faults_, setup_.focusWindow, setup_.desktopMode,
                                  setup_.modes, presentation);
    if (FAILED(result)) {
      return result;
    }
    // A reset device is as a new one: default state, nothing bound, no state blocks.
    state_.Reset();
    scene_.Leave();
    UsePresentation(presentation);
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
    // Taken only after the target has been accepted: a refused present is neither counted nor
    // charged.
    const PaceMark mark = StartOfCall();
    platform::PresentedFrame frame;
    frame.Width = static_cast<int>(backBuffer_->width);
    frame.Height = static_cast<int>(backBuffer_->height);
    // Bytes per row of 32-bit pixels, so 640 pixels give 2560. This holds for both formats, since
    // a 16-bit back buffer is converted before it is shown.
    frame.Pitch = frame.Width * 4;
    if (backBuffer_->format == D3DFMT_X8R8G8B8) {
      frame.Pixels = backBuffer_->pixels32.data();
    } else {
      // The converted pixels go into a member because the frame holds only a pointer to them,
      // which must stay valid through PresentToWindow.
      backBuffer_->CopyAsX8R8G8B8(presentScratch_);
      frame.Pixels = presentScratch_.data();
    }
    // A window without a sink shows nothing; the frame is still presented.
    PresentToWindow(window, frame);
    ++statistics_.Presents;
    AddCost(kSoftwareCostModel.presentPicoseconds, mark);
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

  HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) override {
    // The request has to be checked before the copy below, which writes the full size of the
    // report through an untyped pointer.
    if (HRESULT result = CheckVertexCacheInfoRequest(devInfoId, devInfoStruct, devInfoStructSize);
        FAILED(result)) {
      return result;
    }
    const D3DDEVINFO_VCACHE report = VertexCacheReport(cache_.Config());
    std::memcpy(devInfoStruct, &report, sizeof report);
    return D3D_OK;
  }

  // ---- Resources

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** vertexBuffer) override {
    // The check also receives the fault switches, so an injected failure can be returned before
    // anything is allocated. Index buffers and textures are created in the same order.
    if (HRESULT result =
            CheckVertexBufferCreation(length, usage, fvf, pool, vertexBuffer, *faults_);
        FAILED(result)) {
      return result;
    }
    *vertexBuffer = new SoftwareVertexBuffer(length, fvf, faults_);
    return D3D_OK;
  }

  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** indexBuffer) override {
    if (HRESULT result =
            CheckIndexBufferCreation(length, usage, format, pool, indexBuffer, *faults_);
        FAILED(result)) {
      return result;
    }
    *indexBuffer = new SoftwareIndexBuffer(length, faults_);
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    if (HRESULT result = CheckTextureCreation(width, height, levels, usage, format, pool,
                                              kMaxTextureSide, texture, *faults_);
        FAILED(result)) {
      return result;
    }
    *texture = new SoftwareTexture(width, height, levels, usage, format, pool, faults_);
    return D3D_OK;
  }

  // ---- Scene

  HRESULT BeginScene() override { return scene_.Begin(); }
  HRESULT EndScene() override { return scene_.End(); }

  // Works inside or outside a scene and adds neither statistics nor cost. The target flag must
  // stand alone: combined with a depth or stencil flag, the call fails and clears nothing.
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                DWORD) override {
    // There is no depth or stencil buffer to clear.
    if (flags != D3DCLEAR_TARGET || (count != 0 && rects == nullptr)) {
      return D3DERR_INVALIDCALL;
    }
    const D3DRECT whole{0, 0, static_cast<LONG>(backBuffer_->width),
                        static_cast<LONG>(backBuffer_->height)};
    if (count == 0) {
      ClearRect(whole, color);
    }
    for (DWORD i = 0; i < count; ++i) {
      // Cuts the rectangle to the back buffer, as ClearRect does no bounds check. On 640 × 480,
      // (-10, -10, 20, 20) becomes (0, 0, 20, 20), while one starting at x = 700 ends up with x1
      // above x2 and is skipped.
      D3DRECT r{std::max(rects[i].x1, whole.x1), std::max(rects[i].y1, whole.y1),
                std::min(rects[i].x2, whole.x2), std::min(rects[i].y2, whole.y2)};
      if (r.x1 < r.x2 && r.y1 < r.y2) {
        ClearRect(r, color);
      }
    }
    return D3D_OK;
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
    SoftwareTexture* ours = AsOurs<SoftwareTexture>(texture);
    if (texture != nullptr && ours == nullptr) {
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
    SoftwareVertexBuffer* ours = AsOurs<SoftwareVertexBuffer>(streamData);
    // Only stream 0 exists. A stride too small for the vertex format is accepted here, because the
    // format may still change; CheckDraw compares the two when drawing.
    if (streamNumber != 0 || stride > kMaxStride || (streamData != nullptr && ours == nullptr)) {
      return D3DERR_INVALIDCALL;
    }
    state_.SetStreamSource(ours, stride);
    return D3D_OK;
  }

  HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override {
    SoftwareIndexBuffer* ours = AsOurs<SoftwareIndexBuffer>(indexData);
    if (indexData != nullptr && ours == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    state_.SetIndices(ours, baseVertexIndex);
    return D3D_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                        UINT primitiveCount) override {
    // The time is taken before the checks, so that the time they take counts towards the modeled
    // cost instead of coming on top of it.
    const PaceMark mark = StartOfCall();
    VertexLayout layout;
    if (HRESULT result = CheckDraw(primitiveType, primitiveCount, layout); FAILED(result)) {
      return result;
    }
    const std::uint64_t vertexCount = std::uint64_t{primitiveCount} * 3;
    // CheckDraw has ruled out zero primitives, so the subtraction cannot wrap. With startVertex 6
    // and two triangles the draw reads vertices 6 to 11.
    if (!StreamHolds(layout, startVertex, startVertex + vertexCount - 1)) {
      return D3DERR_INVALIDCALL;
    }
    PrepareDraw(layout);
    const BYTE* data = Current().stream->Storage().Data();
    const std::size_t stride = Current().stride;
    std::uint64_t pixels = 0;
    ProcessedVertex corners[3];
    for (UINT t = 0; t < primitiveCount; ++t) {
      for (int k = 0; k < 3; ++k) {
        const std::size_t vertex = std::size_t{startVertex} + std::size_t{t} * 3 + k;
        // Every corner is processed anew without the vertex cache, which is why FinishDraw is told
        // of three vertices per triangle and no hits.
        processor_.Process(data + vertex * stride, corners[k]);
      }
      pixels += raster_.DrawTriangle(corners[0], corners[1], corners[2]);
    }
    FinishDraw(vertexCount, 0, primitiveCount, pixels, mark);
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    const PaceMark mark = StartOfCall();
    VertexLayout layout;
    if (HRESULT result = CheckDraw(primitiveType, primitiveCount, layout); FAILED(result)) {
      return result;
    }
    if (!Current().indices || numVertices == 0) {
      return D3DERR_INVALIDCALL;
    }
    const std::uint64_t indexCount = std::uint64_t{primitiveCount} * 3;
    // The sum is made in 64 bits because startIndex may be any 32-bit value: 0xFFFFFFFF plus 3
    // would wrap to 2 and pass.
    if (std::uint64_t{startIndex} + indexCount > Current().indices->IndexCount()) {
      return D3DERR_INVALIDCALL;
    }
    // A strict driver's check: every index lies in the range the call declares.
    const std::uint16_t* indices = Current().indices->Indices() + startIndex;
    // These starting values give way to the first index read, and there is at least one, as
    // CheckDraw refuses a count of zero. The range found also sizes the vertex slots below.
    std::uint16_t lowest = 0xFFFF, highest = 0;
    for (std::uint64_t i = 0; i < indexCount; ++i) {
      lowest = std::min(lowest, indices[i]);
      highest = std::max(highest, indices[i]);
    }
    // With minIndex 4 and numVertices 4, indices 4 to 7 pass and 8 fails. The upper bound is
    // summed in 64 bits so that large arguments cannot wrap.
    if (lowest < minIndex || std::uint64_t{highest} >= std::uint64_t{minIndex} + numVertices) {
      return D3DERR_INVALIDCALL;
    }
    // The base shifts only where vertices are read from the stream. The declared range, the cache
    // and the slots all work with the indices as they stand in the buffer.
    const std::uint64_t base = Current().baseVertexIndex;
    if (!StreamHolds(layout, base + lowest, base + highest)) {
      return D3DERR_INVALIDCALL;
    }
    // All checks are done by now, so a refused draw leaves the processor, the rasterizer and the
    // statistics untouched.
    PrepareDraw(layout);
    // The cache must start each draw empty. The slots below are reused between draws without being
    // cleared, and the same index may now mean another vertex; a hit left over from the last draw
    // would read a stale slot.
    cache_.Clear();
    // Processed vertices by index from `lowest`: a hit reads what the miss that cached it wrote.
    projected_.resize(std::size_t{highest} - lowest + 1);
    // Points at vertex `base`, so that DrawIndexed can step from it by the bare index.
    const BYTE* data = Current().stream->Storage().Data() + base * Current().stride;
    std::uint64_t misses = 0, pixels = 0;
    // The policy is chosen once per draw and becomes a template argument, so the loop over the
    // indices does not branch on it. A new policy needs a case here, or its draws would produce no
    // triangles.
    switch (cache_.Config().policy) {
      case VertexCacheConfig::Policy::Fifo:
        DrawIndexed<VertexCacheConfig::Policy::Fifo>(indices, primitiveCount, lowest, data, misses,
                                                     pixels);
        break;
      case VertexCacheConfig::Policy::Lru:
        DrawIndexed<VertexCacheConfig::Policy::Lru>(indices, primitiveCount, lowest, data, misses,
                                                    pixels);
        break;
      case VertexCacheConfig::Policy::None:
        DrawIndexed<VertexCacheConfig::Policy::None>(indices, primitiveCount, lowest, data, misses,
                                                     pixels);
        break;
    }
    // Each index is either a miss or a hit. Triangles 0,1,2 and 2,1,3 through a 16-entry FIFO give
    // four misses and two hits.
    FinishDraw(misses, indexCount - misses, primitiveCount, pixels, mark);
    return D3D_OK;
  }

 private:
  // Being private, it keeps other code from deleting the device directly or placing it on the
  // stack; its life is governed by the reference count.
  ~SoftwareDevice() override = default;

  // The triangles of an indexed draw, one loop over the index list: each index goes through
  // the cache, a miss transforms, lights and projects its vertex into its slot.
  template <VertexCacheConfig::Policy kPolicy>
  void DrawIndexed(const std::uint16_t* indices, UINT primitiveCount, std::uint16_t lowest,
                   const BYTE* data, std::uint64_t& misses, std::uint64_t& pixels) {
    ProjectedVertex* slots = projected_.data();
    const std::size_t stride = Current().stride;
    std::uint64_t missed = 0, written = 0;
    const std::uint16_t* end = indices + std::size_t{primitiveCount} * 3;
    for (const std::uint16_t* t = indices; t != end; t += 3) {
      for (int k = 0; k < 3; ++k) {
        const std::uint16_t index = t[k];
        if (!cache_.AccessAs<kPolicy>(index)) {
          // Slots are numbered from the lowest index: with lowest 10, index 12 uses slot 2.
          // Leaving the cache does not erase a slot, so a vertex evicted while its own triangle is
          // being gathered can still be drawn, and a later miss writes the same result again.
          ProjectedVertex& slot = slots[index - lowest];
          processor_.Process(data + std::size_t{index} * stride, slot.shaded);
          raster_.Project(slot.shaded, slot);
          ++missed;
        }
      }
      // Runs only after all three corners have been through the cache, when each of their slots
      // has been filled during this draw.
      written += raster_.DrawProjectedTriangle(slots[t[0] - lowest], slots[t[1] - lowest],
                                               slots[t[2] - lowest]);
    }
    misses = missed;
    pixels = written;
  }

  void UsePresentation(const Presentation& presentation) {
    presentation_ = presentation;
    // The surface is rebuilt together with the buffer because GetBackBuffer hands out that
    // surface; keeping the old one would show the program pixels that are no longer drawn to or
    // presented.
    backBuffer_ =
        std::make_shared<ColorBuffer>(presentation.width, presentation.height, presentation.format);
    surface_ = ComPtr<SoftwareSurface>::Adopt(new SoftwareSurface(backBuffer_));
  }

  const StateValues& Current() const { return state_.Current(); }

  // Expects a rectangle already cut to the back buffer. The right and bottom edges are excluded.
  void ClearRect(const D3DRECT& r, D3DCOLOR color) {
    const UINT width = backBuffer_->width;
    if (backBuffer_->format == D3DFMT_R5G6B5) {
      // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha. 0x00FF8040 gives
      // 0xF800, 0x0400 and 0x0008, together 0xFC08.
      const std::uint16_t packed = static_cast<std::uint16_t>(
          ((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) | ((color >> 3) & 0x001F));
      for (LONG y = r.y1; y < r.y2; ++y) {
        // Rows follow each other without padding, so at width 640 the pixel (5, 2) is element 2 ×
        // 640 + 5 = 1285.
        std::fill_n(backBuffer_->pixels16.begin() + y * width + r.x1, r.x2 - r.x1, packed);
      }
    } else {
      for (LONG y = r.y1; y < r.y2; ++y) {
        std::fill_n(backBuffer_->pixels32.begin() + y * width + r.x1, r.x2 - r.x1, color);
      }
    }
  }

  // Both draw calls start here, and what follows relies on it: a stream is bound, there is at
  // least one triangle, and the layout is valid. The caller's layout is filled from the current
  // vertex shader handle.
  HRESULT CheckDraw(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, VertexLayout& layout) {
    if (!scene_.Inside() || primitiveType != D3DPT_TRIANGLELIST || primitiveCount == 0 ||
        primitiveCount > kMaxPrimitiveCount || !Current().stream) {
      return D3DERR_INVALIDCALL;
    }
    layout = DescribeVertexFormat(Current().vertexShader);
    // A stride below the vertex size would make neighbouring vertices overlap. A larger one is
    // fine and leaves unused bytes between them.
    if (!layout.valid || Current().stride < layout.size) {
      return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
  }

  // True when vertices first … last of the bound stream lie inside its buffer.
  bool StreamHolds(const VertexLayout& layout, std::uint64_t first, std::uint64_t last) const {
    (void)first;
    // The last vertex needs only its own size, not a whole stride: with last 11, stride 32 and
    // size 24, the buffer must hold 376 bytes. As offsets grow with the index, the end of the last
    // vertex covers the earlier ones too.
    const std::uint64_t end = last * Current().stride + layout.size;
    return end <= Current().stream->Storage().Length();
  }

  // Copies the state into the vertex processor and the rasterizer once per draw, so setters called
  // between draws take effect at the next one. It also sets costedLights_, which FinishDraw reads,
  // and so must run first.
  void PrepareDraw(const VertexLayout& layout) {
    LightingState lighting;
    lighting.lighting = Current().renderStates[D3DRS_LIGHTING] != FALSE;
    lighting.normalizeNormals = Current().renderStates[D3DRS_NORMALIZENORMALS] != FALSE;
    lighting.colorVertex = Current().renderStates[D3DRS_COLORVERTEX] != FALSE;
    lighting.ambient = Current().renderStates[D3DRS_AMBIENT];
    lighting.material = Current().material;
    for (const auto& [index, slot] : Current().lights) {
      // Enabled lights are taken in the order they are stored until the limit is reached; further
      // ones are left out of both the lighting and the cost.
      if (slot.enabled && lighting.lights.size() < kMaxActiveLights) {
        lighting.lights.push_back(slot.light);
      }
    }
    processor_.Prepare(layout, Current().world, Current().view, Current().projection, lighting);
    // Lights are gathered even with lighting off, so the cost cannot go by the list alone. Unlit
    // draws and vertices that arrive already transformed are charged for none.
    costedLights_ = lighting.lighting && !layout.pretransformed
                        ? static_cast<unsigned>(lighting.lights.size())
                        : 0;

    PixelStageState pixelState;
    std::copy(std::begin(Current().renderStates), std::end(Current().renderStates),
              pixelState.renderStates);
    for (int stage = 0; stage < 2; ++stage) {
      std::copy(std::begin(Current().stageStates[stage]), std::end(Current().stageStates[stage]),
                pixelState.stageStates[stage]);
    }
    // A borrowed pointer: the texture is kept alive by the binding in the state, which does not
    // change during the draw. It is null when nothing is bound to stage 0.
    pixelState.texture0 = Current().textures[0].Get();
    pixelState.pretransformed = layout.pretransformed;
    // The back buffer is passed anew for each draw because Reset puts another one in its place.
    raster_.Begin(*backBuffer_, pixelState);
  }

  // Reached only by draws that passed their checks. In an indexed draw `processed` counts the
  // misses alone, so vertices reused from the cache add no processing cost.
  void FinishDraw(std::uint64_t processed, std::uint64_t hits, std::uint64_t triangles,
                  std::uint64_t pixels, const PaceMark& mark) {
    ++statistics_.DrawCalls;
    statistics_.VerticesProcessed += processed;
    statistics_.CacheHits += hits;
    statistics_.TrianglesSetUp += triangles;
    statistics_.PixelsWritten += pixels;
    AddCost(kSoftwareCostModel.DrawPicoseconds(processed, costedLights_, triangles, pixels), mark);
  }

  // Gives an unpaced mark when pacing is off or the clock is virtual, because in the virtual case
  // AddCost moves the clock on instead of waiting.
  PaceMark StartOfCall() const {
    if (!pacing_ || platform::ProcessClockIsVirtual()) {
      return {};
    }
    return {true, platform::ProcessClock().Nanoseconds()};
  }

  // The modeled cost of a call that did its work: a virtual clock moves on by it; with the
  // real clock the call returns no earlier than its start plus the cost.
  void AddCost(std::uint64_t picoseconds, const PaceMark& mark) {
    modeledPicoseconds_ += picoseconds;
    if (platform::ProcessClockIsVirtual()) {
      // The virtual clock takes whole nanoseconds, so the rest is carried to the next call. Costs
      // of 1500 and then 700 picoseconds advance it by 1 each time: 500 is carried over, 1200 is
      // reached, and 200 remains.
      unadvancedPicoseconds_ += picoseconds;
      platform::AdvanceProcessClock(unadvancedPicoseconds_ / 1000);
      unadvancedPicoseconds_ %= 1000;
    } else if (mark.paced) {
      pacer_.Finish(platform::ProcessClock(), mark.start, picoseconds);
    }
  }

  SoftwareDeviceSetup setup_;
  std::shared_ptr<FaultSwitches> faults_;
  Presentation presentation_;
  std::shared_ptr<ColorBuffer> backBuffer_;
  ComPtr<SoftwareSurface> surface_;
  std::vector<std::uint32_t> presentScratch_;

  SoftwareState state_;
  SceneBracket scene_;
  INT cursorX_ = 0;
  INT cursorY_ = 0;

  VertexCache cache_;
  VertexProcessor processor_;
  std::vector<ProjectedVertex> projected_;  // by index from the draw's lowest
  RasterBinding raster_;

  DeviceStatistics statistics_;
  std::uint64_t modeledPicoseconds_ = 0;
  std::uint64_t unadvancedPicoseconds_ = 0;
  unsigned costedLights_ = 0;  // the lights each vertex of the current draw is costed with
  bool pacing_ = true;
  Pacer pacer_;
};

}  // namespace

// The limits come from the same constants the device enforces, so that what a program reads here
// is what SetStreamSource, CreateTexture and the draw calls accept. Type and ordinal are only
// echoed back.
D3DCAPS8 SoftwareDeviceCaps(D3DDEVTYPE type, UINT adapterOrdinal) {
  D3DCAPS8 caps{};
  caps.DeviceType = type;
  caps.AdapterOrdinal = adapterOrdinal;
  caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  caps.SrcBlendCaps = 0x3FF;  // D3DBLEND_ZERO … D3DBLEND_INVDESTCOLOR
  caps.DestBlendCaps = 0x3FF;
  caps.AlphaCmpCaps = 0xFF;  // D3DCMP_NEVER … D3DCMP_ALWAYS
  caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MAGFPOINT |
                           D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureAddressCaps = 0x7;  // wrap, mirror, clamp
  caps.MaxTextureWidth = kMaxTextureSide;
  caps.MaxTextureHeight = kMaxTextureSide;
  caps.MaxTextureBlendStages = 1;  // stage 0; later stages are disabled
  caps.MaxSimultaneousTextures = 1;
  caps.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS;
  caps.MaxActiveLights = kMaxActiveLights;
  caps.MaxStreams = 1;
  caps.MaxStreamStride = kMaxStride;
  caps.MaxPrimitiveCount = kMaxPrimitiveCount;
  // Index buffers are read as 16-bit values, so no higher index can occur.
  caps.MaxVertexIndex = 0xFFFF;
  caps.FVFCaps = 1;  // one texture coordinate set
  return caps;
}

D3DDEVINFO_VCACHE VertexCacheReport(const VertexCacheConfig& config) {
  D3DDEVINFO_VCACHE report{};
  report.Pattern = D3DVCACHE_PATTERN;
  // Without a cache only the pattern is filled in; method, size and magic number stay zero.
  if (config.policy == VertexCacheConfig::Policy::None) {
    return report;
  }
  report.OptMethod = 1;
  // A 16-entry cache reports size 16 and magic number 8. For size 1 the halving gives 0, which is
  // raised to 1.
  report.CacheSize = config.size;
  // Strips restart after half the cache, so a restarted strip still finds its vertices.
  report.MagicNumber = std::max(config.size / 2, 1u);
  return report;
}

HRESULT CreateSoftwareDevice(const SoftwareDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                             IDirect3DDevice8** device) {
  *device = nullptr;
  // The caller's pointer is already null here, so it stays null when the parameters are refused.
  // The device is built only from parameters that were resolved successfully.
  Presentation presentation;
  HRESULT result = ResolvePresentation(parameters, setup.focusWindow, setup.desktopMode,
                                       setup.modes, presentation);
  if (FAILED(result)) {
    return result;
  }
  *device = new SoftwareDevice(setup, presentation);
  return D3D_OK;
}

// Casts across from the device interface to the control interface, giving null for a device that
// does not implement it. No reference is added, so the result is usable only while the caller
// keeps the device alive. The functions below turn that null into false.
DeviceControl* GetDeviceControl(IDirect3DDevice8* device) {
  return device == nullptr ? nullptr : dynamic_cast<DeviceControl*>(device);
}

bool GetDeviceStatistics(IDirect3DDevice8* device, DeviceStatistics* statistics) {
  DeviceControl* control = GetDeviceControl(device);
  // On failure the caller's structure is left as it was.
  if (control == nullptr || statistics == nullptr) {
    return false;
  }
  *statistics = control->Statistics();
  return true;
}

bool ResetDeviceStatistics(IDirect3DDevice8* device) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr) {
    return false;
  }
  control->ResetStatistics();
  return true;
}

bool InjectFault(IDirect3DDevice8* device, FaultPoint point, HRESULT result, unsigned count) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr) {
    return false;
  }
  control->InjectFault(point, result, count);
  return true;
}

bool ClearFaults(IDirect3DDevice8* device) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr) {
    return false;
  }
  control->ClearFaults();
  return true;
}

bool SetDevicePacing(IDirect3DDevice8* device, bool on) {
  DeviceControl* control = GetDeviceControl(device);
  // False can mean that the device has no controls or that it declined the setting.
  return control != nullptr && control->SetPacing(on);
}

bool ReadBackBuffer(IDirect3DDevice8* device, std::vector<std::uint32_t>& pixels, UINT* width,
                    UINT* height) {
  DeviceControl* control = GetDeviceControl(device);
  // The size pointers are tested before they are dereferenced for the call, and on failure none of
  // the outputs is touched.
  if (control == nullptr || width == nullptr || height == nullptr) {
    return false;
  }
  return control->ReadBackBuffer(pixels, *width, *height);
}

}  // namespace ardentis::d3d8
