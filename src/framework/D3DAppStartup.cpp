// Start-up: the Direct3D object, the enumeration of adapters, devices and modes, the binding
// to the render window, and the creation of the device with its fallback to the reference
// rasterizer.

#include <algorithm>

#include "framework/D3DApp.h"
#include "framework/D3DAppInternal.h"
#include "framework/DXUtil.h"

namespace {

Direct3DCreator CurrentCreator = nullptr;

IDirect3D8* CreateDirect3DObject() {
  return CurrentCreator != nullptr ? CurrentCreator(D3D_SDK_VERSION)
                                   : Direct3DCreate8(D3D_SDK_VERSION);
}

// What the enumeration learns about the hardware device on its way, for the warning that
// explains why the first windowed device is the reference rasterizer.
struct HalFindings {
  bool HalFound = false;              // some format passed the HAL type check
  bool HalWindowed = false;           // such a HAL device can render into a window
  bool HalWindowedOnDesktop = false;  // ... also in the desktop format
  bool HalHasMode = false;            // some mode was kept for a HAL device
};

// One distinct format of the adapter's modes, with what the device being enumerated says
// about it. Position 0 is the desktop format.
struct FormatEntry {
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  bool Accepted = false;
  DWORD Behavior = 0;
};

struct DeviceType {
  D3DDEVTYPE Type;
  const char* Description;
};

constexpr DeviceType DeviceTypes[] = {{D3DDEVTYPE_HAL, "HAL"}, {D3DDEVTYPE_REF, "REF"}};

bool Is16BitFormat(D3DFORMAT format) {
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

bool HasBits(DWORD value, DWORD bits) {
  return (value & bits) == bits;
}

// The first 640 × 480 mode in a 16-bit format; else the last 640 × 480 mode; else 0.
UINT DefaultModeIndex(const std::vector<ModeRecord>& modes) {
  bool found640 = false;
  UINT last640 = 0;
  for (UINT i = 0; i < modes.size(); ++i) {
    if (modes[i].Width == 640 && modes[i].Height == 480) {
      if (Is16BitFormat(modes[i].Format)) {
        return i;
      }
      found640 = true;
      last640 = i;
    }
  }
  return found640 ? last640 : 0;
}

HRESULT ReferenceWarning(const HalFindings& hal) {
  if (!hal.HalFound) {
    return D3DAPPERR_NOHARDWAREDEVICE;
  }
  if (!hal.HalHasMode) {
    return D3DAPPERR_HALNOTCOMPATIBLE;
  }
  if (!hal.HalWindowed) {
    return D3DAPPERR_NOWINDOWEDHAL;
  }
  if (!hal.HalWindowedOnDesktop) {
    return D3DAPPERR_NODESKTOPHAL;
  }
  return D3DAPPERR_NOHALTHISMODE;
}

LONG Width(const RECT& rect) {
  return rect.right - rect.left;
}
LONG Height(const RECT& rect) {
  return rect.bottom - rect.top;
}

}  // namespace

void SetDirect3DCreator(Direct3DCreator Creator) {
  CurrentCreator = Creator;
}

int CompareDisplayModes(const D3DDISPLAYMODE& A, const D3DDISPLAYMODE& B) {
  if (A.Format != B.Format) {
    return A.Format > B.Format ? -1 : 1;
  }
  if (A.Width != B.Width) {
    return A.Width < B.Width ? -1 : 1;
  }
  if (A.Height != B.Height) {
    return A.Height < B.Height ? -1 : 1;
  }
  return 0;
}

HRESULT CD3DApplication::Startup(HINSTANCE) {
  Direct3D = ardentis::d3d8::ComPtr<IDirect3D8>::Adopt(CreateDirect3DObject());
  if (!Direct3D) {
    return ReportError(D3DAPPERR_NODIRECT3D, ErrorKind::Fatal);
  }

  HRESULT result = EnumerateDevices();
  if (FAILED(result)) {
    Direct3D.Reset();
    return ReportError(result, ErrorKind::Fatal);
  }

  // From here on every message of the render window goes to HandleMessage. Taking over a
  // window twice must not make the thunk its own predecessor.
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongA(Window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProcThunk)));
  if (previous != &WindowProcThunk) {
    PreviousWindowProc = previous;
  }

  SetWindowTextA(Window, TitleText.c_str());

  WindowStyle = static_cast<DWORD>(GetWindowLongA(Window, GWL_STYLE));
  GetWindowRect(Window, &WindowBounds);
  GetClientRect(Window, &ClientRect);

  result = PrepareScene();
  if (FAILED(result)) {
    Direct3D.Reset();
    return ReportError(result, ErrorKind::Fatal);
  }

  result = BuildEnvironment();
  if (FAILED(result)) {
    Direct3D.Reset();
    return ReportError(result, ErrorKind::Fatal);
  }

  FrameTimer(TimerCommand::Start);
  Ready = Bool32(true);
  return S_OK;
}

