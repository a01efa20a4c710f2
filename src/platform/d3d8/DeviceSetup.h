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

// The presentation CreateDevice's parameters ask for, as Reset resolves it.
inline HRESULT ResolveCreation(D3DPRESENT_PARAMETERS& parameters, const DeviceSetup& setup,
                               Presentation& presentation) {
  return ResolvePresentation(parameters, setup.focusWindow, setup.desktopMode, setup.modes,
                             presentation);
}

}  // namespace ardentis::d3d8
