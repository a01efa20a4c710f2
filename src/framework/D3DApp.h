#pragma once

// CD3DApplication: the base of a Direct3D application. It owns the Direct3D object, the
// device, the lists of usable adapters, devices and display modes, the binding to the render
// window it is given and the per-frame step. A derived application overrides the hooks, which
// the framework calls at fixed points of the device's life. The framework never creates a
// window and runs no message loop: it takes over the procedure of the window it was given.
//
// Booleans of the class and its records are 32 bits wide: the framework writes -1 (all bits
// set) for true, and any non-zero value reads as true.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Resource.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"

// The framework's own result codes.
inline constexpr HRESULT D3DAPPERR_NODIRECT3D = static_cast<HRESULT>(0x82000001u);
inline constexpr HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003u);
inline constexpr HRESULT D3DAPPERR_NOWINDOWABLEDEVICES = static_cast<HRESULT>(0x82000004u);
inline constexpr HRESULT D3DAPPERR_NOHARDWAREDEVICE = static_cast<HRESULT>(0x82000005u);
inline constexpr HRESULT D3DAPPERR_HALNOTCOMPATIBLE = static_cast<HRESULT>(0x82000006u);
inline constexpr HRESULT D3DAPPERR_NOWINDOWEDHAL = static_cast<HRESULT>(0x82000007u);
inline constexpr HRESULT D3DAPPERR_NODESKTOPHAL = static_cast<HRESULT>(0x82000008u);
inline constexpr HRESULT D3DAPPERR_NOHALTHISMODE = static_cast<HRESULT>(0x82000009u);
inline constexpr HRESULT D3DAPPERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000Au);
inline constexpr HRESULT D3DAPPERR_MEDIANOTFOUND = static_cast<HRESULT>(0x8200000Bu);
inline constexpr HRESULT D3DAPPERR_RESIZEFAILED = static_cast<HRESULT>(0x8200000Cu);

// How ReportError presents a code. Values other than Fatal and SwitchToReference are plain
// warnings.
enum class ErrorKind : std::int32_t {
  Warning = 0,
  Fatal = 1,
  SwitchToReference = 2,
};

// The framework's 32-bit boolean.
constexpr BOOL Bool32(bool value) {
  return value ? -1 : 0;
}

// The style the base ApplyWindowStyle gives a window for a fullscreen device:
// WS_POPUP | WS_SYSMENU | WS_VISIBLE.
inline constexpr DWORD FullscreenWindowStyle = 0x90080000u;

// One usable fullscreen mode of a device.
struct ModeRecord {
  UINT Width = 0;
  UINT Height = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  DWORD Behavior = 0;  // the creation behaviour accepted for this format
};

// One device type of an adapter.
struct DeviceRecord {
  D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
  D3DCAPS8 Caps{};
  const char* Description = "";  // "HAL" or "REF"
  UINT ModeCount = 0;            // always Modes.size()
  std::vector<ModeRecord> Modes;
  UINT CurrentMode = 0;  // index into Modes
  BOOL Windowed = 0;     // this device renders into the window
};

// One kept adapter.
struct AdapterRecord {
  D3DADAPTER_IDENTIFIER8 Identifier{};  // Description is the adapter's display name
  D3DDISPLAYMODE DesktopMode{};         // the current mode; its Format is the desktop format
  UINT DeviceCount = 0;                 // always Devices.size()
  std::vector<DeviceRecord> Devices;
  UINT CurrentDevice = 0;  // index into Devices
  // The Direct3D adapter ordinal. It differs from the record's position in Adapters when an
  // earlier adapter was dropped for lack of a device; Direct3D is always given this one.
  UINT Ordinal = 0;
};

class CD3DApplication {
 public:
  // Records the object as the one WindowProcThunk forwards to.
  explicit CD3DApplication(HWND RenderWindow);
  // Puts the window's earlier procedure back; the Direct3D object and the device still held
  // are released with the object.
  virtual ~CD3DApplication();
  CD3DApplication(const CD3DApplication&) = delete;
  CD3DApplication& operator=(const CD3DApplication&) = delete;

