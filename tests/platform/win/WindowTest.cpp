// Window procedures, sent and posted messages, destruction, the quit request, rectangles,
// captions, styles and the cursor, seen through the headless binding.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"

namespace {

using ardentis::platform::HeadlessBinding;

// What the test procedures saw; a window finds its log through its user data.
struct Delivery {
  std::string Procedure;
  UINT Message;
  bool AliveDuring;
};
using Log = std::vector<Delivery>;

// The window's user data holds the address of the fixture's log, put there by MakeWindow, so one
// set of free functions can serve each test. A window made straight through CreateWindowObject has
// had no log attached, and must not be given one of the logging procedures below.
Log& LogOf(HWND window) {
  return *reinterpret_cast<Log*>(GetWindowLongA(window, GWLP_USERDATA));
}

// The procedures below chain to whatever they replaced, found in this slot.
WNDPROC gBeforeOuter = nullptr;

// Logs before acting, so the entry exists even when handling the message ends the window. The 7
// for WM_USER is a mark that the default procedure, which answers 0, cannot give. Other messages
// go on to DefWindowProcA, which is what lets WM_CLOSE still destroy the window.
LRESULT InnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LogOf(window).push_back({"inner", message, IsWindow(window) != FALSE});
  if (message == WM_USER) {
    return 7;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Forwards through gBeforeOuter, which a test must fill with the replaced procedure before it
// sends anything; left null, CallWindowProcA would go straight to the default. Adding 1 for
// WM_USER shows that both links ran and that the answer came back up the chain: 7 from InnerProc
// becomes 8.
LRESULT OuterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LogOf(window).push_back({"outer", message, IsWindow(window) != FALSE});
  // The window may be gone when this returns, as with WM_CLOSE, so nothing after it uses the
  // handle or looks up the log.
  const LRESULT result = CallWindowProcA(gBeforeOuter, window, message, wParam, lParam);
  return message == WM_USER ? result + 1 : result;
}

// Posts WM_USER + 1 to itself while handling WM_USER.
LRESULT RepostingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LogOf(window).push_back({"reposting", message, true});
  if (message == WM_USER) {
    // Posting, not sending, puts the new message on the queue while a drain is under way. WM_USER
    // + 1 does not match the test above, so the chain stops after one repost.
    PostMessageA(window, WM_USER + 1, 0, 0);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Tries to destroy itself again while being destroyed.
BOOL gNestedDestroyResult = TRUE;
// Leaves the outcome of the inner DestroyWindow in a global, as the procedure has no other way to
// hand it to the test. The global is TRUE beforehand, so finding FALSE shows both that this branch
// ran and that the call was refused.
LRESULT DestroyAgainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LogOf(window).push_back({"destroy-again", message, IsWindow(window) != FALSE});
  if (message == WM_DESTROY) {
    gNestedDestroyResult = DestroyWindow(window);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test a headless binding, a shared delivery log and windows that are cleaned up
// afterwards. All windows made by MakeWindow write to the same log, so the order of deliveries can
// be checked across windows too.
class WindowTest : public ::testing::Test {
 protected:
  // The message queue, the quit request and gBeforeOuter live outside the fixture, so what an
  // earlier test left there would otherwise reach this one.
  void SetUp() override {
    ardentis::platform::DiscardPostedMessages();
    ardentis::platform::ClearQuitRequest();
    gBeforeOuter = nullptr;
  }
  void TearDown() override {
    // Handles stay in this list after a test has destroyed their windows, so the call is also made
    // for dead ones.
    for (HWND window : windows_) {
      DestroyWindowObject(window);
    }
    ardentis::platform::DiscardPostedMessages();
    ardentis::platform::ClearQuitRequest();
  }

  // The procedure is in place from the start, but the log is attached only once the window exists.
  // A logging procedure passed here therefore relies on no message reaching it during creation.
  HWND MakeWindow(WNDPROC procedure = nullptr, int width = 320, int height = 189, int x = 0,
                  int y = 0) {
    ardentis::platform::WindowDescription description;
    description.ClientWidth = width;
    description.ClientHeight = height;
    description.ScreenX = x;
    description.ScreenY = y;
    description.Procedure = procedure;
    HWND window = CreateWindowObject(description);
    // LONG_PTR is wide enough for a pointer, so LogOf gets the whole address back. The log is a
    // member of the fixture and stays at that address for the whole test.
    SetWindowLongA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log_));
    windows_.push_back(window);
    return window;
  }

  // Leaves out the procedure names, so a test can compare the order of delivery with a plain list
  // of message numbers.
  std::vector<UINT> Messages() const {
    std::vector<UINT> messages;
    for (const Delivery& d : log_) {
      messages.push_back(d.Message);
    }
    return messages;
  }

  // Declared before installed_, which refers to it: members are destroyed in reverse order, so the
  // binding outlives its installation.
  HeadlessBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding installed_{binding_};
  Log log_;
  std::vector<HWND> windows_;
};

TEST_F(WindowTest, NewWindowRunsTheDefaultProcedure) {
  HWND window = CreateWindowObject(100, 50);
  // Made without MakeWindow, so it has to be listed by hand for TearDown to remove it.
  windows_.push_back(window);
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_VISIBLE);
}

