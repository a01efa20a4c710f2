#pragma once

// A Direct3D object and device that follow a script, for tests of code that enumerates
// adapters and creates, resets and presents a device. The Direct3D object offers the adapters
// of its script (identifier, desktop mode, display modes, caps per device type, the formats
// each device type accepts) and answers CreateDevice with scripted results, handing out a
// ScriptedDevice for each success. Both record what they were asked, in their own lists and
// in a shared CallLog that a test may also write to, so the order of calls can be checked.

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "support/NullDirect3DDevice8.h"

namespace ardentis::fakes {

// The calls of a test, in order, as short names such as "Reset" or "CreateDevice HAL".
struct CallLog {
  std::vector<std::string> Entries;
  void Add(std::string entry) { Entries.push_back(std::move(entry)); }
  void Clear() { Entries.clear(); }
};

// Takes the next scripted result, or fallback when the script has run out.
inline HRESULT NextResult(std::deque<HRESULT>& script, HRESULT fallback = S_OK) {
  if (script.empty()) {
    return fallback;
  }
  const HRESULT result = script.front();
  script.pop_front();
  return result;
}

inline D3DDISPLAYMODE DisplayMode(UINT width, UINT height, D3DFORMAT format,
                                  UINT refreshRate = 60) {
  return D3DDISPLAYMODE{width, height, refreshRate, format};
}

// Caps of a device that can render into a window, with the given DevCaps bits.
inline D3DCAPS8 WindowedCaps(DWORD devCaps = 0) {
  D3DCAPS8 caps{};
  caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
  caps.DevCaps = devCaps;
  caps.MaxTextureWidth = 2048;
  caps.MaxTextureHeight = 2048;
  return caps;
}

class ScriptedSurface : public NullDirect3DSurface8 {
 public:
  explicit ScriptedSurface(const D3DSURFACE_DESC& desc) : desc_(desc) {}
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
    if (desc == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *desc = desc_;
    return D3D_OK;
  }

 private:
  D3DSURFACE_DESC desc_;
};

class ScriptedDevice : public NullDirect3DDevice8 {
 public:
  ScriptedDevice(CallLog* log, const D3DCAPS8& caps, const D3DPRESENT_PARAMETERS& params)
      : log_(log), caps_(caps), params_(params) {}

  // Answers of TestCooperativeLevel and Reset, in turn; S_OK once used up.
  std::deque<HRESULT> CooperativeResults;
  std::deque<HRESULT> ResetResults;

  std::vector<D3DPRESENT_PARAMETERS> ResetCalls;
  std::vector<POINT> CursorPositions;
  int Presents = 0;
  int BackBufferRequests = 0;

  HRESULT TestCooperativeLevel() override {
    Log("TestCooperativeLevel");
    return NextResult(CooperativeResults);
  }
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
    Log("Reset");
    ResetCalls.push_back(*params);
    const HRESULT result = NextResult(ResetResults);
    if (SUCCEEDED(result)) {
      params_ = *params;
    }
    return result;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    Log("Present");
    ++Presents;
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    *caps = caps_;
    return D3D_OK;
  }
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) override {
    Log("GetBackBuffer");
    ++BackBufferRequests;
    if (index != 0) {
      *surface = nullptr;
      return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc{};
    desc.Format = params_.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Width = params_.BackBufferWidth;
    desc.Height = params_.BackBufferHeight;
    *surface = new ScriptedSurface(desc);
    return D3D_OK;
  }
  void SetCursorPosition(INT x, INT y, DWORD) override { CursorPositions.push_back(POINT{x, y}); }

  const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }

 private:
  void Log(const char* entry) {
    if (log_ != nullptr) {
      log_->Add(entry);
    }
  }

  CallLog* log_;
  D3DCAPS8 caps_;
  D3DPRESENT_PARAMETERS params_;
};

