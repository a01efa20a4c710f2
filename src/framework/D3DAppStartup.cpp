// Start-up: the Direct3D object, the enumeration of adapters, devices and modes, the binding
// to the render window, and the creation of the device with its fallback to the reference
// rasterizer.

#include <algorithm>
#include <optional>
#include <vector>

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

// The working lists while one adapter is enumerated: its distinct modes of at least 640 × 400
// (the refresh rate does not count) in CompareDisplayModes order, and their formats, the
// desktop format first.
struct AdapterModes {
  std::vector<D3DDISPLAYMODE> Modes;
  std::vector<FormatEntry> Formats;
};

AdapterModes CollectModes(IDirect3D8& d3d, UINT ordinal, D3DFORMAT desktopFormat) {
  AdapterModes lists;
  lists.Formats.push_back(FormatEntry{desktopFormat});
  const UINT modeCount = d3d.GetAdapterModeCount(ordinal);
  for (UINT index = 0; index < modeCount; ++index) {
    D3DDISPLAYMODE mode{};
    d3d.EnumAdapterModes(ordinal, index, &mode);
    if (mode.Width < 640 || mode.Height < 400) {
      continue;
    }
    const bool known =
        std::any_of(lists.Modes.begin(), lists.Modes.end(), [&](const D3DDISPLAYMODE& m) {
          return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
        });
    if (known) {
      continue;
    }
    lists.Modes.push_back(mode);
    const bool formatKnown =
        std::any_of(lists.Formats.begin(), lists.Formats.end(),
                    [&](const FormatEntry& f) { return f.Format == mode.Format; });
    if (!formatKnown) {
      lists.Formats.push_back(FormatEntry{mode.Format});
    }
  }
  std::stable_sort(lists.Modes.begin(), lists.Modes.end(),
                   [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                     return CompareDisplayModes(a, b) < 0;
                   });
  return lists;
}