TEST_F(WindowTest, ReplacedProceduresChainThroughCallWindowProc) {
  HWND window = MakeWindow();
  // SetWindowLongA gives back the value it replaces. That return value is how a new procedure
  // learns which one to chain to.
  const LONG_PTR original =
      SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&InnerProc));
  EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  gBeforeOuter = reinterpret_cast<WNDPROC>(
      SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  EXPECT_EQ(gBeforeOuter, &InnerProc);

  // OuterProc logs and calls InnerProc, which logs and answers 7; OuterProc adds 1 on the way
  // back, giving 8. The log has the outer entry first because each procedure writes before it
  // forwards.
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 8);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0].Procedure, "outer");
  EXPECT_EQ(log_[1].Procedure, "inner");

  // Putting the earlier procedure back takes the outer one out of the chain.
  SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gBeforeOuter));
  // The two entries of the first send have to go, or the size check below would count them as
  // well.
  log_.clear();
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 7);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].Procedure, "inner");
}

TEST_F(WindowTest, CloseRunsDownTheChainToTheDefaultAndDestroysTheWindow) {
  HWND window = MakeWindow(&InnerProc);
  gBeforeOuter = reinterpret_cast<WNDPROC>(
      SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));

  // The default procedure at the end of the chain destroys the window, which sends WM_DESTROY
  // through the whole chain again. That happens inside the WM_CLOSE call, so by the time
  // SendMessageA returns the handle is already dead.
  EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(window));
  // WM_CLOSE through both, then WM_DESTROY through both while the window still lived.
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CLOSE, WM_CLOSE, WM_DESTROY, WM_DESTROY}));
  for (const Delivery& d : log_) {
    EXPECT_TRUE(d.AliveDuring);
  }
  EXPECT_EQ(binding_.DestroyedWindows(), std::vector<HWND>{window});
}

