// The OpenGL adapters of the runtime: one per display that EGL finds (one per renderer). The
// HAL type is the OpenGL device; the REF type is the software device, as on every adapter.

#include <memory>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/gl/EglContext.h"
#include "platform/d3d8/gl/GlDevice.h"
#include "platform/d3d8/gl/GlIdentity.h"

namespace ardentis::d3d8 {

namespace {

// Answers Direct3D's adapter queries from the description stored with the display, so no context
// is made until CreateDevice.
class GlAdapter final : public Adapter {
 public:
  GlAdapter(const gl::GlDisplay& display, const RuntimeConfig& config)
      : display_(display),
        softwareAvailable_(config.softwareAvailable),
        vertexCache_(config.vertexCache) {}

  void GetIdentifier(D3DADAPTER_IDENTIFIER8& identifier) const override {
    gl::FillIdentifier(display_.info, identifier);
  }

  D3DDISPLAYMODE DesktopMode() const override { return StandardDesktopMode(); }
  const std::vector<D3DDISPLAYMODE>& Modes() const override { return StandardModes(); }

  // REF depends on the configuration; a type other than HAL and REF is refused.
  bool HasDeviceType(D3DDEVTYPE type) const override {
    return type == D3DDEVTYPE_HAL || (type == D3DDEVTYPE_REF && softwareAvailable_);
  }

  D3DCAPS8 Caps(D3DDEVTYPE type, UINT ordinal) const override {
    return type == D3DDEVTYPE_HAL ? gl::GlDeviceCaps(display_.info, ordinal)
                                  : FixedFunctionCaps(type, ordinal);
  }

  // The back buffer must have the display's own format: X8R8G8B8 on an R5G6B5 display is refused.
  // The unnamed flag, windowed or not, makes no difference.
  HRESULT CheckDeviceType(D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL) const override {
    if (!IsRenderTargetFormat(displayFormat) || backBufferFormat != displayFormat) {
      return D3DERR_NOTAVAILABLE;
    }
    // A 16-bit back buffer needs a driver that renders R5G6B5.
    if (type == D3DDEVTYPE_HAL && displayFormat == D3DFMT_R5G6B5 && !display_.info.rgb565) {
      return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
  }

  HRESULT CreateDevice(D3DDEVTYPE type, UINT ordinal, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device) override {
    // The software device gets this adapter itself and the vertex cache model, and needs no OpenGL
    // context.
    if (type == D3DDEVTYPE_REF) {
      return CreateReferenceDevice(*this, type, ordinal, focusWindow, behaviorFlags, vertexCache_,
                                   parameters, device);
    }
    gl::GlDeviceSetup setup;
    // Assigns just the base part of the setup, built from the same caps that Caps reports for HAL;
    // the display is added after it.
    static_cast<DeviceSetup&>(setup) =
        SetupFor(gl::GlDeviceCaps(display_.info, ordinal), focusWindow, behaviorFlags);
    setup.display = display_;
    return gl::CreateGlDevice(setup, parameters, device);
  }

 private:
  // A copy, which the device setup copies again.
  gl::GlDisplay display_;
  bool softwareAvailable_;
  reuse::ReuseModel vertexCache_;
};

}  // namespace

// Keeps the order of FindGlDisplays and returns an empty list when EGL has no usable display. The
// first call pays for the search and its probing.
std::vector<std::unique_ptr<Adapter>> CreateGlAdapters(const RuntimeConfig& config) {
  std::vector<std::unique_ptr<Adapter>> adapters;
  for (const gl::GlDisplay& display : gl::FindGlDisplays()) {
    adapters.push_back(std::make_unique<GlAdapter>(display, config));
  }
  return adapters;
}

}  // namespace ardentis::d3d8