  // Fields, in their order. The lists grow as far as the adapters need: AdapterCount is
  // always Adapters.size().
  std::vector<AdapterRecord> Adapters;
  UINT AdapterCount = 0;
  UINT CurrentAdapter = 0;  // position in Adapters; see AdapterRecord::Ordinal
  BOOL Windowed = 0;
  BOOL Active = 0;  // environment created and window not minimised
  BOOL Ready = 0;   // frames may be processed
  WNDPROC PreviousWindowProc = nullptr;
  D3DPRESENT_PARAMETERS PresentParams{};
  HWND Window = nullptr;
  ardentis::d3d8::ComPtr<IDirect3D8> Direct3D;
  ardentis::d3d8::ComPtr<IDirect3DDevice8> Device;
  D3DCAPS8 DeviceCaps{};
  D3DSURFACE_DESC BackBufferDesc{};  // Width and Height are the render size
  DWORD WindowStyle = 0;
  RECT WindowBounds{};  // screen coordinates
  RECT ClientRect{};
  float SceneTime = 0.0f;     // running seconds handed to AdvanceFrame
  float SceneElapsed = 0.0f;  // seconds since the previous frame
  float FrameRate = 0.0f;     // refreshed about once a second
  // How often the window held frames back: minimised, or dragged. Time goes on meanwhile, so
  // a measurement that spans such a pause does not time what it drew.
  std::uint32_t Interruptions = 0;
  std::string TitleText = "D3D8 Application";

  // The virtual operations, in their slot order. The hooks from CheckDeviceCaps to
  // ShutdownScene do nothing in the base and return S_OK.
  virtual HRESULT ApplyWindowStyle();
  // Success accepts the combination during the enumeration.
  virtual HRESULT CheckDeviceCaps(const D3DCAPS8& Caps, DWORD Behavior, D3DFORMAT Format);
  virtual HRESULT PrepareScene();
  virtual HRESULT CreateDeviceResources();
  virtual HRESULT RestoreDeviceResources();
  virtual HRESULT AdvanceFrame();
  virtual HRESULT RenderFrame();
  virtual HRESULT ReleaseDeviceResources();
  virtual HRESULT DestroyDeviceResources();
  virtual HRESULT ShutdownScene();
  // Creates Direct3D, enumerates, takes over the window and creates the first device. S_OK,
  // or the code already reported as fatal.
  virtual HRESULT Startup(HINSTANCE Instance);
  virtual LRESULT HandleMessage(HWND hWnd, UINT Message, WPARAM WParam, LPARAM LParam);

  // One frame: cooperative level, clock, AdvanceFrame, RenderFrame, frame rate, Present.
  HRESULT ProcessFrame();
  // Resets the device with PresentParams and rebuilds what does not survive a reset.
  HRESULT ResetEnvironment();
  // Gives up the device and the Direct3D object.
  void TearDownEnvironment();

  // Fills the adapter lists and makes the first windowed device current. S_OK, 0x82000003 or
  // 0x82000004.
  HRESULT EnumerateDevices();
  // Creates the device for the current adapter, device and mode and runs the device hooks;
  // a failure on a HAL device is retried once on the reference rasterizer of adapter 0.
  HRESULT BuildEnvironment();

  // Shows the message of Code; a fatal one then closes Window. Returns Code.
  HRESULT ReportError(HRESULT Code, ErrorKind Kind);

  // The window procedure Startup installs on the render window: hands every message to
  // HandleMessage of the most recently constructed application still alive, or to
  // DefWindowProcA when there is none.
  static LRESULT WindowProcThunk(HWND hWnd, UINT Message, WPARAM WParam, LPARAM LParam);

  // The frame-rate statistic's counter and time, shared by all instances; back to their
  // program-start values (0 frames, time 0.0).
  static void ResetFrameStatisticsForTesting();
};

// The order of the enumeration's working mode list: Format descending, then Width
// ascending, then Height ascending. -1, 0 or +1.
int CompareDisplayModes(const D3DDISPLAYMODE& A, const D3DDISPLAYMODE& B);

// The text ReportError shows for Code and Kind, suffix included.
std::string ErrorMessageText(HRESULT Code, ErrorKind Kind);

// Where Startup gets its Direct3D object. The default is the runtime's Direct3DCreate8;
// tests install a scripted one. nullptr restores the default.
using Direct3DCreator = IDirect3D8* (*)(UINT SdkVersion);
void SetDirect3DCreator(Direct3DCreator Creator);