TEST_F(WindowTest, CallWindowProcWithoutProcedureFallsBackToTheDefault) {
  HWND window = MakeWindow();
  EXPECT_EQ(CallWindowProcA(nullptr, window, WM_USER, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window));
  // WM_CLOSE shows that a null procedure really leads to the default one and is not just ignored:
  // a skipped call would also answer 0, but would leave the window alive.
  EXPECT_EQ(CallWindowProcA(nullptr, window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(window));
}

// WM_CLOSE is not among the values, since the default procedure answers it by destroying the
// window. WM_DESTROY is: it is a notice, and delivering it by itself does not end a window.
class DefaultProcedureTest : public WindowTest, public ::testing::WithParamInterface<UINT> {};

TEST_P(DefaultProcedureTest, AnswersZeroAndKeepsTheWindow) {
  HWND window = MakeWindow();
  // The parameters 1 and 2 are plain numbers for every message. For WM_GETMINMAXINFO, whose lParam
  // is normally a pointer, this also means that the default procedure must not follow it.
  EXPECT_EQ(DefWindowProcA(window, GetParam(), 1, 2), 0);
  EXPECT_TRUE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Messages, DefaultProcedureTest,
                         ::testing::Values(WM_SIZE, WM_PAINT, WM_SETCURSOR, WM_GETMINMAXINFO,
                                           WM_NCHITTEST, WM_SYSCOMMAND, WM_MOUSEMOVE,
                                           WM_POWERBROADCAST, WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE,
                                           WM_DESTROY, WM_USER));

TEST_F(WindowTest, SentMessagesArriveAtOncePostedOnesWhenTheQueueIsDrained) {
  HWND window = MakeWindow(&InnerProc);
  EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
  EXPECT_EQ(SendMessageA(window, WM_USER + 2, 0, 0), 0);
  EXPECT_TRUE(PostMessageA(window, WM_USER + 3, 0, 0));
  // The sent message overtakes the one posted before it, because sending calls the procedure
  // directly and does not go through the queue.
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_USER + 2});
  EXPECT_TRUE(ardentis::platform::HasPostedMessages());
  // The binding counts the two posts; the send in between is not one of them.
  EXPECT_EQ(binding_.PostedCount(), 2u);

  // The result is the number of messages delivered. They arrive in posting order, + 1 before + 3,
  // behind the sent + 2 that is already in the log.
  EXPECT_EQ(ardentis::platform::DispatchPostedMessages(), 2u);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 2, WM_USER + 1, WM_USER + 3}));
  EXPECT_FALSE(ardentis::platform::HasPostedMessages());
}

// Takes messages off the queue by hand, so InnerProc does not run. Both windows share one queue,
// and the distinct numbers 11, 12, 21 and 22 would expose swapped parameters or a swapped order.
TEST_F(WindowTest, PostedMessagesKeepTheirParametersAndOrderAcrossWindows) {
  HWND first = MakeWindow(&InnerProc);
  HWND second = MakeWindow(&InnerProc);
  PostMessageA(second, WM_USER, 11, 12);
  PostMessageA(first, WM_USER + 1, 21, 22);
  MSG message{};
  ASSERT_TRUE(ardentis::platform::TakePostedMessage(&message));
  EXPECT_EQ(message.hwnd, second);
  EXPECT_EQ(message.message, WM_USER);
  EXPECT_EQ(message.wParam, 11u);
  EXPECT_EQ(message.lParam, 12);
  ASSERT_TRUE(ardentis::platform::TakePostedMessage(&message));
  EXPECT_EQ(message.hwnd, first);
  EXPECT_EQ(message.lParam, 22);
  EXPECT_FALSE(ardentis::platform::TakePostedMessage(&message));
}

TEST_F(WindowTest, MessagesPostedDuringADrainWaitForTheNextOne) {
  HWND window = MakeWindow(&RepostingProc);
  PostMessageA(window, WM_USER, 0, 0);
  // A drain delivers what was queued when it began. Without that limit, a window that posts to
  // itself for each message it handles could keep one drain going forever.
  EXPECT_EQ(ardentis::platform::DispatchPostedMessages(), 1u);
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_USER});
  EXPECT_TRUE(ardentis::platform::HasPostedMessages());
  EXPECT_EQ(ardentis::platform::DispatchPostedMessages(), 1u);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER, WM_USER + 1}));
}

TEST_F(WindowTest, PostedCloseDestroysTheWindowWhenDelivered) {
  HWND window = MakeWindow(&InnerProc);
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  // Runs the queue through the binding instead of calling DispatchPostedMessages, so this also
  // covers the headless loop's own path to delivery.
  binding_.RunUntilIdle();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(binding_.DestroyedWindows(), std::vector<HWND>{window});
}

