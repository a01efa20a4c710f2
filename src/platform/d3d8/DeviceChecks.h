#pragma once

// The argument checks the device front end makes before a device creates a resource, hands
// out the back buffer, presents or resets, so that either device refuses the same calls with
// the same codes.
// Each check clears the caller's out pointer (when there is one) before it looks at anything
// else, as a caller may read it after a failure.

#include <cstdint>
#include <vector>

#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/FaultSwitches.h"
#include "platform/d3d8/PresentParameters.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

bool IsBufferPool(D3DPOOL pool);

// A pending injected creation fault (which it uses up), else D3DERR_OUTOFVIDEOMEMORY for more
// than kMaxResourceBytes.
HRESULT CreationFault(FaultSwitches& faults, std::uint64_t bytes);

// D3D_OK when the device may make the resource: the arguments are sound and no creation fault
// is pending. A fault is taken only by a call whose arguments pass.
HRESULT CheckVertexBufferCreation(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                  IDirect3DVertexBuffer8** vertexBuffer, FaultSwitches& faults);
// 32-bit indices only where the caps' MaxVertexIndex reaches past 16 bits; at least one index.
HRESULT CheckIndexBufferCreation(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 DWORD maxVertexIndex, IDirect3DIndexBuffer8** indexBuffer,
                                 FaultSwitches& faults);
HRESULT CheckTextureCreation(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, UINT maxSide, IDirect3DTexture8** texture,
                             FaultSwitches& faults);

// GetInfo's arguments: only the vertex-cache record is known, at its exact size.
HRESULT CheckVertexCacheInfoRequest(DWORD devInfoId, const void* devInfoStruct,
                                    DWORD devInfoStructSize);

// BeginScene … EndScene: one scene at a time, and drawing only inside it.
class SceneBracket {
 public:
  HRESULT Begin() {
    if (inside_) {
      return D3DERR_INVALIDCALL;
    }
    inside_ = true;
    return D3D_OK;
  }
  HRESULT End() {
    if (!inside_) {
      return D3DERR_INVALIDCALL;
    }
    inside_ = false;
    return D3D_OK;
  }
  bool Inside() const { return inside_; }
  void Leave() { inside_ = false; }

 private:
  bool inside_ = false;
};

// GetBackBuffer: hands out a reference to ours, the one surface every back buffer of a
// discarding swap chain shares.
HRESULT HandOutBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          const Presentation& presentation, IDirect3DSurface8* ours,
                          IDirect3DSurface8** surface);

// Present's arguments: only the whole back buffer, to the override window or else the
// device's, which must exist. window is where the frame goes.
HRESULT PresentTarget(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                      const RGNDATA* dirtyRegion, const Presentation& presentation, HWND& window);

// Reset's first part, before the device changes anything: the parameters, a pending reset
// fault, then the new presentation they ask for.
HRESULT ResolveReset(D3DPRESENT_PARAMETERS* parameters, FaultSwitches& faults, HWND focusWindow,
                     const D3DDISPLAYMODE& desktopMode, const std::vector<D3DDISPLAYMODE>& modes,
                     Presentation& presentation);

}  // namespace ardentis::d3d8
