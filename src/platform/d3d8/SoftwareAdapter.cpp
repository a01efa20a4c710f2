/*
 * Offers the software renderer as an adapter whose answers are fixed: one identity, one desktop
 * mode and one constant mode list. CreateSoftwareAdapter makes it only when the configuration
 * allows it and gives it the vertex cache setting, which the adapter keeps and puts into the setup
 * of each device it creates. The format test at the end decides which display formats a device can
 * be asked for.
 */
#include <cstdio>
#include <cstring>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/SoftwareDevice.h"

namespace ardentis::d3d8 {

namespace {

class SoftwareAdapter final : public Adapter {
 public:
  explicit SoftwareAdapter(const VertexCacheConfig& vertexCache) : vertexCache_(vertexCache) {}

  void GetIdentifier(D3DADAPTER_IDENTIFIER8& identifier) const override {
    // Clearing the whole structure first leaves zeros in the fields and string tails not set
    // below.
    identifier = D3DADAPTER_IDENTIFIER8{};
    std::snprintf(identifier.Driver, sizeof identifier.Driver, "libardentis_d3d8.so");
    std::snprintf(identifier.Description, sizeof identifier.Description,
                  "Ardentis Software Adapter");
    // Version 1.0, build 3.0 (the build follows the runtime's issue of the device).
    identifier.DriverVersion.u.HighPart = (1 << 16) | 0;
    identifier.DriverVersion.u.LowPart = (3u << 16) | 0;
    identifier.VendorId = 0;
    identifier.DeviceId = 0;
    identifier.SubSysId = 0;
    identifier.Revision = 1;
    identifier.DeviceIdentifier =
        GUID{0x41524454, 0x5357, 0x4431, {0x80, 0x00, 0x41, 0x52, 0x44, 0x45, 0x4E, 0x54}};
    identifier.WHQLLevel = 0;
  }

  D3DDISPLAYMODE DesktopMode() const override { return StandardDesktopMode(); }
  const std::vector<D3DDISPLAYMODE>& Modes() const override { return StandardModes(); }

  // Both types lead to the same device class; the type only travels on into the caps.
  bool HasDeviceType(D3DDEVTYPE type) const override {
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF;
  }

  D3DCAPS8 Caps(D3DDEVTYPE type, UINT ordinal) const override {
    return SoftwareDeviceCaps(type, ordinal);
  }

  // The back buffer must have the display's own format, so X8R8G8B8 on R5G6B5 is refused although
  // both can be drawn to. Device type and windowed flag make no difference.
  HRESULT CheckDeviceType(D3DDEVTYPE, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL) const override {
    return IsRenderTargetFormat(displayFormat) && backBufferFormat == displayFormat
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }

  HRESULT CreateDevice(D3DDEVTYPE type, UINT ordinal, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device) override {
    // The setup carries all that the device later needs from its adapter, because Reset resolves
    // new parameters against the same desktop mode, mode list and focus window without coming back
    // here.
    SoftwareDeviceSetup setup;
    setup.caps = SoftwareDeviceCaps(type, ordinal);
    setup.vertexCache = vertexCache_;
    setup.focusWindow = focusWindow;
    setup.behaviorFlags = behaviorFlags;
    setup.desktopMode = DesktopMode();
    setup.modes = Modes();
    return CreateSoftwareDevice(setup, parameters, device);
  }

 private:
  VertexCacheConfig vertexCache_;
};

}  // namespace

// Returns null when the software device is unavailable, so the caller must test the result before
// using it.
std::unique_ptr<Adapter> CreateSoftwareAdapter(const RuntimeConfig& config) {
  if (!config.softwareAvailable) {
    return nullptr;
  }
  return std::make_unique<SoftwareAdapter>(config.vertexCache);
}

D3DDISPLAYMODE StandardDesktopMode() {
  return D3DDISPLAYMODE{1280, 1024, 60, D3DFMT_X8R8G8B8};
}

const std::vector<D3DDISPLAYMODE>& StandardModes() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and the order never changes.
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
    // Formats form the outer loop, so all X8R8G8B8 modes come before the R5G6B5 ones. Seven sizes,
    // four of them also at 75 Hz, give 11 modes per format and 22 in all; index 11 is 320 × 240 in
    // R5G6B5.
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