struct ScriptedAdapter {
  std::string Description = "Scripted adapter";
  std::string Driver = "scripted.so";
  D3DDISPLAYMODE DesktopMode = DisplayMode(1024, 768, D3DFMT_X8R8G8B8);
  std::vector<D3DDISPLAYMODE> Modes;
  D3DCAPS8 HalCaps = WindowedCaps(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  D3DCAPS8 RefCaps = WindowedCaps();
  // The formats that pass CheckDeviceType for each device type.
  std::vector<D3DFORMAT> HalFormats;
  std::vector<D3DFORMAT> RefFormats;

  // An adapter whose HAL and REF devices both accept its desktop format and its modes'.
  static ScriptedAdapter Usable(D3DFORMAT desktopFormat = D3DFMT_X8R8G8B8) {
    ScriptedAdapter adapter;
    adapter.DesktopMode = DisplayMode(1024, 768, desktopFormat);
    adapter.Modes = {DisplayMode(640, 480, desktopFormat), DisplayMode(800, 600, desktopFormat),
                     DisplayMode(1024, 768, desktopFormat)};
    adapter.HalFormats = {desktopFormat};
    adapter.RefFormats = {desktopFormat};
    return adapter;
  }
};

struct CreateDeviceCall {
  UINT Adapter;
  D3DDEVTYPE Type;
  HWND FocusWindow;
  DWORD Behavior;
  D3DPRESENT_PARAMETERS Params;
};

struct CheckDeviceTypeCall {
  UINT Adapter;
  D3DDEVTYPE Type;
  D3DFORMAT DisplayFormat;
  D3DFORMAT BackBufferFormat;
  BOOL Windowed;
};

class ScriptedDirect3D8 : public NullRefCounted<IDirect3D8> {
 public:
  explicit ScriptedDirect3D8(CallLog* log = nullptr) : log_(log) {}

  std::vector<ScriptedAdapter> Adapters;
  // Results of CreateDevice, in turn; S_OK once used up.
  std::deque<HRESULT> CreateResults;

  std::vector<CreateDeviceCall> CreateCalls;
  std::vector<CheckDeviceTypeCall> CheckCalls;
  std::vector<UINT> DisplayModeQueries;
  // Every device handed out, kept alive so a test can look at it after it was released.
  std::vector<d3d8::ComPtr<ScriptedDevice>> Devices;

  ScriptedDevice* LastDevice() const { return Devices.empty() ? nullptr : Devices.back().Get(); }

  UINT GetAdapterCount() override { return static_cast<UINT>(Adapters.size()); }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) override {
    if (adapter >= Adapters.size()) {
      return D3DERR_INVALIDCALL;
    }
    std::memset(identifier, 0, sizeof(*identifier));
    std::strncpy(identifier->Description, Adapters[adapter].Description.c_str(),
                 sizeof(identifier->Description) - 1);
    std::strncpy(identifier->Driver, Adapters[adapter].Driver.c_str(),
                 sizeof(identifier->Driver) - 1);
    identifier->DeviceId = adapter;
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    DisplayModeQueries.push_back(adapter);
    if (adapter >= Adapters.size()) {
      return D3DERR_INVALIDCALL;
    }
    *mode = Adapters[adapter].DesktopMode;
    return D3D_OK;
  }
  UINT GetAdapterModeCount(UINT adapter) override {
    return adapter < Adapters.size() ? static_cast<UINT>(Adapters[adapter].Modes.size()) : 0;
  }
  HRESULT EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode) override {
    if (adapter >= Adapters.size() || index >= Adapters[adapter].Modes.size()) {
      return D3DERR_INVALIDCALL;
    }
    *mode = Adapters[adapter].Modes[index];
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
    if (adapter >= Adapters.size()) {
      return D3DERR_INVALIDCALL;
    }
    *caps = type == D3DDEVTYPE_HAL ? Adapters[adapter].HalCaps : Adapters[adapter].RefCaps;
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
  }
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                          D3DFORMAT backBufferFormat, BOOL windowed) override {
    CheckCalls.push_back({adapter, type, displayFormat, backBufferFormat, windowed});
    if (adapter >= Adapters.size()) {
      return D3DERR_INVALIDCALL;
    }
    const std::vector<D3DFORMAT>& formats =
        type == D3DDEVTYPE_HAL ? Adapters[adapter].HalFormats : Adapters[adapter].RefFormats;
    for (D3DFORMAT format : formats) {
      if (format == displayFormat && format == backBufferFormat) {
        return D3D_OK;
      }
    }
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behavior,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override {
    if (log_ != nullptr) {
      log_->Add(type == D3DDEVTYPE_HAL ? "CreateDevice HAL" : "CreateDevice REF");
    }
    CreateCalls.push_back({adapter, type, focusWindow, behavior, *params});
    *device = nullptr;
    const HRESULT result = NextResult(CreateResults);
    if (FAILED(result)) {
      return result;
    }
    if (adapter >= Adapters.size()) {
      return D3DERR_INVALIDCALL;
    }
    D3DCAPS8 caps{};
    GetDeviceCaps(adapter, type, &caps);
    auto created = d3d8::ComPtr<ScriptedDevice>::Adopt(new ScriptedDevice(log_, caps, *params));
    Devices.push_back(created);
    *device = created.Detach();
    return D3D_OK;
  }

 private:
  CallLog* log_;
};

}  // namespace ardentis::fakes
