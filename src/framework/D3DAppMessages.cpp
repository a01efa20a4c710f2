// The render window's messages: activity, painting, closing, the cursor, sizing and moving,
// power events. Every message that is not answered here goes on to the window's earlier
// procedure, or to the default one.

#include "framework/D3DApp.h"
#include "framework/D3DAppInternal.h"
#include "framework/DXUtil.h"

namespace {

// Routes the render window's messages to the application and keeps its device in step with the
// window. WindowProcThunk passes each message to HandleMessage of the registered application;
// there a case that returns swallows the message, while one that breaks lets it go on down the
// procedure chain. The cases share Active, Ready and Windowed with the frame code to decide
// whether the device may be touched. A drag stops the frame clock when it begins and restarts it
// when it ends, and a changed client size then resets the device.
bool IsSwallowedFullscreenCommand(WPARAM command) {
  return command == SC_SIZE || command == SC_MOVE || command == SC_MAXIMIZE ||
         command == SC_KEYMENU || command == SC_MONITORPOWER;
}

}  // namespace

LRESULT CD3DApplication::WindowProcThunk(HWND hWnd, UINT Message, WPARAM WParam, LPARAM LParam) {
  CD3DApplication* application = ardentis::framework::ForwardedApplication;
  if (application == nullptr) {
    return DefWindowProcA(hWnd, Message, WParam, LParam);
  }
  return application->HandleMessage(hWnd, Message, WParam, LParam);
}

LRESULT CD3DApplication::HandleMessage(HWND hWnd, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_SIZE: {
      const bool active = WParam != SIZE_MINIMIZED && WParam != SIZE_MAXHIDE;
      // Counts the change from active to inactive, so a repeated minimise message adds nothing.
      if (Active && !active) {
        ++Interruptions;
      }
      Active = Bool32(active);
      break;
    }

    case WM_PAINT:
      // While frames are held back, show the last one again.
      if (Device && !Ready && Windowed) {
        Device->Present(nullptr, nullptr, nullptr, nullptr);
      }
      break;

    case WM_CLOSE:
      // The device goes before the window it renders into. Returning 0 keeps the earlier procedure
      // from handling the close a second time.
      TearDownEnvironment();
      DestroyMenu(GetMenu(hWnd));
      DestroyWindow(hWnd);
      PostQuitMessage(0);
      return 0;

    case WM_SETCURSOR:
      // No cursor over a fullscreen device.
      if (Active && Ready && !Windowed) {
        SetCursor(nullptr);
        return 1;
      }
      break;

    case WM_GETMINMAXINFO:
      if (LParam != 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(LParam);
        info->ptMinTrackSize.x = 100;
        info->ptMinTrackSize.y = 100;
      }
      break;

    case WM_NCHITTEST:
      // Calling the whole window client area leaves no caption or border to drag.
      if (!Windowed) {
        return HTCLIENT;
      }
      break;

    case WM_SYSCOMMAND:
      if (IsSwallowedFullscreenCommand(WParam) && !Windowed) {
        return 1;
      }
      break;

    case WM_MOUSEMOVE:
      if (Active && Ready && Device) {
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(Window, &cursor);
        Device->SetCursorPosition(cursor.x, cursor.y, 0);
      }
      break;

    case WM_POWERBROADCAST:
      if (WParam == PBT_APMQUERYSUSPEND || WParam == PBT_APMRESUMESUSPEND) {
        return 1;
      }
      break;

    case WM_ENTERSIZEMOVE:
      FrameTimer(TimerCommand::Stop);
      ++Interruptions;
      break;

    case WM_EXITSIZEMOVE:
      FrameTimer(TimerCommand::Start);
      if (Active && Windowed) {
        const RECT oldClient = ClientRect;
        // The bounds are refreshed after a mere move as well, because BuildEnvironment places the
        // window by them. The reset depends on size alone: an 800 × 600 client area that was only
        // moved compares equal and keeps its device.
        GetWindowRect(Window, &WindowBounds);
        GetClientRect(Window, &ClientRect);
        const LONG width = ClientRect.right - ClientRect.left;
        const LONG height = ClientRect.bottom - ClientRect.top;
        if (width != oldClient.right - oldClient.left ||
            height != oldClient.bottom - oldClient.top) {
          Ready = Bool32(false);
          PresentParams.BackBufferWidth = static_cast<UINT>(width);
          PresentParams.BackBufferHeight = static_cast<UINT>(height);
          if (FAILED(ResetEnvironment())) {
            ReportError(D3DAPPERR_RESIZEFAILED, ErrorKind::Fatal);
            // The fatal report has already sent WM_CLOSE through this function and the window is
            // gone, so the message must not be passed on.
            return 0;
          }
          Ready = Bool32(true);
        }
      }
      break;

    default:
      break;
  }

  if (PreviousWindowProc != nullptr) {
    // CallWindowProcA is needed because the value SetWindowLongA returned may be a handle and not
    // a callable address.
    return CallWindowProcA(PreviousWindowProc, hWnd, Message, WParam, LParam);
  }
  return DefWindowProcA(hWnd, Message, WParam, LParam);
}
