// Error reporting: a result code becomes a message box; a fatal one then closes the render
// window, which ends the program.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "framework/D3DApp.h"
#include "platform/win/MessageBox.h"

namespace {

// Turns a result code and an ErrorKind into the text of a message box and shows it.
// ErrorMessageText looks the code up in a constant table, falls back to a generic text and appends
// a suffix that depends on the kind. ReportError shows that text and, for a fatal kind, sends
// WM_CLOSE to the render window. A compile-time check keeps each table text short enough even with
// the longer suffix. No field of the application is changed here directly, but the WM_CLOSE can
// come back into HandleMessage, which tears the device down.
struct ErrorText {
  HRESULT Code;
  std::string_view Text;
};

constexpr ErrorText ErrorTexts[] = {
    {E_OUTOFMEMORY, "Not enough memory."},
    {D3DAPPERR_NODIRECT3D,
     "Could not initialize Direct3D. You may\n"
     "want to check that the latest version of\n"
     "DirectX is correctly installed on your\n"
     "system.  Also make sure that this program\n"
     "was compiled with header files that match\n"
     "the installed DirectX DLLs."},
    {D3DAPPERR_NOCOMPATIBLEDEVICES,
     "Could not find any compatible Direct3D\n"
     "devices."},
    {D3DAPPERR_NOWINDOWABLEDEVICES,
     "This sample cannot run in a desktop\n"
     "window with the current display settings.\n"
     "Please change your desktop settings to a\n"
     "16- or 32-bit display mode and re-run this\n"
     "sample."},
    {D3DAPPERR_NOHARDWAREDEVICE,
     "No hardware-accelerated Direct3D devices\n"
     "were found."},
    {D3DAPPERR_HALNOTCOMPATIBLE,
     "This sample requires functionality that is\n"
     "not available on your Direct3D hardware\n"
     "accelerator."},
    {D3DAPPERR_NOWINDOWEDHAL,
     "Your Direct3D hardware accelerator cannot\n"
     "render into a window.\n"
     "Press F2 while the app is running to see a\n"
     "list of available devices and modes."},
    {D3DAPPERR_NODESKTOPHAL,
     "Your Direct3D hardware accelerator cannot\n"
     "render into a window with the current\n"
     "desktop display settings.\n"
     "Press F2 while the app is running to see a\n"
     "list of available devices and modes."},
    {D3DAPPERR_NOHALTHISMODE,
     "This sample requires functionality that is\n"
     "not available on your Direct3D hardware\n"
     "accelerator with the current desktop display\n"
     "settings.\n"
     "Press F2 while the app is running to see a\n"
     "list of available devices and modes."},
    {D3DAPPERR_NONZEROREFCOUNT,
     "A D3D object has a non-zero reference\n"
     "count (meaning things were not properly\n"
     "cleaned up)."},
    {D3DAPPERR_MEDIANOTFOUND, "Could not load required media."},
    {D3DAPPERR_RESIZEFAILED, "Could not reset the Direct3D device."},
    {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
};

constexpr std::string_view GenericText =
    "Generic application error. Enable\n"
    "debug output for detailed information.";

constexpr std::string_view FatalSuffix = "\n\nThis sample will now exit.";
constexpr std::string_view SwitchSuffix =
    "\n\nSwitching to the reference rasterizer,\n"
    "a software device that implements the entire\n"
    "Direct3D feature set, but runs very slowly.";

// The message was composed in a buffer of 512 characters; every text still fits one.
constexpr bool EveryTextFits() {
  // The longer suffix is counted for each text, whatever kind it is shown with. The switch suffix
  // has 129 characters, so a text may have at most 382: 382 + 129 = 511 leaves one place for the
  // terminating zero.
  const std::size_t suffix = std::max(FatalSuffix.size(), SwitchSuffix.size());
  for (const ErrorText& entry : ErrorTexts) {
    if (entry.Text.size() + suffix >= 512) {
      return false;
    }
  }
  return GenericText.size() + suffix < 512;
}
static_assert(EveryTextFits());

}  // namespace

std::string ErrorMessageText(HRESULT Code, ErrorKind Kind) {
  std::string text(GenericText);
  // A code without an entry keeps the generic text. The first match ends the search, so a second
  // entry for the same code would have no effect.
  for (const ErrorText& entry : ErrorTexts) {
    if (entry.Code == Code) {
      text = entry.Text;
      break;
    }
  }
  if (Kind == ErrorKind::Fatal) {
    text += FatalSuffix;
  } else if (Kind == ErrorKind::SwitchToReference) {
    text += SwitchSuffix;
  }
  return text;
}

HRESULT CD3DApplication::ReportError(HRESULT Code, ErrorKind Kind) {
  const std::string text = ErrorMessageText(Code, Kind);
  if (Kind == ErrorKind::Fatal) {
    MessageBoxA(nullptr, text.c_str(), TitleText.c_str(), MB_ICONERROR);
    if (Window != nullptr) {
      // SendMessageA returns after the window procedure has handled the message. Once Startup has
      // installed WindowProcThunk, HandleMessage has by then released the device and destroyed the
      // window, so a caller must not go on using either.
      SendMessageA(Window, WM_CLOSE, 0, 0);
    }
  } else {
    MessageBoxA(nullptr, text.c_str(), TitleText.c_str(), MB_ICONWARNING);
  }
  return Code;
}
