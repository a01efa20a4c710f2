#pragma once

// Window handles. A window has a client size and may have a sink that receives the frames
// a device presents into it. The window-system binding (Qt, or headless in tests) creates
// the windows and shows what reaches the sink.

#include <cstdint>

#include "platform/win/WinTypes.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct POINT {
  LONG x;
  LONG y;
};

namespace ardentis::platform {

// A presented frame: X8R8G8B8 pixels, top row first, Pitch bytes from row to row. The
// pixels belong to the presenter and are valid only during ShowFrame.
struct PresentedFrame {
  int Width = 0;
  int Height = 0;
  int Pitch = 0;
  const std::uint32_t* Pixels = nullptr;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void ShowFrame(const PresentedFrame& frame) = 0;
};

}  // namespace ardentis::platform

struct WindowObject;
using HWND = WindowObject*;

// Creates a window with the given client size and no sink.
HWND CreateWindowObject(int clientWidth, int clientHeight);
// Destroys a window created by CreateWindowObject; the handle is dead afterwards.
void DestroyWindowObject(HWND window);
BOOL IsWindow(HWND window);

BOOL GetClientRect(HWND window, RECT* rect);
void SetClientSize(HWND window, int clientWidth, int clientHeight);

// The sink is not owned; nullptr removes it.
void SetFrameSink(HWND window, ardentis::platform::FrameSink* sink);
// Hands a frame to the window's sink; false when the window is dead or has no sink.
bool PresentToWindow(HWND window, const ardentis::platform::PresentedFrame& frame);
