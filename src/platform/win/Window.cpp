/*
 * Keeps windows, their posted messages, the quit request and the cursor as plain objects inside
 * the process. A handle is the address of its WindowObject and counts only while it is in the
 * table's live set. A posted message waits in the queue of the thread that created the window,
 * until that thread takes it and dispatches it through SendMessageA to the window's procedure.
 * Functions such as SetWindowTextA and SetWindowPos store the new state first and then tell the
 * current window system binding, so a binding that asks back sees the new values.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/win/WindowSystemBinding.h"

struct WindowObject {
  int clientWidth = 0;
  int clientHeight = 0;
  int screenX = 0;
  int screenY = 0;
  DWORD style = 0;
  std::string caption;
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  // Borrowed: freeing the window does not free the sink. While it is null, PresentToWindow returns
  // false.
  ardentis::platform::FrameSink* sink = nullptr;
  // The creating thread; its id picks the queue that PostMessageA appends to.
  std::thread::id owner;
  // Set once by DestroyWindow and not cleared again, so that a nested call for the same window is
  // refused.
  bool destroying = false;
};

// Has no content; a cursor is told apart by its address alone.
struct CursorObject {};

namespace {

using ardentis::platform::CurrentWindowSystemBinding;

// Membership of the table and the posted queues are guarded, because PostMessageA may come
// from any thread; the window's own fields belong to its owning thread. The lock is never
// held while a procedure or the binding runs, so both may call back in.
struct WindowTable {
  std::mutex mutex;
  std::unordered_set<HWND> live;
  // One queue per owning thread, holding the messages of all its windows in the order they were
  // posted.
  std::map<std::thread::id, std::deque<MSG>> queues;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

// Looks up the pointer value without following it, so a handle whose window is already freed can
// be asked about. The lock is released on return, so a caller must ask again after running a
// procedure or the binding, as either may destroy the window.
bool IsLive(HWND window) {
  if (window == nullptr) {
    return false;
  }
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.live.count(window) != 0;
}

HWND Register(WindowObject* window) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.live.insert(window);
  return window;
}

// Takes the window out of the table with its posted messages and frees it; nothing happens
// when it is already gone.
void Unregister(HWND window) {
  WindowTable& table = Table();
  {
    std::lock_guard lock(table.mutex);
    // Leaving the live set decides who frees the window: a second call erases nothing and returns,
    // so the delete below runs once for each window.
    if (table.live.erase(window) == 0) {
      return;
    }
    for (auto& [thread, queue] : table.queues) {
      queue.erase(std::remove_if(queue.begin(), queue.end(),
                                 [window](const MSG& m) { return m.hwnd == window; }),
                  queue.end());
    }
  }
  delete window;
}

// One request for the whole process, not one per thread, under a mutex separate from the window
// table's.
struct QuitState {
  std::mutex mutex;
  bool requested = false;
  int exitCode = 0;
};

QuitState& Quit() {
  static QuitState state;
  return state;
}

struct CursorState {
  CursorObject arrow;
  HCURSOR current = &arrow;
  POINT position{0, 0};
};

CursorState& Cursor() {
  static CursorState state;
  return state;
}

}  // namespace

// ---- Creation and destruction ----

HWND CreateWindowObject(int clientWidth, int clientHeight) {
  ardentis::platform::WindowDescription description;
  description.ClientWidth = clientWidth;
  description.ClientHeight = clientHeight;
  description.Style = WS_VISIBLE;
  return CreateWindowObject(description);
}

HWND CreateWindowObject(const ardentis::platform::WindowDescription& description) {
  auto* window = new WindowObject;
  // Negative sizes become 0, here and in the other functions that set a size, so a client
  // rectangle never has its right edge left of its left edge.
  window->clientWidth = std::max(description.ClientWidth, 0);
  window->clientHeight = std::max(description.ClientHeight, 0);
  window->screenX = description.ScreenX;
  window->screenY = description.ScreenY;
  window->style = description.Style;
  window->caption = description.Caption;
  window->procedure = description.Procedure != nullptr ? description.Procedure : &DefWindowProcA;
  window->owner = std::this_thread::get_id();
  return Register(window);
}

// Frees the window without sending WM_DESTROY or telling the binding; DestroyWindow does both.
void DestroyWindowObject(HWND window) {
  Unregister(window);
}

BOOL IsWindow(HWND window) {
  return IsLive(window) ? TRUE : FALSE;
}

// Changes the stored size silently: no WM_SIZE and no call to the binding, unlike SetWindowPos.
void SetClientSize(HWND window, int clientWidth, int clientHeight) {
  if (IsLive(window)) {
    window->clientWidth = std::max(clientWidth, 0);
    window->clientHeight = std::max(clientHeight, 0);
  }
}

void SetWindowScreenPosition(HWND window, int screenX, int screenY) {
  if (IsLive(window)) {
    window->screenX = screenX;
    window->screenY = screenY;
  }
}

void SetFrameSink(HWND window, ardentis::platform::FrameSink* sink) {
  if (IsLive(window)) {
    window->sink = sink;
  }
}

bool PresentToWindow(HWND window, const ardentis::platform::PresentedFrame& frame) {
  if (!IsLive(window) || window->sink == nullptr) {
    return false;
  }
  window->sink->ShowFrame(frame);
  return true;
}

// ---- Procedures and messages ----

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  // DestroyWindow sends WM_DESTROY to the window's procedure from within this call, and the window
  // is normally freed when it returns, so the handle must not be used afterwards.
  if (message == WM_CLOSE) {
    DestroyWindow(window);
  }
  return 0;
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  // SetWindowLongA stores a procedure of 0 as it is; such a window gets the default handling here.
  if (procedure == nullptr) {
    procedure = &DefWindowProcA;
  }
  return procedure(window, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A window that is gone answers 0, which a procedure may also return, so the result does not
  // show whether the message was delivered.
  if (!IsLive(window)) {
    return 0;
  }
  // The procedure may destroy the window; nothing of it is touched after the call.
  WNDPROC procedure = window->procedure;
  return CallWindowProcA(procedure, window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) {
    return FALSE;
  }
  WindowTable& table = Table();
  {
    std::lock_guard lock(table.mutex);
    // The test and the append share one lock, so Unregister cannot free the window in between and
    // leave a message for it in the queue.
    if (table.live.count(window) == 0) {
      return FALSE;
    }
    table.queues[window->owner].push_back(MSG{window, message, wParam, lParam});
  }
  // Runs on the posting thread, which need not be the window's own, and after the lock is
  // released, because the binding may call back into the table.
  CurrentWindowSystemBinding().MessagePosted(window);
  return TRUE;
}

BOOL DestroyWindow(HWND window) {
  if (!IsLive(window) || window->destroying) {
    return FALSE;
  }
  // Set before WM_DESTROY goes out: a procedure that answers it with DestroyWindow gets FALSE
  // instead of recursing without end.
  window->destroying = true;
  SendMessageA(window, WM_DESTROY, 0, 0);
  // The procedure or the binding may have removed the window themselves meanwhile.
  if (IsLive(window)) {
    CurrentWindowSystemBinding().WindowDestroyed(window);
  }
  Unregister(window);
  return TRUE;
}

// A later call replaces the exit code of an earlier one. The inner block ends the lock before the
// binding is told, so the binding may query the quit state.
void PostQuitMessage(int exitCode) {
  {
    QuitState& quit = Quit();
    std::lock_guard lock(quit.mutex);
    quit.requested = true;
    quit.exitCode = exitCode;
  }
  CurrentWindowSystemBinding().QuitPosted(exitCode);
}

namespace ardentis::platform {

bool HasPostedMessages() {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  // Uses find rather than the index operator, so that asking does not create an empty queue for a
  // thread that has none.
  auto queue = table.queues.find(std::this_thread::get_id());
  return queue != table.queues.end() && !queue->second.empty();
}

// With a null message the front entry is still removed, just not copied out.
bool TakePostedMessage(MSG* message) {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto queue = table.queues.find(std::this_thread::get_id());
  if (queue == table.queues.end() || queue->second.empty()) {
    return false;
  }
  if (message != nullptr) {
    *message = queue->second.front();
  }
  queue->second.pop_front();
  return true;
}

LRESULT DispatchPostedMessage(const MSG& message) {
  return SendMessageA(message.hwnd, message.message, message.wParam, message.lParam);
}

// Delivers at most as many messages as were waiting on entry, so procedures that post new ones
// cannot keep the loop going. With three waiting and each handler posting one more, it returns 3
// and leaves 3 for the next call. The lock covers only the count, since the procedures take it
// again.
std::size_t DispatchPostedMessages() {
  std::size_t waiting = 0;
  {
    WindowTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto queue = table.queues.find(std::this_thread::get_id());
    if (queue != table.queues.end()) {
      waiting = queue->second.size();
    }
  }
  std::size_t delivered = 0;
  MSG message;
  // A destroyed window's messages leave the queue with it, so fewer may be left to take.
  while (delivered < waiting && TakePostedMessage(&message)) {
    ++delivered;
    DispatchPostedMessage(message);
  }
  return delivered;
}

void DiscardPostedMessages() {
  WindowTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.queues.erase(std::this_thread::get_id());
}

bool QuitRequested() {
  QuitState& quit = Quit();
  std::lock_guard lock(quit.mutex);
  return quit.requested;
}

// 0 means either no request or a quit with code 0; QuitRequested tells the two apart.
int QuitExitCode() {
  QuitState& quit = Quit();
  std::lock_guard lock(quit.mutex);
  return quit.exitCode;
}

void ClearQuitRequest() {
  QuitState& quit = Quit();
  std::lock_guard lock(quit.mutex);
  quit.requested = false;
  quit.exitCode = 0;
}

}  // namespace ardentis::platform

// ---- Window data, captions and styles ----

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  // 0 also stands for a window that is gone or an unknown index, so it cannot be told from a
  // previous value of 0.
  if (!IsLive(window)) {
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: {
      // The previous procedure goes back to the caller, who can pass it to CallWindowProcA to
      // chain to it.
      WNDPROC previous = window->procedure;
      window->procedure = reinterpret_cast<WNDPROC>(value);
      return reinterpret_cast<LONG_PTR>(previous);
    }
    case GWL_STYLE: {
      const DWORD previous = window->style;
      window->style = static_cast<DWORD>(value);
      CurrentWindowSystemBinding().StyleChanged(window, window->style);
      // DWORD is unsigned, so on a 64-bit build a style with the top bit set comes back positive:
      // 0x80000000 gives 2147483648.
      return static_cast<LONG_PTR>(previous);
    }
    case GWLP_USERDATA: {
      const LONG_PTR previous = window->userData;
      window->userData = value;
      return previous;
    }
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  if (!IsLive(window)) {
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(window->style);
    case GWLP_USERDATA:
      return window->userData;
    default:
      return 0;
  }
}

BOOL SetWindowTextA(HWND window, const char* text) {
  if (!IsLive(window)) {
    return FALSE;
  }
  window->caption = text != nullptr ? text : "";
  CurrentWindowSystemBinding().CaptionChanged(window, window->caption.c_str());
  return TRUE;
}

int GetWindowTextA(HWND window, char* buffer, int maxCount) {
  if (!IsLive(window) || buffer == nullptr || maxCount <= 0) {
    return 0;
  }
  // One place is kept for the terminator; maxCount is at least 1 here, so the subtraction cannot
  // wrap. For "Hello" and a maxCount of 4, min(5, 3) copies "Hel" and returns 3.
  const std::size_t count =
      std::min(window->caption.size(), static_cast<std::size_t>(maxCount) - 1);
  std::memcpy(buffer, window->caption.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

int GetWindowTextLengthA(HWND window) {
  return IsLive(window) ? static_cast<int>(window->caption.size()) : 0;
}

// ---- Menus ----

HMENU GetMenu(HWND window) {
  (void)window;
  return nullptr;
}

BOOL DestroyMenu(HMENU menu) {
  (void)menu;
  return FALSE;
}

// ---- Rectangles ----

BOOL GetWindowRect(HWND window, RECT* rect) {
  // The window has no frame of its own, so this is the client area in screen coordinates: 640 by
  // 480 at (100, 50) gives right 740 and bottom 530.
  if (!IsLive(window) || rect == nullptr) {
    return FALSE;
  }
  *rect = RECT{window->screenX, window->screenY, window->screenX + window->clientWidth,
               window->screenY + window->clientHeight};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsLive(window) || rect == nullptr) {
    return FALSE;
  }
  *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!IsLive(window) || point == nullptr) {
    return FALSE;
  }
  // With the window at x 100, screen x 130 becomes 30; ClientToScreen adds the same offset back.
  // Points outside the window are converted too and may turn negative.
  point->x -= window->screenX;
  point->y -= window->screenY;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!IsLive(window) || point == nullptr) {
    return FALSE;
  }
  point->x += window->screenX;
  point->y += window->screenY;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!IsLive(window)) {
    return FALSE;
  }
  // The flags work in reverse: a set bit keeps the stored position or size and ignores the
  // arguments for it.
  if ((flags & SWP_NOMOVE) == 0) {
    window->screenX = x;
    window->screenY = y;
  }
  bool resized = false;
  if ((flags & SWP_NOSIZE) == 0) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Compared after clamping and before storing, so a width of -5 on a window already 0 wide does
    // not count as a change.
    resized = width != window->clientWidth || height != window->clientHeight;
    window->clientWidth = width;
    window->clientHeight = height;
  }
  RECT bounds;
  GetWindowRect(window, &bounds);
  // Copied before the binding runs, because it may destroy the window; SendMessageA then finds the
  // handle dead and returns without using it.
  const int newWidth = window->clientWidth;
  const int newHeight = window->clientHeight;
  CurrentWindowSystemBinding().WindowPlaced(window, bounds, insertAfter, flags);
  if (resized) {
    // Sent only on a real change of size. Each side travels in 16 bits, width in the low half: 640
    // by 480 gives 0x01E00280.
    SendMessageA(window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(newWidth), static_cast<WORD>(newHeight)));
  }
  return TRUE;
}

// ---- Cursor ----

HCURSOR SetCursor(HCURSOR cursor) {
  // A null cursor is stored like any other, and the next call returns it as the previous one. The
  // binding is told even when the cursor stays the same.
  CursorState& state = Cursor();
  HCURSOR previous = state.current;
  state.current = cursor;
  CurrentWindowSystemBinding().CursorChanged(cursor);
  return previous;
}

// Reports the position last given to SetCursorScreenPosition, or (0, 0) before the first; the
// binding is not asked.
BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) {
    return FALSE;
  }
  *point = Cursor().position;
  return TRUE;
}

namespace ardentis::platform {

// The arrow lives in the static cursor state, so this handle is the same on each call and the
// caller does not free it.
HCURSOR ArrowCursor() {
  return &Cursor().arrow;
}

HCURSOR CurrentCursor() {
  return Cursor().current;
}

void SetCursorScreenPosition(int screenX, int screenY) {
  Cursor().position = POINT{screenX, screenY};
}

}  // namespace ardentis::platform
