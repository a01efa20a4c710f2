/*
 * Builds the software device that serves as an adapter's reference device, and holds the fixed
 * display modes and render target formats. The adapter fills the common part of the setup, the
 * caller supplies the vertex cache model, and the device factory's result is returned unchanged.
 */
#include "platform/d3d8/Adapter.h"

#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/software/SoftwareDevice.h"

namespace ardentis::d3d8 {

HRESULT CreateReferenceDevice(const Adapter& adapter, D3DDEVTYPE type, UINT ordinal,
                              HWND focusWindow, DWORD behaviorFlags,
                              const reuse::ReuseModel& vertexCache,
                              D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device) {
  software::SoftwareDeviceSetup setup;
  // The cast assigns the DeviceSetup base part alone; the fields that SoftwareDeviceSetup adds
  // keep their initial values.
  static_cast<DeviceSetup&>(setup) =
      adapter.SetupFor(FixedFunctionCaps(type, ordinal), focusWindow, behaviorFlags);
  setup.vertexCache = vertexCache;
  return software::CreateSoftwareDevice(setup, parameters, device);
}

D3DDISPLAYMODE StandardDesktopMode() {
  return D3DDISPLAYMODE{1280, 1024, 60, D3DFMT_X8R8G8B8};
}

const std::vector<D3DDISPLAYMODE>& StandardModes() {
  // Built once, on the first call, so the returned reference stays valid for later callers. Seven
  // sizes at 60 Hz and four again at 75 Hz make 11 modes per format, 22 in all, with the X8R8G8B8
  // modes first.
  static const std::vector<D3DDISPLAYMODE> modes = [] {
    struct Size {
      UINT width;
      UINT height;
      bool alsoAt75Hz;
    };
    // 320 × 240 is below what the program accepts and is offered all the same, as drivers do.
    const Size sizes[] = {{320, 240, false},  {640, 480, true},   {800, 600, true},
                          {1024, 768, true},  {1152, 864, false}, {1280, 1024, true},
                          {1600, 1200, false}};
    std::vector<D3DDISPLAYMODE> list;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
      for (const Size& size : sizes) {
        list.push_back({size.width, size.height, 60, format});
        if (size.alsoAt75Hz) {
          list.push_back({size.width, size.height, 75, format});
        }
      }
    }
    return list;
  }();
  return modes;
}

bool IsRenderTargetFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

}  // namespace ardentis::d3d8
