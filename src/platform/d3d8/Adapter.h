#pragma once

// One adapter of the runtime: what it answers to the enumeration queries, and the devices it
// creates. The software adapter is one kind; the OpenGL adapters (gl/GlAdapter.cpp) are
// another. The REF device type of every adapter is the software device.

#include <memory>
#include <vector>

#include "platform/d3d8/DeviceSetup.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

class Adapter {
 public:
  virtual ~Adapter() = default;

  virtual void GetIdentifier(D3DADAPTER_IDENTIFIER8& identifier) const = 0;
  virtual D3DDISPLAYMODE DesktopMode() const = 0;
  virtual const std::vector<D3DDISPLAYMODE>& Modes() const = 0;
  virtual bool HasDeviceType(D3DDEVTYPE type) const = 0;
  // Only called for a type the adapter has.
  virtual D3DCAPS8 Caps(D3DDEVTYPE type, UINT ordinal) const = 0;
  virtual HRESULT CheckDeviceType(D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) const = 0;
  // Only called for a type the adapter has, with validated behaviour flags.
  virtual HRESULT CreateDevice(D3DDEVTYPE type, UINT ordinal, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device) = 0;

  // What a device made on this adapter starts from.
  DeviceSetup SetupFor(const D3DCAPS8& caps, HWND focusWindow, DWORD behaviorFlags) const {
    DeviceSetup setup;
    setup.caps = caps;
    setup.focusWindow = focusWindow;
    setup.behaviorFlags = behaviorFlags;
    setup.desktopMode = DesktopMode();
    setup.modes = Modes();
    return setup;
  }
};

// The REF device of any adapter, which is the software device with the runtime's vertex
// cache (the software adapter's HAL device is the same device).
HRESULT CreateReferenceDevice(const Adapter& adapter, D3DDEVTYPE type, UINT ordinal,
                              HWND focusWindow, DWORD behaviorFlags,
                              const reuse::ReuseModel& vertexCache,
                              D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice8** device);

// The software adapter, or nullptr when the software device is not available.
std::unique_ptr<Adapter> CreateSoftwareAdapter(const RuntimeConfig& config);
// One adapter per OpenGL device that EGL finds (one per renderer); none without EGL.
std::vector<std::unique_ptr<Adapter>> CreateGlAdapters(const RuntimeConfig& config);

// The display modes and formats every adapter of this runtime offers.
D3DDISPLAYMODE StandardDesktopMode();
const std::vector<D3DDISPLAYMODE>& StandardModes();
// X8R8G8B8 and R5G6B5: the formats a device of this runtime renders to.
bool IsRenderTargetFormat(D3DFORMAT format);

}  // namespace ardentis::d3d8