TEST_F(WindowTest, MessagesOfADestroyedWindowAreDropped) {
  HWND doomed = MakeWindow(&InnerProc);
  HWND other = MakeWindow(&InnerProc);
  PostMessageA(doomed, WM_USER, 0, 0);
  PostMessageA(other, WM_USER + 1, 0, 0);
  ASSERT_TRUE(DestroyWindow(doomed));
  // Destroying the first window logged its WM_DESTROY in the log that both windows share.
  log_.clear();
  // The result counts deliveries, not queue entries: two messages were posted, but the one for the
  // dead window is left out.
  EXPECT_EQ(ardentis::platform::DispatchPostedMessages(), 1u);
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_USER + 1});
}

TEST_F(WindowTest, DestroyWindowSendsDestroyTellsTheBindingAndKillsTheHandle) {
  HWND window = MakeWindow(&DestroyAgainProc);
  gNestedDestroyResult = TRUE;
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(gNestedDestroyResult);  // no second destruction from inside WM_DESTROY
  // A single entry means that the nested DestroyWindow was refused before it sent another
  // WM_DESTROY, so the procedure does not call itself without end.
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].Message, WM_DESTROY);
  EXPECT_TRUE(log_[0].AliveDuring);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(binding_.DestroyedWindows(), std::vector<HWND>{window});
  // A second call on the dead handle fails, and the binding does not hear of the same window
  // twice.
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(binding_.DestroyedWindows().size(), 1u);
}

// A binding that closes its widget at once, which removes the window from inside the notice.
class ClosingBinding : public HeadlessBinding {
 public:
  void WindowDestroyed(HWND window) override {
    // The base class records the handle first, while the window still exists.
    HeadlessBinding::WindowDestroyed(window);
    // The window object goes away while DestroyWindow is still running further up the stack, so
    // DestroyWindow must not use that object once this notice returns.
    DestroyWindowObject(window);
  }
};

TEST_F(WindowTest, BindingMayRemoveTheWindowWhileBeingToldOfItsDestruction) {
  ClosingBinding closing;
  // Installed on top of the fixture's binding for this test. It is declared after the binding it
  // refers to, so it is taken down first.
  ardentis::platform::ScopedWindowSystemBinding installed(closing);
  HWND window = MakeWindow();
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(closing.DestroyedWindows(), std::vector<HWND>{window});
}

TEST_F(WindowTest, DeadWindowsRefuseEveryCall) {
  HWND window = MakeWindow(&InnerProc);
  DestroyWindowObject(window);
  log_.clear();
  RECT rect{1, 2, 3, 4};
  POINT point{5, 6};
  char caption[8] = "x";
  // Three kinds of handle without a window behind them: one whose window is gone, null, and
  // HWND_NOTOPMOST, which is a position for SetWindowPos and not a window.
  for (HWND dead : {window, static_cast<HWND>(nullptr), HWND_NOTOPMOST}) {
    EXPECT_FALSE(IsWindow(dead));
    EXPECT_EQ(SendMessageA(dead, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(dead, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(dead));
    EXPECT_EQ(SetWindowLongA(dead, GWL_STYLE, 1), 0);
    EXPECT_EQ(GetWindowLongA(dead, GWL_WNDPROC), 0);
    EXPECT_FALSE(SetWindowTextA(dead, "t"));
    EXPECT_EQ(GetWindowTextA(dead, caption, sizeof caption), 0);
    EXPECT_FALSE(GetWindowRect(dead, &rect));
    EXPECT_FALSE(GetClientRect(dead, &rect));
    EXPECT_FALSE(ScreenToClient(dead, &point));
    EXPECT_FALSE(SetWindowPos(dead, nullptr, 0, 0, 1, 1, 0));
  }
  EXPECT_TRUE(log_.empty());
  // The rectangle and the point still have their starting values, so a refused call leaves the
  // caller's output alone.
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(point.x, 5);
  EXPECT_FALSE(ardentis::platform::HasPostedMessages());
  // This covers the removal at the top too: DestroyWindowObject does not report to the binding the
  // way DestroyWindow does.
  EXPECT_TRUE(binding_.DestroyedWindows().empty());
}

TEST_F(WindowTest, PostQuitMessageRecordsTheRequestAndStopsTheHeadlessLoop) {
  HWND window = MakeWindow(&InnerProc);
  EXPECT_FALSE(ardentis::platform::QuitRequested());
  PostQuitMessage(3);
  EXPECT_TRUE(ardentis::platform::QuitRequested());
  EXPECT_EQ(ardentis::platform::QuitExitCode(), 3);
  EXPECT_EQ(binding_.QuitCodes(), std::vector<int>{3});

  PostMessageA(window, WM_USER, 0, 0);
  // With a quit requested, the loop delivers nothing but leaves the message on the queue. That is
  // why the same loop delivers one message once the request is cleared.
  EXPECT_EQ(binding_.RunUntilIdle(), 0u);
  EXPECT_TRUE(log_.empty());
  ardentis::platform::ClearQuitRequest();
  EXPECT_EQ(binding_.RunUntilIdle(), 1u);
}

TEST_F(WindowTest, PostsFromAnotherThreadLandOnTheOwnersQueue) {
  HWND window = MakeWindow(&InnerProc);
  // Both start with the opposite of the expected value, so the checks fail if the thread did not
  // do its work.
  bool otherSawQueue = true;
  BOOL posted = FALSE;
  std::thread poster([&] {
    posted = PostMessageA(window, WM_USER, 0, 0);
    // Asks on the posting thread, which has a queue of its own: the message went to the thread
    // that made the window, so this one is empty.
    otherSawQueue = ardentis::platform::HasPostedMessages();
  });
  // Joining before the variables are read makes the plain captures sound without a lock or an
  // atomic.
  poster.join();
  EXPECT_TRUE(posted);
  EXPECT_FALSE(otherSawQueue);
  EXPECT_TRUE(ardentis::platform::HasPostedMessages());
  EXPECT_EQ(ardentis::platform::DispatchPostedMessages(), 1u);
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_USER});
}

