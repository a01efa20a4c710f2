#pragma once

// The OpenGL device: the HAL device of an OpenGL adapter. It keeps Direct3D's state on its own
// side (render and texture stage states, transforms, lights, material, state blocks) and maps
// it at each draw onto the fixed-function pipeline of an OpenGL compatibility context. It
// renders into a framebuffer object of the back buffer's size and presents by reading it back.

#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/gl/EglContext.h"

namespace ardentis::d3d8::gl {

struct GlDeviceSetup {
  GlDisplay display;
  D3DCAPS8 caps{};
  HWND focusWindow = nullptr;
  DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  D3DDISPLAYMODE desktopMode{};
  std::vector<D3DDISPLAYMODE> modes;
};

// The caps of the OpenGL HAL device on a display: those of the software device, with the
// texture size the driver allows.
D3DCAPS8 GlDeviceCaps(const GlDriverInfo& info, UINT adapterOrdinal);

// D3DERR_NOTAVAILABLE when the driver cannot give another context.
HRESULT CreateGlDevice(const GlDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                       IDirect3DDevice8** device);

}  // namespace ardentis::d3d8::gl
