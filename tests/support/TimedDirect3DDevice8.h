#pragma once

// A device for tests of code that times draw calls: it keeps vertex and index buffers in
// memory, accepts the scene and state calls, checks every indexed draw the way a real device
// does (each index read must lie inside the call's vertex range) and, for each draw it
// accepts, moves the process clock on by what the test says the call costs. With a FakeClock
// installed this gives any frame rate a test wants, as a function of the draw call: its
// vertex range, its triangle count and the indices it reads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Clock.h"
#include "support/NullDirect3DDevice8.h"

namespace ardentis::fakes {

class TimedVertexBuffer : public NullDirect3DVertexBuffer8 {
 public:
  explicit TimedVertexBuffer(UINT length) : Data(length) {}
  HRESULT Lock(UINT offset, UINT, BYTE** data, DWORD) override {
    if (data == nullptr || offset > Data.size()) {
      return D3DERR_INVALIDCALL;
    }
    *data = Data.data() + offset;
    return S_OK;
  }
  HRESULT Unlock() override { return S_OK; }

  std::vector<BYTE> Data;
};

class TimedIndexBuffer : public NullDirect3DIndexBuffer8 {
 public:
  explicit TimedIndexBuffer(UINT length) : Data(length / sizeof(WORD)) {}
  HRESULT Lock(UINT offset, UINT, BYTE** data, DWORD) override {
    if (data == nullptr || offset > Data.size() * sizeof(WORD)) {
      return D3DERR_INVALIDCALL;
    }
    *data = reinterpret_cast<BYTE*>(Data.data()) + offset;
    return S_OK;
  }
  HRESULT Unlock() override {
    MaxIndex = 0;
    for (WORD index : Data) {
      MaxIndex = index > MaxIndex ? index : MaxIndex;
    }
    return S_OK;
  }

  std::vector<WORD> Data;
  WORD MaxIndex = 0;  // the largest index, as of the last Unlock
};

// One indexed draw as the device received it.
struct TimedDrawCall {
  UINT MinIndex = 0;
  UINT NumVertices = 0;
  UINT StartIndex = 0;
  UINT PrimitiveCount = 0;
  std::span<const WORD> Indices;  // the indices the call reads
};

class TimedDirect3DDevice8 : public NullDirect3DDevice8 {
 public:
  // Nanoseconds an accepted draw call takes; none: no time passes.
  std::function<std::uint64_t(const TimedDrawCall&)> DrawCost;

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    if (caps == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *caps = Caps;
    return S_OK;
  }

  HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL,
                             IDirect3DVertexBuffer8** vertexBuffer) override {
    if (vertexBuffer == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *vertexBuffer = new TimedVertexBuffer(length);
    ++VertexBuffersCreated;
    return S_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD, D3DFORMAT, D3DPOOL,
                            IDirect3DIndexBuffer8** indexBuffer) override {
    if (indexBuffer == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *indexBuffer = new TimedIndexBuffer(length);
    ++IndexBuffersCreated;
    return S_OK;
  }

  HRESULT BeginScene() override { return S_OK; }
  HRESULT EndScene() override { return S_OK; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return S_OK; }
  HRESULT TestCooperativeLevel() override { return S_OK; }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override { return S_OK; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return S_OK; }
  HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    if (state == D3DRS_CULLMODE) {
      CullMode = value;
      CullModeChanges.push_back(value);
    }
    return S_OK;
  }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
  HRESULT SetTexture(DWORD, IDirect3DTexture8*) override { return S_OK; }
  HRESULT SetVertexShader(DWORD) override { return S_OK; }

  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* data, UINT) override {
    if (stream != 0) {
      return D3DERR_INVALIDCALL;
    }
    Vertices = d3d8::ComPtr<IDirect3DVertexBuffer8>(data);
    return S_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer8* data, UINT) override {
    Indices = d3d8::ComPtr<IDirect3DIndexBuffer8>(data);
    return S_OK;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override {
    auto* indices = static_cast<TimedIndexBuffer*>(Indices.Get());
    const std::uint64_t count = 3ull * primitiveCount;
    if (type != D3DPT_TRIANGLELIST || indices == nullptr || Vertices == nullptr ||
        startIndex + count > indices->Data.size() || numVertices == 0) {
      ++RejectedDraws;
      return D3DERR_INVALIDCALL;
    }
    TimedDrawCall call{minIndex, numVertices, startIndex, primitiveCount,
                       std::span<const WORD>(indices->Data).subspan(startIndex, count)};
    if (!InsideRange(*indices, call)) {
      ++RejectedDraws;
      return D3DERR_INVALIDCALL;
    }
    ++AcceptedDraws;
    if (DrawCost) {
      platform::AdvanceProcessClock(DrawCost(call));
    }
    return S_OK;
  }

  D3DCAPS8 Caps{};
  DWORD CullMode = D3DCULL_CCW;
  std::vector<DWORD> CullModeChanges;
  d3d8::ComPtr<IDirect3DVertexBuffer8> Vertices;
  d3d8::ComPtr<IDirect3DIndexBuffer8> Indices;
  int VertexBuffersCreated = 0;
  int IndexBuffersCreated = 0;
  std::uint64_t AcceptedDraws = 0;
  std::uint64_t RejectedDraws = 0;

 private:
  static bool InsideRange(const TimedIndexBuffer& buffer, const TimedDrawCall& call) {
    const std::uint64_t last = static_cast<std::uint64_t>(call.MinIndex) + call.NumVertices - 1;
    // A range from 0 over the whole buffer only needs the buffer's largest index.
    if (call.MinIndex == 0 && call.Indices.size() == buffer.Data.size()) {
      return buffer.MaxIndex <= last;
    }
    for (WORD index : call.Indices) {
      if (index < call.MinIndex || index > last) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace ardentis::fakes
