#pragma once

// The toolkit binding: what the window-system layer tells the toolkit and asks of it. The
// Qt binding makes a widget for each window and follows these calls; the headless binding
// (HeadlessBinding.h) records them for tests. One binding is installed for the process;
// without one the layer runs on a built-in binding that ignores the notices, shows message
// boxes on standard error and opens addresses with xdg-open.

#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"

namespace ardentis::platform {

class WindowSystemBinding {
 public:
  virtual ~WindowSystemBinding() = default;

  // DestroyWindow, after WM_DESTROY: the handle is still alive during the call and dead
  // afterwards, so the binding closes its widget and forgets the handle.
  virtual void WindowDestroyed(HWND window) { (void)window; }
  // SetWindowTextA.
  virtual void CaptionChanged(HWND window, const char* caption) {
    (void)window;
    (void)caption;
  }
  // SetWindowLongA with GWL_STYLE.
  virtual void StyleChanged(HWND window, DWORD style) {
    (void)window;
    (void)style;
  }
  // SetWindowPos: the program moved or sized the window (bounds in screen coordinates, as
  // the window now has them) or changed its z-order or visibility (flags).
  virtual void WindowPlaced(HWND window, const RECT& bounds, HWND insertAfter, UINT flags) {
    (void)window;
    (void)bounds;
    (void)insertAfter;
    (void)flags;
  }
  // SetCursor; nullptr hides the cursor.
  virtual void CursorChanged(HCURSOR cursor) { (void)cursor; }
  // PostMessageA queued a message for window on the queue of its owning thread: wake that
  // thread so it drains the queue. May be called from any thread.
  virtual void MessagePosted(HWND window) { (void)window; }
  // PostQuitMessage: end the message loop.
  virtual void QuitPosted(int exitCode) { (void)exitCode; }

  // Where MessageBoxA and ShellExecuteA go unless a test or the program installed their own.
  virtual MessageBoxPresenter& MessageBoxes();
  virtual UrlOpener& Urls();
};

// Installs the binding for the process (not owned); nullptr installs the built-in one.
// Returns the one installed before (the built-in one at first).
WindowSystemBinding* InstallWindowSystemBinding(WindowSystemBinding* binding);
WindowSystemBinding& CurrentWindowSystemBinding();

class ScopedWindowSystemBinding {
 public:
  explicit ScopedWindowSystemBinding(WindowSystemBinding& binding)
      : previous_(InstallWindowSystemBinding(&binding)) {}
  ~ScopedWindowSystemBinding() { InstallWindowSystemBinding(previous_); }
  ScopedWindowSystemBinding(const ScopedWindowSystemBinding&) = delete;
  ScopedWindowSystemBinding& operator=(const ScopedWindowSystemBinding&) = delete;

 private:
  WindowSystemBinding* previous_;
};

}  // namespace ardentis::platform