HRESULT CD3DApplication::EnumerateDevices() {
  HalFindings hal;
  Adapters.clear();
  AdapterCount = 0;

  const UINT ordinalCount = Direct3D ? Direct3D->GetAdapterCount() : 0;
  for (UINT ordinal = 0; ordinal < ordinalCount; ++ordinal) {
    AdapterRecord adapter;
    adapter.Ordinal = ordinal;
    Direct3D->GetAdapterIdentifier(ordinal, 0, &adapter.Identifier);
    Direct3D->GetAdapterDisplayMode(ordinal, &adapter.DesktopMode);

    // The adapter's distinct modes of at least 640 × 400 (the refresh rate does not count)
    // and their formats, the desktop format first.
    std::vector<FormatEntry> formats{FormatEntry{adapter.DesktopMode.Format}};
    std::vector<D3DDISPLAYMODE> modes;
    const UINT modeCount = Direct3D->GetAdapterModeCount(ordinal);
    for (UINT index = 0; index < modeCount; ++index) {
      D3DDISPLAYMODE mode{};
      Direct3D->EnumAdapterModes(ordinal, index, &mode);
      if (mode.Width < 640 || mode.Height < 400) {
        continue;
      }
      const bool known = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
        return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
      });
      if (known) {
        continue;
      }
      modes.push_back(mode);
      const bool formatKnown =
          std::any_of(formats.begin(), formats.end(),
                      [&](const FormatEntry& f) { return f.Format == mode.Format; });
      if (!formatKnown) {
        formats.push_back(FormatEntry{mode.Format});
      }
    }
    std::stable_sort(modes.begin(), modes.end(),
                     [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                       return CompareDisplayModes(a, b) < 0;
                     });

    for (const DeviceType& type : DeviceTypes) {
      DeviceRecord device;
      device.DeviceType = type.Type;
      device.Description = type.Description;
      Direct3D->GetDeviceCaps(ordinal, type.Type, &device.Caps);
      const bool isHal = type.Type == D3DDEVTYPE_HAL;
      const bool canRenderWindowed = HasBits(device.Caps.Caps2, D3DCAPS2_CANRENDERWINDOWED);

      for (std::size_t j = 0; j < formats.size(); ++j) {
        FormatEntry& format = formats[j];
        format.Accepted = false;
        format.Behavior = 0;
        if (FAILED(Direct3D->CheckDeviceType(ordinal, type.Type, format.Format, format.Format,
                                             FALSE))) {
          continue;
        }
        if (isHal) {
          hal.HalFound = true;
          if (canRenderWindowed) {
            hal.HalWindowed = true;
            if (j == 0) {
              hal.HalWindowedOnDesktop = true;
            }
          }
        }
        const auto tryBehavior = [&](DWORD behavior) {
          format.Behavior = behavior;
          format.Accepted = SUCCEEDED(CheckDeviceCaps(device.Caps, behavior, format.Format));
        };
        if (HasBits(device.Caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
          if (HasBits(device.Caps.DevCaps, D3DDEVCAPS_PUREDEVICE)) {
            tryBehavior(D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING);
          }
          if (!format.Accepted) {
            tryBehavior(D3DCREATE_HARDWARE_VERTEXPROCESSING);
          }
          if (!format.Accepted) {
            tryBehavior(D3DCREATE_MIXED_VERTEXPROCESSING);
          }
        }
        if (!format.Accepted) {
          tryBehavior(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        }
      }

      for (const D3DDISPLAYMODE& mode : modes) {
        for (const FormatEntry& format : formats) {
          if (format.Accepted && format.Format == mode.Format) {
            device.Modes.push_back(
                ModeRecord{mode.Width, mode.Height, mode.Format, format.Behavior});
            if (isHal) {
              hal.HalHasMode = true;
            }
          }
        }
      }
      device.ModeCount = static_cast<UINT>(device.Modes.size());
      device.CurrentMode = DefaultModeIndex(device.Modes);
      if (formats[0].Accepted && canRenderWindowed) {
        device.Windowed = Bool32(true);
      }
      // A device without modes is not kept, also when it could render into a window.
      if (device.ModeCount > 0) {
        adapter.Devices.push_back(std::move(device));
        adapter.DeviceCount = static_cast<UINT>(adapter.Devices.size());
      }
    }

    if (adapter.DeviceCount > 0) {
      Adapters.push_back(std::move(adapter));
      AdapterCount = static_cast<UINT>(Adapters.size());
    }
  }

  if (AdapterCount == 0) {
    return D3DAPPERR_NOCOMPATIBLEDEVICES;
  }

  for (UINT a = 0; a < AdapterCount; ++a) {
    AdapterRecord& adapter = Adapters[a];
    for (UINT d = 0; d < adapter.DeviceCount; ++d) {
      if (!adapter.Devices[d].Windowed) {
        continue;
      }
      CurrentAdapter = a;
      adapter.CurrentDevice = d;
      Windowed = Bool32(true);
      if (adapter.Devices[d].DeviceType == D3DDEVTYPE_REF) {
        ReportError(ReferenceWarning(hal), ErrorKind::SwitchToReference);
      }
      return S_OK;
    }
  }
  return D3DAPPERR_NOWINDOWABLEDEVICES;
}

