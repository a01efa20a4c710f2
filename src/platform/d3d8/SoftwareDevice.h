#pragma once

// The software device: Direct3D 8's fixed-function pipeline on the processor, with a
// post-transform vertex cache of a chosen size and replacement rule, and a cost model that
// moves a virtual process clock by the work done.

#include <vector>

#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

struct SoftwareDeviceSetup {
  D3DCAPS8 caps{};
  VertexCacheConfig vertexCache;
  HWND focusWindow = nullptr;
  DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  D3DDISPLAYMODE desktopMode{};
  std::vector<D3DDISPLAYMODE> modes;
};

// The caps of the software device as either device type.
D3DCAPS8 SoftwareDeviceCaps(D3DDEVTYPE type, UINT adapterOrdinal);

// The driver's vertex-cache report for a cache configuration.
D3DDEVINFO_VCACHE VertexCacheReport(const VertexCacheConfig& config);

HRESULT CreateSoftwareDevice(const SoftwareDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                             IDirect3DDevice8** device);

}  // namespace ardentis::d3d8
