#pragma once

// What a device of this runtime is made with, whichever device it is.

#include <vector>

#include "platform/d3d8/PresentParameters.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// What every device is made with.
struct DeviceSetup {
  D3DCAPS8 caps{};
  HWND focusWindow = nullptr;
  DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  D3DDISPLAYMODE desktopMode{};
  std::vector<D3DDISPLAYMODE> modes;
};

// CreateDevice's common part: the presentation the parameters ask for is resolved (D3DPRESENT_
// PARAMETERS are completed as Reset completes them), then make(presentation, device) makes
// the device or answers why it cannot. *device is nullptr after any failure.
template <class Make>
HRESULT CreateDeviceFor(const DeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                        IDirect3DDevice8** device, Make make) {
  *device = nullptr;
  Presentation presentation;
  if (HRESULT result = ResolvePresentation(parameters, setup.focusWindow, setup.desktopMode,
                                           setup.modes, presentation);
      FAILED(result)) {
    return result;
  }
  return make(presentation, device);
}

}  // namespace ardentis::d3d8
