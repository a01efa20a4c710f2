// The software adapter: both device types are the software device.

#include <cstdio>
#include <cstring>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/DeviceCaps.h"

namespace ardentis::d3d8::software {

namespace {

// Answers the adapter queries from fixed values and shared standard tables, whatever the machine's
// hardware. The vertex reuse model is the one thing it stores: a copy of the configured model,
// handed to each device it creates, so the configuration need not outlive the adapter.
class SoftwareAdapter final : public Adapter {
 public:
  explicit SoftwareAdapter(const reuse::ReuseModel& vertexCache) : vertexCache_(vertexCache) {}

  void GetIdentifier(D3DADAPTER_IDENTIFIER8& identifier) const override {
    // Clearing the whole structure first leaves zeros in the members not set below and in the text
    // buffers past their strings.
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

  bool HasDeviceType(D3DDEVTYPE type) const override {
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF;
  }

  D3DCAPS8 Caps(D3DDEVTYPE type, UINT ordinal) const override {
    return FixedFunctionCaps(type, ordinal);
  }

  HRESULT CheckDeviceType(D3DDEVTYPE, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL) const override {
    // No format conversion is offered between back buffer and display: an R5G6B5 back buffer on an
    // X8R8G8B8 display is refused. The device type and the windowed flag do not affect the answer.
    return IsRenderTargetFormat(displayFormat) && backBufferFormat == displayFormat
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }

  HRESULT CreateDevice(D3DDEVTYPE type, UINT ordinal, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device) override {
    // The device type is passed on unchanged, so HAL and REF requests take the same route.
    return CreateReferenceDevice(*this, type, ordinal, focusWindow, behaviorFlags, vertexCache_,
                                 parameters, device);
  }

 private:
  reuse::ReuseModel vertexCache_;
};

}  // namespace

}  // namespace ardentis::d3d8::software

namespace ardentis::d3d8 {

// Returns null when the configuration rules the software adapter out, so the caller must test the
// result before using it; otherwise the caller owns the adapter.
std::unique_ptr<Adapter> CreateSoftwareAdapter(const RuntimeConfig& config) {
  if (!config.softwareAvailable) {
    return nullptr;
  }
  return std::make_unique<software::SoftwareAdapter>(config.vertexCache);
}

}  // namespace ardentis::d3d8
