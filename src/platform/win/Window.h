#pragma once

// Window handles and what the program does with them: a replaceable window procedure per
// window, sent and posted messages, destruction and the quit request, rectangles, captions,
// styles and the cursor. A window has a client size, a position on the screen and may have
// a sink that receives the frames a device presents into it. Our windows have no frame: the
// window rectangle is the client area placed at the window's screen position.
//
// The toolkit binding (WindowSystemBinding.h: Qt, or headless in tests) creates the windows
// for its widgets, keeps their size and position current, drains the posted messages and is
// told what the program changes. A window is used from the thread that created it; only
// PostMessageA may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"
#include "platform/win/WindowMessages.h"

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
struct MenuObject;
using HMENU = MenuObject*;
struct CursorObject;
using HCURSOR = CursorObject*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Creation and destruction (the binding's side) ----

namespace ardentis::platform {

// How a binding creates the window that stands for one of its widgets.
struct WindowDescription {
  int ClientWidth = 0;
  int ClientHeight = 0;
  int ScreenX = 0;  // screen position of the client area's top-left corner
  int ScreenY = 0;
  DWORD Style = 0;
  std::string Caption;
  WNDPROC Procedure = nullptr;  // nullptr: DefWindowProcA
};

}  // namespace ardentis::platform

// Creates a window whose procedure is DefWindowProcA; with the given client size, at the
// screen origin, style WS_VISIBLE, no caption and no sink.
HWND CreateWindowObject(int clientWidth, int clientHeight);
HWND CreateWindowObject(const ardentis::platform::WindowDescription& description);
// Removes a window without sending it any message and without telling the binding: for the
// binding when its widget goes away, and for tests. Its posted messages are dropped; the
// handle is dead afterwards.
void DestroyWindowObject(HWND window);
BOOL IsWindow(HWND window);

// The binding keeps these current; neither sends a message.
void SetClientSize(HWND window, int clientWidth, int clientHeight);
void SetWindowScreenPosition(HWND window, int screenX, int screenY);

// The sink is not owned; nullptr removes it.
void SetFrameSink(HWND window, ardentis::platform::FrameSink* sink);
// Hands a frame to the window's sink; false when the window is dead or has no sink.
bool PresentToWindow(HWND window, const ardentis::platform::PresentedFrame& frame);

// ---- Procedures and messages ----

// The procedure's result, as the window system does it by default: WM_CLOSE destroys the
// window; every other message is answered 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls an earlier procedure (as SetWindowLongA returned it); nullptr calls DefWindowProcA.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once and returns its result; 0 for a dead window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Appends the message to the queue of the thread that owns the window; it is delivered when
// that thread drains its queue (DispatchPostedMessages). FALSE for a dead window.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Sends WM_DESTROY, tells the binding (WindowDestroyed), drops the window's posted messages
// and removes it: the handle is dead afterwards. FALSE for a dead window or one whose
// destruction is already under way.
BOOL DestroyWindow(HWND window);

// Records the quit request with its exit code and tells the binding; the message loop that
// the binding runs ends on it.
void PostQuitMessage(int exitCode);

namespace ardentis::platform {

// The posted-message queue of the calling thread.
bool HasPostedMessages();
// Takes the oldest posted message; false when the queue is empty.
bool TakePostedMessage(MSG* message);
// Delivers one taken message to its window's procedure; 0 when the window died meanwhile.
LRESULT DispatchPostedMessage(const MSG& message);
// Delivers the messages that were queued when it was called, oldest first (messages posted
// meanwhile wait for the next call, so a procedure that posts to itself cannot hold the
// caller here); returns how many were taken.
std::size_t DispatchPostedMessages();
// Drops every posted message of the calling thread.
void DiscardPostedMessages();

// The quit request of PostQuitMessage.
bool QuitRequested();
int QuitExitCode();
void ClearQuitRequest();

}  // namespace ardentis::platform

// ---- Window data, captions and styles ----

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWLP_USERDATA = -21;

// Pointer-sized window data: GWL_WNDPROC (the procedure), GWL_STYLE (the style, a 32-bit
// value, zero-extended when read), GWLP_USERDATA (free for the binding). Each returns the
// previous value; 0 for a dead window or an unknown index. Setting the style tells the
// binding (StyleChanged).
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongA(HWND window, int index);

// The caption; nullptr sets the empty caption. Tells the binding (CaptionChanged).
BOOL SetWindowTextA(HWND window, const char* text);
// Copies at most maxCount − 1 characters and a terminator; returns the characters copied.
int GetWindowTextA(HWND window, char* buffer, int maxCount);
int GetWindowTextLengthA(HWND window);

constexpr DWORD WS_OVERLAPPED = 0x00000000u;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_MAXIMIZE = 0x01000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_DLGFRAME = 0x00400000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_HSCROLL = 0x00100000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// ---- Menus: our windows have none ----

// Always nullptr.
HMENU GetMenu(HWND window);
// FALSE for nullptr (there is no menu to destroy).
BOOL DestroyMenu(HMENU menu);

// ---- Rectangles ----

// The client area at the window's screen position, in screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
// (0, 0) to the client size.
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);

// Z-order places for SetWindowPos. They are markers, never live windows.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(std::intptr_t{1});
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t{-1});
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t{-2});

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Moves (screen coordinates) and sizes the window unless SWP_NOMOVE / SWP_NOSIZE, tells the
// binding (WindowPlaced), and sends WM_SIZE (SIZE_RESTORED, width and height in lParam) when
// the size really changed. Negative sizes count as 0.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// ---- Cursor ----

// Sets the cursor shown over the program's windows; nullptr hides it. Returns the previous
// cursor and tells the binding (CursorChanged).
HCURSOR SetCursor(HCURSOR cursor);
// The cursor position in screen coordinates, as the binding last reported it.
BOOL GetCursorPos(POINT* point);

namespace ardentis::platform {

// The ordinary arrow, the cursor at program start.
HCURSOR ArrowCursor();
HCURSOR CurrentCursor();
// The binding reports where the pointer is.
void SetCursorScreenPosition(int screenX, int screenY);

}  // namespace ardentis::platform