TEST_F(WindowTest, RectanglesPlaceTheClientAreaAtTheScreenPosition) {
  HWND window = MakeWindow(nullptr, 320, 189, 100, 200);
  RECT rect{};
  // The window has no frame around its client area, so both rectangles have the same size: 100 +
  // 320 = 420 and 200 + 189 = 389. GetClientRect has its origin at 0, 0 instead.
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 200);
  EXPECT_EQ(rect.right, 420);
  EXPECT_EQ(rect.bottom, 389);
  ASSERT_TRUE(GetClientRect(window, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 320);
  EXPECT_EQ(rect.bottom, 189);

  ardentis::platform::SetCursorScreenPosition(150, 260);
  POINT point{};
  ASSERT_TRUE(GetCursorPos(&point));
  // Subtracts the window's position: 150 - 100 = 50 and 260 - 200 = 60. ClientToScreen adds it
  // again and gives back the starting point.
  ASSERT_TRUE(ScreenToClient(window, &point));
  EXPECT_EQ(point.x, 50);
  EXPECT_EQ(point.y, 60);
  ASSERT_TRUE(ClientToScreen(window, &point));
  EXPECT_EQ(point.x, 150);
  EXPECT_EQ(point.y, 260);

  // The binding moves the window: screen coordinates follow, client ones do not.
  SetWindowScreenPosition(window, -10, 5);
  SetClientSize(window, 30, 40);
  // The new edges are -10 + 30 = 20 and 5 + 40 = 45. A negative position is kept as it is, so the
  // point 0, 0 on the screen is at 10, -5 in the client area.
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, -10);
  EXPECT_EQ(rect.top, 5);
  EXPECT_EQ(rect.right, 20);
  EXPECT_EQ(rect.bottom, 45);
  point = POINT{0, 0};
  ScreenToClient(window, &point);
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, -5);
}

struct PlacementCase {
  const char* Name;
  UINT Flags;
  RECT Expected;  // window rectangle afterwards; the window starts at (10, 20), 100 × 50
  // Whether the call has to deliver WM_SIZE, which depends on the size changing and not on a move.
  bool SizeMessage;
};

