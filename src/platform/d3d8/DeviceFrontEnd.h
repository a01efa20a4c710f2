#pragma once

// The front end both devices share. It is the IDirect3DDevice8 and the DeviceControl of a
// device: it makes every argument, ownership and range check, keeps the fixed-function state,
// the scene bracket, the presentation, the fault switches and the statistics, and hands a
// back end only calls that passed. A back end (the software device, the OpenGL device)
// supplies what differs: making its resources, clearing, drawing and presenting.
//
// The check order is part of the behaviour: a call is refused for its arguments first, then
// for a lost device (a back end that is not Available), and only then does the back end run.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/DeviceChecks.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/DeviceSetup.h"
#include "platform/d3d8/DeviceState.h"
#include "platform/d3d8/FaultSwitches.h"
#include "platform/d3d8/PresentParameters.h"
#include "platform/d3d8/RefCounted.h"
#include "platform/d3d8/VertexFormat.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// A draw call that passed every check: the triangles of a triangle list, whose vertices all
// lie in the bound stream.
struct CheckedDraw {
  VertexLayout layout;
  UINT primitiveCount = 0;
  UINT startVertex = 0;  // DrawPrimitive
  UINT startIndex = 0;   // DrawIndexedPrimitive, with the range its indices span
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
};

// What a back end's draw did, for the statistics (0 for what it does not know).
struct DrawWork {
  std::uint64_t verticesProcessed = 0;
  std::uint64_t cacheHits = 0;
  std::uint64_t pixelsWritten = 0;
};

template <class Texture, class VertexBuffer, class IndexBuffer>
class DeviceFrontEnd : public RefCounted<IDirect3DDevice8>, public DeviceControl {
 public:
  using State = DeviceState<Texture, VertexBuffer, IndexBuffer>;
  using Values = typename State::Values;

  // ---- DeviceControl

  DeviceStatistics Statistics() const final {
    DeviceStatistics statistics = statistics_;
    CompleteStatistics(statistics);
    return statistics;
  }
  void ResetStatistics() final {
    statistics_ = DeviceStatistics{};
    StatisticsWereReset();
  }
  void InjectFault(FaultPoint point, HRESULT result, unsigned count) final {
    faults_->Set(point, result, count);
  }
  void ClearFaults() final { faults_->Clear(); }

  // ---- Device state and presentation

