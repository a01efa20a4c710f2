#pragma once

// The software device: Direct3D 8's fixed-function pipeline on the processor behind the shared
// front end, with a post-transform vertex cache of a chosen size and replacement rule (or the
// batch reuse of current GPUs), and a cost model that moves a virtual process clock by the
// work done.

#include <optional>

#include "platform/d3d8/DeviceSetup.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/VertexCacheConfig.h"

namespace ardentis::d3d8 {

struct SoftwareDeviceSetup : DeviceSetup {
  VertexCacheConfig vertexCache;
};

// The driver's vertex-cache report for a cache configuration; none for the batch model, whose
// drivers answer the query "not available".
std::optional<D3DDEVINFO_VCACHE> VertexCacheReport(const VertexCacheConfig& config);

HRESULT CreateSoftwareDevice(const SoftwareDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                             IDirect3DDevice8** device);

}  // namespace ardentis::d3d8