class SetWindowPosTest : public WindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(SetWindowPosTest, MovesSizesAndTellsTheBinding) {
  const PlacementCase& c = GetParam();
  HWND window = MakeWindow(&InnerProc, 100, 50, 10, 20);
  // Each case asks for 200 × 80 at (30, 40), and the flags decide which half counts. With
  // SWP_NOMOVE the right edge is 10 + 200 = 210; with SWP_NOSIZE it is 30 + 100 = 130.
  ASSERT_TRUE(SetWindowPos(window, HWND_NOTOPMOST, 30, 40, 200, 80, c.Flags));
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, c.Expected.left);
  EXPECT_EQ(rect.top, c.Expected.top);
  EXPECT_EQ(rect.right, c.Expected.right);
  EXPECT_EQ(rect.bottom, c.Expected.bottom);

  // The binding is told once in each case, even when the flags rule out both a move and a new
  // size. It gets the flags as passed, but the bounds as they ended up.
  ASSERT_EQ(binding_.Placements().size(), 1u);
  const HeadlessBinding::Placement& placed = binding_.Placements()[0];
  EXPECT_EQ(placed.Window, window);
  EXPECT_EQ(placed.InsertAfter, HWND_NOTOPMOST);
  EXPECT_EQ(placed.Flags, c.Flags);
  EXPECT_EQ(placed.Bounds.right, c.Expected.right);

  if (c.SizeMessage) {
    ASSERT_EQ(Messages(), std::vector<UINT>{WM_SIZE});
  } else {
    EXPECT_TRUE(log_.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, SetWindowPosTest,
    ::testing::Values(PlacementCase{"MoveAndSize", SWP_SHOWWINDOW, {30, 40, 230, 120}, true},
                      PlacementCase{"NoMove", SWP_NOMOVE, {10, 20, 210, 100}, true},
                      PlacementCase{"NoSize", SWP_NOSIZE, {30, 40, 130, 90}, false},
                      PlacementCase{"Neither", SWP_NOMOVE | SWP_NOSIZE, {10, 20, 110, 70}, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// The program puts the window back where it read it: no size change, so no WM_SIZE.
std::vector<LPARAM> gSizes;
// Keeps the packed size of each WM_SIZE, width in the low word and height in the high one. It
// answers 0 by itself and does not chain to the default procedure.
LRESULT SizeRecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LogOf(window).push_back({"size", message, true});
  if (message == WM_SIZE) {
    EXPECT_EQ(wParam, SIZE_RESTORED);
    gSizes.push_back(lParam);
  }
  return 0;
}

TEST_F(WindowTest, SetWindowPosSendsSizeOnlyForARealChange) {
  // A global outlives the test, so a repeated run would find the sizes of the one before.
  gSizes.clear();
  HWND window = MakeWindow(&SizeRecorderProc, 64, 48, 5, 6);
  RECT bounds{};
  GetWindowRect(window, &bounds);
  // The rectangle holds edges and SetWindowPos wants a width and a height: 69 - 5 = 64 and 54 - 6
  // = 48, the size the window already has.
  SetWindowPos(window, HWND_NOTOPMOST, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, SWP_SHOWWINDOW);
  EXPECT_TRUE(log_.empty());
  // The zeros are ignored because of SWP_NOMOVE. The size goes from 64 × 48 to 32 × 24 and back,
  // two real changes, so two messages arrive.
  SetWindowPos(window, nullptr, 0, 0, 32, 24, SWP_NOMOVE);
  SetWindowPos(window, nullptr, 0, 0, 64, 48, SWP_NOMOVE);
  EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SIZE, WM_SIZE}));
  EXPECT_EQ(gSizes, (std::vector<LPARAM>{MAKELPARAM(32, 24), MAKELPARAM(64, 48)}));
}

struct CaptionCase {
  // Counts the terminator too: 4 leaves room for "Ard", and the eight letters of the caption need
  // 9.
  int MaxCount;
  const char* Expected;
};