// The first creation behaviour the application's CheckDeviceCaps accepts for the format:
// pure hardware, hardware, mixed vertex processing where the device transforms and lights,
// software vertex processing last.
void ChooseBehavior(CD3DApplication& app, const D3DCAPS8& caps, FormatEntry& format) {
  const auto tryBehavior = [&](DWORD behavior) {
    format.Behavior = behavior;
    format.Accepted = SUCCEEDED(app.CheckDeviceCaps(caps, behavior, format.Format));
  };
  if (HasBits(caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
    if (HasBits(caps.DevCaps, D3DDEVCAPS_PUREDEVICE)) {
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

// Which formats the device accepts, each with its behaviour; what a HAL device showed goes
// into the findings.
void CheckFormats(CD3DApplication& app, UINT ordinal, const DeviceRecord& device,
                  std::vector<FormatEntry>& formats, HalFindings& hal) {
  const bool isHal = device.DeviceType == D3DDEVTYPE_HAL;
  const bool canRenderWindowed = HasBits(device.Caps.Caps2, D3DCAPS2_CANRENDERWINDOWED);
  for (std::size_t j = 0; j < formats.size(); ++j) {
    FormatEntry& format = formats[j];
    format.Accepted = false;
    format.Behavior = 0;
    if (FAILED(app.Direct3D->CheckDeviceType(ordinal, device.DeviceType, format.Format,
                                             format.Format, FALSE))) {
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
    ChooseBehavior(app, device.Caps, format);
  }
}

// Every mode whose format the device accepted, with that format's behaviour.
void AddModes(DeviceRecord& device, const AdapterModes& lists, HalFindings& hal) {
  for (const D3DDISPLAYMODE& mode : lists.Modes) {
    for (const FormatEntry& format : lists.Formats) {
      if (format.Accepted && format.Format == mode.Format) {
        device.Modes.push_back(ModeRecord{mode.Width, mode.Height, mode.Format, format.Behavior});
        if (device.DeviceType == D3DDEVTYPE_HAL) {
          hal.HalHasMode = true;
        }
      }
    }
  }
  device.ModeCount = static_cast<UINT>(device.Modes.size());
}

DeviceRecord EnumerateDevice(CD3DApplication& app, UINT ordinal, const DeviceType& type,
                             AdapterModes& lists, HalFindings& hal) {
  DeviceRecord device;
  device.DeviceType = type.Type;
  device.Description = type.Description;
  app.Direct3D->GetDeviceCaps(ordinal, type.Type, &device.Caps);
  CheckFormats(app, ordinal, device, lists.Formats, hal);
  AddModes(device, lists, hal);
  device.CurrentMode = DefaultModeIndex(device.Modes);
  if (lists.Formats[0].Accepted && HasBits(device.Caps.Caps2, D3DCAPS2_CANRENDERWINDOWED)) {
    device.Windowed = Bool32(true);
  }
  return device;
}

// The adapter with the devices that have modes; a device without modes is not kept, also
// when it could render into a window.
AdapterRecord EnumerateAdapter(CD3DApplication& app, UINT ordinal, HalFindings& hal) {
  AdapterRecord adapter;
  adapter.Ordinal = ordinal;
  app.Direct3D->GetAdapterIdentifier(ordinal, 0, &adapter.Identifier);
  app.Direct3D->GetAdapterDisplayMode(ordinal, &adapter.DesktopMode);
  AdapterModes lists = CollectModes(*app.Direct3D, ordinal, adapter.DesktopMode.Format);
  for (const DeviceType& type : DeviceTypes) {
    DeviceRecord device = EnumerateDevice(app, ordinal, type, lists, hal);
    if (device.ModeCount > 0) {
      adapter.Devices.push_back(std::move(device));
    }
  }
  adapter.DeviceCount = static_cast<UINT>(adapter.Devices.size());
  return adapter;
}

struct DevicePosition {
  UINT Adapter = 0;
  UINT Device = 0;
};

// The first device of the kept adapters, in order, that renders into a window.
std::optional<DevicePosition> FirstWindowedDevice(const std::vector<AdapterRecord>& adapters) {
  for (UINT a = 0; a < adapters.size(); ++a) {
    for (UINT d = 0; d < adapters[a].DeviceCount; ++d) {
      if (adapters[a].Devices[d].Windowed) {
        return DevicePosition{a, d};
      }
    }
  }
  return std::nullopt;
}

LONG Width(const RECT& rect) {
  return rect.right - rect.left;
}
LONG Height(const RECT& rect) {
  return rect.bottom - rect.top;
}

// One back buffer, discarded at each Present: in a window the client area's size in the
// desktop format, else the mode's.
D3DPRESENT_PARAMETERS PresentParametersFor(const AdapterRecord& adapter, const DeviceRecord& device,
                                           const ModeRecord& mode, bool inWindow, HWND window,
                                           const RECT& clientRect) {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.Windowed = device.Windowed;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  if (inWindow) {
    parameters.BackBufferWidth = static_cast<UINT>(Width(clientRect));
    parameters.BackBufferHeight = static_cast<UINT>(Height(clientRect));
    parameters.BackBufferFormat = adapter.DesktopMode.Format;
  } else {
    parameters.BackBufferWidth = mode.Width;
    parameters.BackBufferHeight = mode.Height;
    parameters.BackBufferFormat = mode.Format;
  }
  return parameters;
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

  // A failure past this point gives the Direct3D object up and is fatal.
  const auto fail = [this](HRESULT code) {
    Direct3D.Reset();
    return ReportError(code, ErrorKind::Fatal);
  };
  if (const HRESULT result = EnumerateDevices(); FAILED(result)) {
    return fail(result);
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

  if (const HRESULT result = PrepareScene(); FAILED(result)) {
    return fail(result);
  }
  if (const HRESULT result = BuildEnvironment(); FAILED(result)) {
    return fail(result);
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
    AdapterRecord adapter = EnumerateAdapter(*this, ordinal, hal);
    if (adapter.DeviceCount > 0) {
      Adapters.push_back(std::move(adapter));
      AdapterCount = static_cast<UINT>(Adapters.size());
    }
  }
  if (AdapterCount == 0) {
    return D3DAPPERR_NOCOMPATIBLEDEVICES;
  }

  const std::optional<DevicePosition> first = FirstWindowedDevice(Adapters);
  if (!first) {
    return D3DAPPERR_NOWINDOWABLEDEVICES;
  }
  CurrentAdapter = first->Adapter;
  AdapterRecord& adapter = Adapters[first->Adapter];
  adapter.CurrentDevice = first->Device;
  Windowed = Bool32(true);
  if (adapter.Devices[first->Device].DeviceType == D3DDEVTYPE_REF) {
    ReportError(ReferenceWarning(hal), ErrorKind::SwitchToReference);
  }
  return S_OK;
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

  PresentParams = PresentParametersFor(adapter, device, mode, Windowed, Window, ClientRect);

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
