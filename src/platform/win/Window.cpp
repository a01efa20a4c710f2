#include "platform/win/Window.h"

#include <unordered_set>

struct WindowObject {
  int clientWidth = 0;
  int clientHeight = 0;
  ardentis::platform::FrameSink* sink = nullptr;
};

namespace {

std::unordered_set<HWND>& LiveWindows() {
  static std::unordered_set<HWND> windows;
  return windows;
}

}  // namespace

HWND CreateWindowObject(int clientWidth, int clientHeight) {
  HWND window = new WindowObject{clientWidth, clientHeight, nullptr};
  LiveWindows().insert(window);
  return window;
}

void DestroyWindowObject(HWND window) {
  if (LiveWindows().erase(window) != 0) {
    delete window;
  }
}

BOOL IsWindow(HWND window) {
  return window != nullptr && LiveWindows().count(window) != 0 ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsWindow(window) || rect == nullptr) {
    return FALSE;
  }
  *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
  return TRUE;
}

void SetClientSize(HWND window, int clientWidth, int clientHeight) {
  if (IsWindow(window)) {
    window->clientWidth = clientWidth;
    window->clientHeight = clientHeight;
  }
}

void SetFrameSink(HWND window, ardentis::platform::FrameSink* sink) {
  if (IsWindow(window)) {
    window->sink = sink;
  }
}

bool PresentToWindow(HWND window, const ardentis::platform::PresentedFrame& frame) {
  if (!IsWindow(window) || window->sink == nullptr) {
    return false;
  }
  window->sink->ShowFrame(frame);
  return true;
}