class CaptionTest : public WindowTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTest, CopiesAtMostMaxCountMinusOneCharacters) {
  HWND window = MakeWindow();
  ASSERT_TRUE(SetWindowTextA(window, "Ardentis"));
  char buffer[16];
  // A known filler makes it visible which bytes the call wrote.
  std::fill(std::begin(buffer), std::end(buffer), '#');
  const int copied = GetWindowTextA(window, buffer, GetParam().MaxCount);
  EXPECT_EQ(copied, static_cast<int>(std::string(GetParam().Expected).size()));
  // With a count of 0 the buffer gets no terminator, so comparing it as a C string would read past
  // its end.
  if (GetParam().MaxCount > 0) {
    EXPECT_STREQ(buffer, GetParam().Expected);
  } else {
    EXPECT_EQ(buffer[0], '#');  // nothing written, not even a terminator
  }
  // The largest count used is 15, which reaches index 14 at most, so the last byte must keep its
  // filler in each case.
  EXPECT_EQ(buffer[15], '#');
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptionTest,
                         ::testing::Values(CaptionCase{0, ""}, CaptionCase{1, ""},
                                           CaptionCase{4, "Ard"}, CaptionCase{9, "Ardentis"},
                                           CaptionCase{15, "Ardentis"}));

TEST_F(WindowTest, CaptionsAreKeptAndReportedToTheBinding) {
  HWND window = MakeWindow();
  SetWindowTextA(window, "D3D8 Application");
  SetWindowTextA(window, nullptr);
  // A null text sets an empty caption. It is a change like any other and is reported to the
  // binding as one.
  EXPECT_EQ(GetWindowTextLengthA(window), 0);
  ASSERT_EQ(binding_.Captions().size(), 2u);
  EXPECT_EQ(binding_.Captions()[0].Window, window);
  EXPECT_EQ(binding_.Captions()[0].Text, "D3D8 Application");
  EXPECT_EQ(binding_.Captions()[1].Text, "");
}

TEST_F(WindowTest, StylesRoundTripAllThirtyTwoBits) {
  HWND window = MakeWindow();
  const DWORD fullscreen = WS_POPUP | WS_SYSMENU | WS_VISIBLE;
  // The sum of 0x80000000, 0x10000000 and 0x00080000. The top bit is set, so the value would be
  // negative as a signed 32-bit number; the casts to DWORD make the comparisons independent of
  // that.
  ASSERT_EQ(fullscreen, 0x90080000u);
  const LONG_PTR before = GetWindowLongA(window, GWL_STYLE);
  EXPECT_EQ(SetWindowLongA(window, GWL_STYLE, fullscreen), before);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), fullscreen);
  // Writing back what was read gives the same style.
  SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), fullscreen);
  // Both writes are reported, although the second one did not change the value.
  ASSERT_EQ(binding_.Styles().size(), 2u);
  EXPECT_EQ(binding_.Styles()[0].Value, fullscreen);

  // An index the window does not know answers 0 and stores nothing: reading it back gives 0, not
  // 9.
  EXPECT_EQ(SetWindowLongA(window, -12345, 9), 0);
  EXPECT_EQ(GetWindowLongA(window, -12345), 0);
}

TEST_F(WindowTest, ThereAreNoMenus) {
  HWND window = MakeWindow();
  EXPECT_EQ(GetMenu(window), nullptr);
  // GetMenu gives null here, so this hands DestroyMenu a null menu, which it refuses without
  // touching the window.
  EXPECT_FALSE(DestroyMenu(GetMenu(window)));
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowTest, SetCursorHidesAndRestoresTheCursor) {
  HCURSOR arrow = ardentis::platform::ArrowCursor();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(ardentis::platform::CurrentCursor(), arrow);
  // SetCursor gives back the cursor it replaces, and null stands for a hidden one. Setting the
  // arrow again returns that null and leaves the cursor as the test found it.
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(ardentis::platform::CurrentCursor(), nullptr);
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(binding_.Cursors(), (std::vector<HCURSOR>{nullptr, arrow}));
  EXPECT_FALSE(GetCursorPos(nullptr));
}

}  // namespace
