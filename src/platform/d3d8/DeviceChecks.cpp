/*
 * Validates the arguments of device calls and returns the Direct3D code for the first rule that is
 * broken. The three resource checks run in the same order: out pointer, arguments, then
 * CreationFault, which applies an injected fault or the size limit. The functions for the back
 * buffer, Present and Reset also produce the value the device goes on with: a counted surface, a
 * window or a resolved presentation.
 */
#include "platform/d3d8/DeviceChecks.h"

#include "platform/d3d8/MemoryResources.h"
#include "platform/d3d8/VertexFormat.h"
#include "platform/win/Window.h"

namespace ardentis::d3d8 {

namespace {

constexpr DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

}  // namespace

bool IsBufferPool(D3DPOOL pool) {
  return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM;
}

HRESULT CreationFault(FaultSwitches& faults, std::uint64_t bytes) {
  HRESULT fault = S_OK;
  // The fault comes before the size test, so a pending one is used up and returned even for a
  // resource that is too large. A size of exactly kMaxResourceBytes still passes.
  if (faults.Take(FaultPoint::CreateResource, fault)) {
    return fault;
  }
  return bytes > kMaxResourceBytes ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
}

HRESULT CheckVertexBufferCreation(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                  IDirect3DVertexBuffer8** vertexBuffer, FaultSwitches& faults) {
  if (vertexBuffer == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *vertexBuffer = nullptr;
  if (length == 0 || !IsBufferPool(pool) || (usage & ~kBufferUsages) != 0) {
    return D3DERR_INVALIDCALL;
  }
  // An fvf of 0 names no vertex format, so there is no vertex size to hold the length against.
  // Otherwise the buffer must have room for at least one vertex.
  if (fvf != 0) {
    VertexLayout layout = DescribeVertexFormat(fvf);
    if (!layout.valid || length < layout.size) {
      return D3DERR_INVALIDCALL;
    }
  }
  return CreationFault(faults, length);
}

HRESULT CheckIndexBufferCreation(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 DWORD maxVertexIndex, IDirect3DIndexBuffer8** indexBuffer,
                                 FaultSwitches& faults) {
  if (indexBuffer == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *indexBuffer = nullptr;
  const UINT indexBytes = IndexBytes(format);
  // 32-bit indices need a device that can read past vertex 0xFFFF; with maxVertexIndex at exactly
  // 0xFFFF they are still refused.
  const bool formatAllowed =
      format == D3DFMT_INDEX16 || (format == D3DFMT_INDEX32 && maxVertexIndex > 0xFFFF);
  if (!formatAllowed || length < indexBytes || !IsBufferPool(pool) ||
      (usage & ~kBufferUsages) != 0) {
    return D3DERR_INVALIDCALL;
  }
  return CreationFault(faults, length);
}

HRESULT CheckTextureCreation(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, UINT maxSide, IDirect3DTexture8** texture,
                             FaultSwitches& faults) {
  if (texture == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *texture = nullptr;
  // The zero tests come first so that FullChainLength is reached only with sides from 1 to
  // maxSide. A levels value of 0 passes this check.
  if (width == 0 || height == 0 || width > maxSide || height > maxSide ||
      levels > MemoryTexture::FullChainLength(width, height) || !IsTextureFormat(format) ||
      (usage & ~D3DUSAGE_DYNAMIC) != 0 || !IsBufferPool(pool)) {
    return D3DERR_INVALIDCALL;
  }
  // Widening the first factor makes the whole product 64-bit. Only the top level is counted: 2048
  // × 2048 at 4 bytes per pixel is 16,777,216 bytes, well under the limit.
  return CreationFault(faults, std::uint64_t{width} * height * BytesPerPixel(format));
}

HRESULT HandOutBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          const Presentation& presentation, IDirect3DSurface8* ours,
                          IDirect3DSurface8** surface) {
  if (surface == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *surface = nullptr;
  if (backBuffer >= presentation.backBufferCount || type != D3DBACKBUFFER_TYPE_MONO) {
    return D3DERR_INVALIDCALL;
  }
  // The caller receives a reference of its own and must release it; the device's reference to the
  // surface is unaffected.
  ours->AddRef();
  *surface = ours;
  return D3D_OK;
}

HRESULT PresentTarget(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                      const RGNDATA* dirtyRegion, const Presentation& presentation, HWND& window) {
  if (sourceRect != nullptr || destRect != nullptr || dirtyRegion != nullptr) {
    return D3DERR_INVALIDCALL;
  }
  // The output is written before the window is tested, so it changes even when the call fails.
  window = destWindowOverride != nullptr ? destWindowOverride : presentation.window;
  if (!IsWindow(window)) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT ResolveReset(D3DPRESENT_PARAMETERS* parameters, FaultSwitches& faults, HWND focusWindow,
                     const D3DDISPLAYMODE& desktopMode, const std::vector<D3DDISPLAYMODE>& modes,
                     Presentation& presentation) {
  if (parameters == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  HRESULT fault = S_OK;
  // Taken after the null test, so a call without parameters leaves a pending reset fault for the
  // next one.
  if (faults.Take(FaultPoint::Reset, fault)) {
    return fault;
  }
  return ResolvePresentation(*parameters, focusWindow, desktopMode, modes, presentation);
}

HRESULT CheckVertexCacheInfoRequest(DWORD devInfoId, const void* devInfoStruct,
                                    DWORD devInfoStructSize) {
  // The id is judged first: an unknown id gives D3DERR_NOTAVAILABLE even when the pointer is null
  // or the size is wrong.
  if (devInfoId != D3DDEVINFOID_VCACHE) {
    return D3DERR_NOTAVAILABLE;
  }
  if (devInfoStruct == nullptr || devInfoStructSize != sizeof(D3DDEVINFO_VCACHE)) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

}  // namespace ardentis::d3d8
