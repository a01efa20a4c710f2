#pragma once

// The OpenGL device: the HAL device of an OpenGL adapter. The shared front end keeps
// Direct3D's state (render and texture stage states, transforms, lights, material, state
// blocks); the device maps it at each draw onto the fixed-function pipeline of an OpenGL
// compatibility context. It renders into a framebuffer object of the back buffer's size and
// presents by reading it back.

#include "platform/d3d8/DeviceSetup.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/gl/EglContext.h"

namespace ardentis::d3d8::gl {

struct GlDeviceSetup : DeviceSetup {
  GlDisplay display;
};

// The caps of the OpenGL HAL device on a display: those of the software device, with the
// texture size the driver allows.
D3DCAPS8 GlDeviceCaps(const GlDriverInfo& info, UINT adapterOrdinal);

// D3DERR_NOTAVAILABLE when the driver cannot give another context.
HRESULT CreateGlDevice(const GlDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                       IDirect3DDevice8** device);

}  // namespace ardentis::d3d8::gl