HRESULT CD3DApplication::BuildEnvironment() {
  if (!Direct3D || CurrentAdapter >= Adapters.size()) {
    return D3DERR_INVALIDCALL;
  }
  AdapterRecord& adapter = Adapters[CurrentAdapter];
  if (adapter.CurrentDevice >= adapter.Devices.size()) {
    return D3DERR_INVALIDCALL;
  }
  const DeviceRecord& device = adapter.Devices[adapter.CurrentDevice];
  if (device.CurrentMode >= device.Modes.size()) {
    return D3DERR_INVALIDCALL;
  }
  const ModeRecord& mode = device.Modes[device.CurrentMode];

  ApplyWindowStyle();

  PresentParams = D3DPRESENT_PARAMETERS{};
  PresentParams.Windowed = device.Windowed;
  PresentParams.BackBufferCount = 1;
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.hDeviceWindow = Window;
  if (Windowed) {
    PresentParams.BackBufferWidth = static_cast<UINT>(Width(ClientRect));
    PresentParams.BackBufferHeight = static_cast<UINT>(Height(ClientRect));
    PresentParams.BackBufferFormat = adapter.DesktopMode.Format;
  } else {
    PresentParams.BackBufferWidth = mode.Width;
    PresentParams.BackBufferHeight = mode.Height;
    PresentParams.BackBufferFormat = mode.Format;
  }

  Device.Reset();
  HRESULT result = Direct3D->CreateDevice(adapter.Ordinal, device.DeviceType, Window, mode.Behavior,
                                          &PresentParams, Device.ReleaseAndGetAddressOf());
  if (SUCCEEDED(result) && !Device) {
    result = E_FAIL;  // a runtime that reports success must hand out a device
  }
  if (SUCCEEDED(result)) {
    if (Windowed) {
      SetWindowPos(Window, HWND_NOTOPMOST, WindowBounds.left, WindowBounds.top, Width(WindowBounds),
                   Height(WindowBounds), SWP_SHOWWINDOW);
    }
    Device->GetDeviceCaps(&DeviceCaps);
    ardentis::framework::ReadBackBufferDesc(Device.Get(), &BackBufferDesc);

    result = CreateDeviceResources();
    if (SUCCEEDED(result)) {
      result = RestoreDeviceResources();
      if (SUCCEEDED(result)) {
        Active = Bool32(true);
        return S_OK;
      }
    }
    ReleaseDeviceResources();
    DestroyDeviceResources();
    Device.Reset();
  } else {
    Device.Reset();
  }

  if (device.DeviceType != D3DDEVTYPE_HAL) {
    return result;
  }

  // The hardware failed: say so once and try the reference rasterizer of adapter 0.
  ReportError(result, ErrorKind::SwitchToReference);
  CurrentAdapter = 0;
  AdapterRecord& first = Adapters[0];
  for (UINT d = 0; d < first.DeviceCount; ++d) {
    if (first.Devices[d].DeviceType == D3DDEVTYPE_REF) {
      first.CurrentDevice = d;
      Windowed = first.Devices[d].Windowed;
      break;
    }
  }
  if (first.Devices[first.CurrentDevice].DeviceType == D3DDEVTYPE_REF) {
    return BuildEnvironment();
  }
  return result;
}
