#pragma once

// The software device: Direct3D 8's fixed-function pipeline on the processor behind the shared
// front end, reusing transformed vertices as a chosen reuse model does (a post-transform cache
// of a chosen size and replacement rule, the batch reuse of current GPUs, or none), and a cost
// model that moves a virtual process clock by the work done.

#include <optional>

#include "platform/d3d8/DeviceSetup.h"
#include "platform/d3d8/d3d8.h"
#include "reuse/ReuseModel.h"

namespace ardentis::d3d8::software {

struct SoftwareDeviceSetup : DeviceSetup {
  reuse::ReuseModel vertexCache = reuse::FifoConfig{16};
};

// The driver's vertex-cache report for a reuse model: the size of a FIFO or LRU cache, no
// cache for no reuse, and none at all for the other models (batch reuse and the like), whose
// drivers answer the query "not available".
std::optional<D3DDEVINFO_VCACHE> VertexCacheReport(const reuse::ReuseModel& model);

HRESULT CreateSoftwareDevice(const SoftwareDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                             IDirect3DDevice8** device);

}  // namespace ardentis::d3d8::software