  HRESULT TestCooperativeLevel() final {
    HRESULT fault = S_OK;
    if (faults_->Take(FaultPoint::TestCooperativeLevel, fault)) {
      return fault;
    }
    return Available() ? D3D_OK : D3DERR_DEVICELOST;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) final {
    Presentation presentation;
    HRESULT result = ResolveReset(parameters, *faults_, setup_.focusWindow, setup_.desktopMode,
                                  setup_.modes, presentation);
    if (FAILED(result)) {
      return result;
    }
    if (!Available()) {
      return D3DERR_DEVICELOST;
    }
    // A reset device is as a new one: default state, nothing bound, no state blocks.
    state_.Reset();
    scene_.Leave();
    return UsePresentation(presentation);
  }

  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const RGNDATA* dirtyRegion) final {
    HWND window = nullptr;
    if (HRESULT result = PresentTarget(sourceRect, destRect, destWindowOverride, dirtyRegion,
                                       presentation_, window);
        FAILED(result)) {
      return result;
    }
    if (!Available()) {
      return D3DERR_DEVICELOST;
    }
    ShowFrame(window);
    ++statistics_.Presents;
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) final {
    if (caps == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *caps = setup_.caps;
    return D3D_OK;
  }

  HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface8** surface) final {
    return HandOutBackBuffer(backBuffer, type, presentation_, BackBufferSurface(), surface);
  }

  void SetCursorPosition(INT x, INT y, DWORD) final {
    cursorX_ = x;
    cursorY_ = y;
  }

  HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) final {
    if (HRESULT result = CheckVertexCacheInfoRequest(devInfoId, devInfoStruct, devInfoStructSize);
        FAILED(result)) {
      return result;
    }
    D3DDEVINFO_VCACHE report{};
    if (!ReportVertexCache(report)) {
      return D3DERR_NOTAVAILABLE;
    }
    std::memcpy(devInfoStruct, &report, sizeof report);
    return D3D_OK;
  }

  // ---- Resources

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** vertexBuffer) final {
    if (HRESULT result =
            CheckVertexBufferCreation(length, usage, fvf, pool, vertexBuffer, *faults_);
        FAILED(result)) {
      return result;
    }
    *vertexBuffer = MakeVertexBuffer(length, fvf);
    return D3D_OK;
  }

  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** indexBuffer) final {
    if (HRESULT result = CheckIndexBufferCreation(
            length, usage, format, pool, setup_.caps.MaxVertexIndex, indexBuffer, *faults_);
        FAILED(result)) {
      return result;
    }
    *indexBuffer = MakeIndexBuffer(length, format);
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) final {
    if (HRESULT result = CheckTextureCreation(width, height, levels, usage, format, pool,
                                              setup_.caps.MaxTextureWidth, texture, *faults_);
        FAILED(result)) {
      return result;
    }
    *texture = MakeTexture(width, height, levels, usage, format, pool);
    return D3D_OK;
  }

  // ---- Scene

  HRESULT BeginScene() final { return scene_.Begin(); }
  HRESULT EndScene() final { return scene_.End(); }

  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                DWORD) final {
    // There is no depth or stencil buffer to clear.
    if (flags != D3DCLEAR_TARGET || (count != 0 && rects == nullptr)) {
      return D3DERR_INVALIDCALL;
    }
    if (!Available()) {
      return D3DERR_DEVICELOST;
    }
    ClearTarget(count, rects, color);
    return D3D_OK;
  }

  // ---- Fixed-function state. While a state block is recorded, settings go into it and
  // leave the device's state as it was.

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) final {
    return state_.SetTransform(state, matrix);
  }
  HRESULT SetMaterial(const D3DMATERIAL8* material) final { return state_.SetMaterial(material); }
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) final {
    return state_.SetLight(index, light);
  }
  HRESULT LightEnable(DWORD index, BOOL enable) final { return state_.LightEnable(index, enable); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) final {
    return state_.SetRenderState(state, value);
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) final {
    return state_.SetTextureStageState(stage, type, value);
  }

  HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) final {
    Texture* ours = Ours<Texture>(texture);
    if (texture != nullptr && ours == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    return state_.SetTexture(stage, ours);
  }

  // ---- State blocks

  HRESULT BeginStateBlock() final { return state_.BeginStateBlock(); }
  HRESULT EndStateBlock(DWORD* token) final { return state_.EndStateBlock(token); }
  HRESULT CaptureStateBlock(DWORD token) final { return state_.CaptureStateBlock(token); }
  HRESULT ApplyStateBlock(DWORD token) final { return state_.ApplyStateBlock(token); }
  HRESULT DeleteStateBlock(DWORD token) final { return state_.DeleteStateBlock(token); }

  // ---- Drawing

  HRESULT SetVertexShader(DWORD handle) final { return state_.SetVertexShader(handle); }

  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                          UINT stride) final {
    VertexBuffer* ours = Ours<VertexBuffer>(streamData);
    if (streamNumber != 0 || stride > kMaxStride || (streamData != nullptr && ours == nullptr)) {
      return D3DERR_INVALIDCALL;
    }
    state_.SetStreamSource(ours, stride);
    return D3D_OK;
  }

  HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) final {
    IndexBuffer* ours = Ours<IndexBuffer>(indexData);
    if (indexData != nullptr && ours == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    state_.SetIndices(ours, baseVertexIndex);
    return D3D_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                        UINT primitiveCount) final {
    CallStarts();
    CheckedDraw draw;
    if (HRESULT result = CheckDraw(primitiveType, primitiveCount, draw); FAILED(result)) {
      return result;
    }
    const std::uint64_t vertexCount = std::uint64_t{primitiveCount} * 3;
    if (!StreamHolds(draw.layout, startVertex + vertexCount - 1)) {
      return D3DERR_INVALIDCALL;
    }
    if (!Available()) {
      return D3DERR_DEVICELOST;
    }
    draw.startVertex = startVertex;
    CountDraw(draw, DrawTriangles(draw));
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) final {
    CallStarts();
    CheckedDraw draw;
    if (HRESULT result = CheckDraw(primitiveType, primitiveCount, draw); FAILED(result)) {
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
    Current().indices->Range(startIndex, static_cast<UINT>(indexCount), draw.lowest, draw.highest);
    if (draw.lowest < minIndex ||
        std::uint64_t{draw.highest} >= std::uint64_t{minIndex} + numVertices ||
        draw.highest > setup_.caps.MaxVertexIndex) {
      return D3DERR_INVALIDCALL;
    }
    if (!StreamHolds(draw.layout, std::uint64_t{Current().baseVertexIndex} + draw.highest)) {
      return D3DERR_INVALIDCALL;
    }
    if (!Available()) {
      return D3DERR_DEVICELOST;
    }
    draw.startIndex = startIndex;
    CountDraw(draw, DrawIndexedTriangles(draw));
    return D3D_OK;
  }

 protected:
  explicit DeviceFrontEnd(const DeviceSetup& setup)
      : setup_(setup), faults_(std::make_shared<FaultSwitches>()) {}
  ~DeviceFrontEnd() override = default;

  // ---- What a back end supplies

  // False when the device is lost (its context is gone): calls that would use it fail.
  virtual bool Available() const { return true; }
  // Makes the back buffer for a new presentation (at creation and Reset), then records it.
  virtual HRESULT UsePresentation(const Presentation& presentation) = 0;
  virtual IDirect3DSurface8* BackBufferSurface() const = 0;
  virtual void ShowFrame(HWND window) = 0;
  // The driver's vertex-cache report; false when the device has none to give.
  virtual bool ReportVertexCache(D3DDEVINFO_VCACHE& report) const = 0;

  virtual IDirect3DVertexBuffer8* MakeVertexBuffer(UINT length, DWORD fvf) = 0;
  // format is D3DFMT_INDEX16 or D3DFMT_INDEX32.
  virtual IDirect3DIndexBuffer8* MakeIndexBuffer(UINT length, D3DFORMAT format) = 0;
  virtual IDirect3DTexture8* MakeTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool) = 0;
  // True when a resource of the back end's kind was made by this device.
  virtual bool IsOwn(const Texture&) const { return true; }
  virtual bool IsOwn(const VertexBuffer&) const { return true; }
  virtual bool IsOwn(const IndexBuffer&) const { return true; }

  // rects are count rectangles in target pixels (none: the whole target), not yet cut to it.
  virtual void ClearTarget(DWORD count, const D3DRECT* rects, D3DCOLOR color) = 0;
  // Called first in every draw call, before any check.
  virtual void CallStarts() {}
  virtual DrawWork DrawTriangles(const CheckedDraw& draw) = 0;
  virtual DrawWork DrawIndexedTriangles(const CheckedDraw& draw) = 0;

  // What the back end counts itself goes into the statistics here.
  virtual void CompleteStatistics(DeviceStatistics&) const {}
  virtual void StatisticsWereReset() {}

  // ---- What a back end reads

  const Values& Current() const { return state_.Current(); }
  // The pieces of state changed since the last call.
  StateChanges TakeStateChanges() { return state_.TakeChanges(); }
  const std::shared_ptr<FaultSwitches>& Faults() const { return faults_; }
  const Presentation& CurrentPresentation() const { return presentation_; }
  // Records the presentation a back end's UsePresentation made its back buffer for.
  void Presented(const Presentation& presentation) { presentation_ = presentation; }

 private:
  template <class Concrete, class Interface>
  Concrete* Ours(Interface* object) const {
    Concrete* ours = object == nullptr ? nullptr : dynamic_cast<Concrete*>(object);
    return ours != nullptr && IsOwn(*ours) ? ours : nullptr;
  }

  HRESULT CheckDraw(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, CheckedDraw& draw) {
    if (!scene_.Inside() || primitiveType != D3DPT_TRIANGLELIST || primitiveCount == 0 ||
        primitiveCount > kMaxPrimitiveCount || !Current().stream) {
      return D3DERR_INVALIDCALL;
    }
    draw.layout = DescribeVertexFormat(Current().vertexShader);
    if (!draw.layout.valid || Current().stride < draw.layout.size) {
      return D3DERR_INVALIDCALL;
    }
    draw.primitiveCount = primitiveCount;
    return D3D_OK;
  }

  // True when vertex `last` of the bound stream lies inside its buffer.
  bool StreamHolds(const VertexLayout& layout, std::uint64_t last) const {
    const std::uint64_t end = last * Current().stride + layout.size;
    return end <= Current().stream->Length();
  }

  void CountDraw(const CheckedDraw& draw, const DrawWork& work) {
    ++statistics_.DrawCalls;
    statistics_.VerticesProcessed += work.verticesProcessed;
    statistics_.CacheHits += work.cacheHits;
    statistics_.TrianglesSetUp += draw.primitiveCount;
    statistics_.PixelsWritten += work.pixelsWritten;
  }

  DeviceSetup setup_;
  std::shared_ptr<FaultSwitches> faults_;
  Presentation presentation_;
  State state_;
  SceneBracket scene_;
  INT cursorX_ = 0;
  INT cursorY_ = 0;
  DeviceStatistics statistics_;
};

}  // namespace ardentis::d3d8
