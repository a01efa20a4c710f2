// The render window's messages, row by row, on a started application whose window's own
// procedure answers 42 for everything passed on to it.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "framework/FrameworkTestSupport.h"

namespace {

using ardentis::fakes::FrameworkFixture;
using ardentis::fakes::kOwnProcedureAnswer;
using ardentis::fakes::OwnProcedureMessages;
using ardentis::fakes::ScriptedAdapter;
using ardentis::fakes::ScriptedDevice;

// Repeated at namespace scope because Rows() is a free function and can't reach the fixture's
// constants by their bare names.
constexpr int kClientWidth = FrameworkFixture::kClientWidth;
constexpr int kScreenX = FrameworkFixture::kScreenX;
constexpr int kScreenY = FrameworkFixture::kScreenY;

// The application state a row starts from. The defaults describe a running windowed application,
// so kRunning needs no values; the other constants are positional in the order Active, Ready,
// Windowed, Device, and reordering the fields would silently change their meaning.
struct State {
  bool Active = true;
  bool Ready = true;
  bool Windowed = true;
  bool Device = true;
};

constexpr State kRunning{};
constexpr State kHeldBack{true, false, true, true};
constexpr State kFullscreen{true, true, false, true};
constexpr State kFullscreenHeldBack{true, false, false, true};
constexpr State kInactive{false, true, true, true};
// Ready is false here too, so this differs from kHeldBack in the missing device alone.
constexpr State kNoDevice{true, false, true, false};

// Row's callbacks take the fixture and the fixture is parameterised by Row; this declaration
// breaks the circle.
class MessagesTest;

// One message and what must come of it. Row in MessagesTest applies Before, runs Arrange, sends
// the message, compares Result and PassedOn, and runs Check last.
struct Row {
  const char* Name;
  UINT Message;
  WPARAM WParam;
  State Before;
  LRESULT Result;  // kOwnProcedureAnswer when passed on
  // Compared in both directions: a handled message must not turn up at the window's own procedure,
  // so a right result alone doesn't make a row pass.
  bool PassedOn;
  std::function<void(MessagesTest&)> Arrange;  // may be empty
  std::function<void(MessagesTest&)> Check;    // may be empty
};

// googletest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.Name;
}

// Starts the application on one usable adapter and then wipes the traces of start-up, so that the
// log, the recorded messages and the cursor show only what the row itself causes. The members are
// public because the callbacks in Rows() are free lambdas that reach into them.
class MessagesTest : public FrameworkFixture, public testing::WithParamInterface<Row> {
 public:
  void SetUp() override {
    // The adapter has to be in the script before Startup, which enumerates the adapters and
    // creates the device.
    direct3D_->Adapters.push_back(ScriptedAdapter::Usable());
    ASSERT_EQ(app_->Startup(nullptr), S_OK);
    device_ = direct3D_->LastDevice();
    ASSERT_NE(device_, nullptr);
    log_.Clear();
    OwnProcedureMessages().clear();
    // Begins with a visible cursor, so a null cursor afterwards can only come from the message.
    SetCursor(ardentis::platform::ArrowCursor());
  }

  // Writes the fields directly over what Startup left, without going through the framework's own
  // transitions. It can drop the device but not make one, so Device = true means keeping the one
  // from SetUp.
  void Apply(const State& state) {
    app_->Active = Bool32(state.Active);
    app_->Ready = Bool32(state.Ready);
    app_->Windowed = Bool32(state.Windowed);
    if (!state.Device) {
      app_->Device.Reset();
    }
  }
  // True if the message was recorded at least once; neither the count nor the window is looked at.
  // An Arrange that sends the row's own message must therefore clear the list afterwards.
  bool OwnProcedureGot(UINT message) const {
    for (const auto& m : OwnProcedureMessages()) {
      if (m.Message == message) {
        return true;
      }
    }
    return false;
  }

  // Not an owner: a plain pointer to the scripted device that Startup created, through which rows
  // read Presents, CursorPositions and ResetCalls.
  ScriptedDevice* device_ = nullptr;
  MINMAXINFO minMax_{};
  // Sent with the row's message. It stays 0 unless Arrange sets it, as GetMinMaxInfo does.
  LPARAM lParam_ = 0;
};

// Runs the timer for a while so that its running time shows whether it was stopped.
float RunningTimeAfter(MessagesTest&, ardentis::platform::FakeClock& clock, int milliseconds) {
  // Milliseconds go in and seconds come out: advancing by 300 and later by 100 reads as 0.4 if the
  // timer ran both times.
  clock.AdvanceMilliseconds(static_cast<std::uint64_t>(milliseconds));
  return FrameTimer(TimerCommand::RunningTime);
}

TEST_P(MessagesTest, Row) {
  const Row& row = GetParam();
  // The state comes before Arrange, so an Arrange that sends messages of its own, as in
  // ExitSizeMoveUnchanged, already runs in the row's state.
  Apply(row.Before);
  if (row.Arrange) {
    row.Arrange(*this);
  }
  const LRESULT result = app_->HandleMessage(window_, row.Message, row.WParam, lParam_);
  EXPECT_EQ(result, row.Result);
  EXPECT_EQ(OwnProcedureGot(row.Message), row.PassedOn);
  if (row.Check) {
    row.Check(*this);
  }
}

// Builds the table through two helpers that fill in Result and PassedOn together, so the two can't
// contradict each other. Rows for one message mostly differ from each other in a single flag,
// which pins down the condition that decides.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  // For messages that must reach the window's own procedure, whose answer then becomes the result.
  // The helper takes check before arrange, the reverse of Row's field order, so that arrange can
  // be left out.
  const auto passedOn = [&](const char* name, UINT message, WPARAM wParam, State before,
                            std::function<void(MessagesTest&)> check,
                            std::function<void(MessagesTest&)> arrange = {}) {
    rows.push_back({name, message, wParam, before, kOwnProcedureAnswer, true, arrange, check});
  };
  // For messages the framework answers itself: the result is the given one and the window's own
  // procedure must not see the message.
  const auto handled = [&](const char* name, UINT message, WPARAM wParam, State before,
                           LRESULT result, std::function<void(MessagesTest&)> check,
                           std::function<void(MessagesTest&)> arrange = {}) {
    rows.push_back({name, message, wParam, before, result, false, arrange, check});
  };
  // These small factories capture their argument by value because the returned callback is stored
  // in a Row and runs long after the factory has returned.
  const auto active = [](BOOL expected) {
    return [expected](MessagesTest& t) { EXPECT_EQ(t.app_->Active, expected); };
  };
  const auto presents = [](int expected) {
    return [expected](MessagesTest& t) { EXPECT_EQ(t.device_->Presents, expected); };
  };
  const auto cursorShown = [](bool shown) {
    return [shown](MessagesTest&) {
      EXPECT_EQ(ardentis::platform::CurrentCursor() != nullptr, shown);
    };
  };

  // WM_SIZE: minimised or hidden by another window's maximising makes inactive.
  passedOn("SizeMinimized", WM_SIZE, SIZE_MINIMIZED, kRunning, active(0));
  passedOn("SizeMaxHide", WM_SIZE, SIZE_MAXHIDE, kRunning, active(0));
  // The rows that activate start from kInactive and the ones that deactivate from kRunning, so a
  // message that changed nothing would fail.
  passedOn("SizeRestored", WM_SIZE, SIZE_RESTORED, kInactive, active(-1));
  passedOn("SizeMaximized", WM_SIZE, SIZE_MAXIMIZED, kInactive, active(-1));
  passedOn("SizeMaxShow", WM_SIZE, SIZE_MAXSHOW, kInactive, active(-1));

  // WM_PAINT presents the last frame again only while frames are held back, windowed.
  passedOn("PaintHeldBack", WM_PAINT, 0, kHeldBack, presents(1));
  passedOn("PaintReady", WM_PAINT, 0, kRunning, presents(0));
  passedOn("PaintFullscreenHeldBack", WM_PAINT, 0, kFullscreenHeldBack, presents(0));
  passedOn("PaintNoDevice", WM_PAINT, 0, kNoDevice, {});

  // WM_CLOSE tears down, destroys the window it came with and asks to quit.
  handled("Close", WM_CLOSE, 0, kRunning, 0, [](MessagesTest& t) {
    // The order matters: what Reset would lose is released first, then what belongs to the device,
    // and the scene last.
    EXPECT_EQ(t.log_.Entries,
              (std::vector<std::string>{"ReleaseDeviceResources", "DestroyDeviceResources",
                                        "ShutdownScene"}));
    EXPECT_FALSE(t.app_->Device);
    EXPECT_FALSE(t.app_->Direct3D);
    EXPECT_FALSE(IsWindow(t.window_));
    // WM_CLOSE itself is kept from the window's own procedure, but the WM_DESTROY that follows
    // from destroying the window is not.
    EXPECT_TRUE(t.OwnProcedureGot(WM_DESTROY)) << "destruction goes on to the window's own";
    EXPECT_TRUE(ardentis::platform::QuitRequested());
    EXPECT_EQ(ardentis::platform::QuitExitCode(), 0);
  });

  // WM_SETCURSOR hides the cursor over a running fullscreen device.
  handled("SetCursorFullscreen", WM_SETCURSOR, 0, kFullscreen, 1, cursorShown(false));
  // This row and the next each change one flag of kFullscreen, showing that the cursor is hidden
  // only when the device is both fullscreen and ready.
  passedOn("SetCursorWindowed", WM_SETCURSOR, 0, kRunning, cursorShown(true));
  passedOn("SetCursorFullscreenHeldBack", WM_SETCURSOR, 0, kFullscreenHeldBack, cursorShown(true));

  passedOn(
      "GetMinMaxInfo", WM_GETMINMAXINFO, 0, kRunning,
      [](MessagesTest& t) {
        EXPECT_EQ(t.minMax_.ptMinTrackSize.x, 100);
        EXPECT_EQ(t.minMax_.ptMinTrackSize.y, 100);
        EXPECT_EQ(t.minMax_.ptMaxTrackSize.x, 5000) << "the rest is left as it was";
      },
      [](MessagesTest& t) {
        t.minMax_.ptMaxTrackSize = POINT{5000, 4000};
        // Points into the fixture, so the structure outlives the call. The 5000 by 4000 set above
        // lets Check see that the maximum is not overwritten.
        t.lParam_ = reinterpret_cast<LPARAM>(&t.minMax_);
      });

  // Calling every point client area leaves a fullscreen window no caption or border to drag.
  handled("HitTestFullscreen", WM_NCHITTEST, 0, kFullscreen, HTCLIENT, {});
  passedOn("HitTestWindowed", WM_NCHITTEST, 0, kRunning, {});

  // Fullscreen swallows sizing, moving, maximising, the keyboard menu and monitor power.
  handled("SysCommandSizeFullscreen", WM_SYSCOMMAND, SC_SIZE, kFullscreen, 1, {});
  handled("SysCommandMoveFullscreen", WM_SYSCOMMAND, SC_MOVE, kFullscreen, 1, {});
  handled("SysCommandMaximizeFullscreen", WM_SYSCOMMAND, SC_MAXIMIZE, kFullscreen, 1, {});
  handled("SysCommandKeyMenuFullscreen", WM_SYSCOMMAND, SC_KEYMENU, kFullscreen, 1, {});
  handled("SysCommandMonitorPowerFullscreen", WM_SYSCOMMAND, SC_MONITORPOWER, kFullscreen, 1, {});
  passedOn("SysCommandCloseFullscreen", WM_SYSCOMMAND, SC_CLOSE, kFullscreen, {});
  passedOn("SysCommandMoveWindowed", WM_SYSCOMMAND, SC_MOVE, kRunning, {});
  // The whole wParam is compared: the mouse-drag form of SC_MOVE is not swallowed.
  passedOn("SysCommandMoveWithLowBitsFullscreen", WM_SYSCOMMAND, SC_MOVE | 2, kFullscreen, {});

  // WM_MOUSEMOVE gives the device the cursor in client coordinates of the render window.
  passedOn(
      "MouseMove", WM_MOUSEMOVE, 0, kRunning,
      [](MessagesTest& t) {
        // Asserted rather than expected, since the next lines index the first element.
        ASSERT_EQ(t.device_->CursorPositions.size(), 1u);
        EXPECT_EQ(t.device_->CursorPositions[0].x, 50);
        EXPECT_EQ(t.device_->CursorPositions[0].y, 30);
      },
      [](MessagesTest&) {
        // The cursor is set in screen coordinates, offset from the client area's origin by 50 and
        // 30. Check expects those bare offsets, so the origin must have been subtracted.
        ardentis::platform::SetCursorScreenPosition(kScreenX + 50, kScreenY + 30);
      });
  // The device exists in this row and the next; Ready or Active alone keeps the position from it.
  passedOn("MouseMoveHeldBack", WM_MOUSEMOVE, 0, kHeldBack,
           [](MessagesTest& t) { EXPECT_TRUE(t.device_->CursorPositions.empty()); });
  passedOn("MouseMoveInactive", WM_MOUSEMOVE, 0, kInactive,
           [](MessagesTest& t) { EXPECT_TRUE(t.device_->CursorPositions.empty()); });

  // Answering the query with 1, which is TRUE, grants the suspend.
  handled("PowerQuerySuspend", WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, kRunning, 1, {});
  handled("PowerResumeSuspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, kRunning, 1, {});
  passedOn("PowerSuspend", WM_POWERBROADCAST, PBT_APMSUSPEND, kRunning, {});

  // Moving stops the frame timer; the end of the move starts it again.
  passedOn(
      "EnterSizeMove", WM_ENTERSIZEMOVE, 0, kRunning,
      [](MessagesTest& t) {
        // Arrange let 300 ms pass, so the timer was running before the message. Another 700 ms
        // must then add nothing, and exact equality is right because a stopped timer repeats the
        // same value.
        const float atStop = FrameTimer(TimerCommand::RunningTime);
        EXPECT_EQ(RunningTimeAfter(t, t.clock_, 700), atStop);
      },
      [](MessagesTest& t) { RunningTimeAfter(t, t.clock_, 300); });
  passedOn(
      "ExitSizeMoveUnchanged", WM_EXITSIZEMOVE, 0, kRunning,
      [](MessagesTest& t) {
        // 0.3 s before the drag and 0.1 s after it give 0.4 s; the 5 s of dragging in between
        // don't count.
        EXPECT_FLOAT_EQ(RunningTimeAfter(t, t.clock_, 100), 0.4f);
        EXPECT_TRUE(t.device_->ResetCalls.empty());
        EXPECT_EQ(t.app_->Ready, -1);
      },
      [](MessagesTest& t) {
        RunningTimeAfter(t, t.clock_, 300);
        // A row sends only one message, so the start of the move has to be sent from here.
        t.app_->HandleMessage(t.window_, WM_ENTERSIZEMOVE, 0, 0);
        RunningTimeAfter(t, t.clock_, 5000);  // dragging
        OwnProcedureMessages().clear();
      });
  passedOn(
      "ExitSizeMoveResized", WM_EXITSIZEMOVE, 0, kRunning,
      [](MessagesTest& t) {
        ASSERT_EQ(t.device_->ResetCalls.size(), 1u);
        EXPECT_EQ(t.device_->ResetCalls[0].BackBufferWidth, 400u);
        EXPECT_EQ(t.device_->ResetCalls[0].BackBufferHeight, 300u);
        EXPECT_EQ(t.app_->ClientRect.right, 400);
        // With no border, the window's right edge is its new left edge plus the client width. The
        // shift by 7 shows that the position is read again as well as the size.
        EXPECT_EQ(t.app_->WindowBounds.right, kScreenX + 7 + 400);
        EXPECT_EQ(t.app_->BackBufferDesc.Width, 400u);
        EXPECT_EQ(t.app_->Ready, -1);
        // Direct3D 8 can't reset a device while default-pool resources are alive, so the release
        // has to come before Reset, and restoring waits for the new back buffer.
        EXPECT_EQ(t.log_.Entries,
                  (std::vector<std::string>{"ReleaseDeviceResources", "Reset", "GetBackBuffer",
                                            "RestoreDeviceResources"}));
      },
      [](MessagesTest& t) {
        SetClientSize(t.window_, 400, 300);
        SetWindowScreenPosition(t.window_, kScreenX + 7, kScreenY);
      });
  passedOn(
      "ExitSizeMoveResizedInactive", WM_EXITSIZEMOVE, 0, kInactive,
      [](MessagesTest& t) {
        EXPECT_TRUE(t.device_->ResetCalls.empty());
        EXPECT_EQ(t.app_->ClientRect.right, kClientWidth) << "not re-read";
      },
      [](MessagesTest& t) { SetClientSize(t.window_, 400, 300); });
  passedOn(
      "ExitSizeMoveResizedFullscreen", WM_EXITSIZEMOVE, 0, kFullscreen,
      [](MessagesTest& t) { EXPECT_TRUE(t.device_->ResetCalls.empty()); },
      [](MessagesTest& t) { SetClientSize(t.window_, 400, 300); });
  handled(
      "ExitSizeMoveResetFails", WM_EXITSIZEMOVE, 0, kRunning, 0,
      [](MessagesTest& t) {
        // The device fails with E_OUTOFMEMORY, yet the text speaks of the reset: the framework
        // reports its own error and not the device's code.
        ASSERT_EQ(t.Boxes().size(), 1u);
        EXPECT_EQ(t.Boxes()[0].Text,
                  "Could not reset the Direct3D device.\n\nThis sample will now exit.");
        EXPECT_EQ(t.Boxes()[0].Flags, MB_ICONERROR);
        // The fatal close went through the framework's procedure to the window.
        EXPECT_FALSE(IsWindow(t.window_));
        EXPECT_FALSE(t.app_->Device);
        EXPECT_TRUE(ardentis::platform::QuitRequested());
        EXPECT_EQ(t.app_->Ready, 0);
      },
      [](MessagesTest& t) {
        SetClientSize(t.window_, 400, 300);
        t.device_->ResetResults = {E_OUTOFMEMORY};
      });

  passedOn("OtherMessage", WM_USER + 5, 0, kRunning, {});
  return rows;
}

// googletest builds the test names from Row::Name, so each name must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, MessagesTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& testInfo) {
                           return std::string(testInfo.param.Name);
                         });

// Starts nothing by itself, so each test decides whether Startup runs and which window a message
// comes from.
class MessagesWithoutEarlierProcedureTest : public FrameworkFixture {};

TEST_F(MessagesWithoutEarlierProcedureTest, PassesOnToTheDefaultProcedure) {
  app_->PreviousWindowProc = nullptr;
  // The default procedure answers 0, which can't be mistaken for the 42 of the window's own
  // procedure.
  EXPECT_EQ(app_->HandleMessage(window_, WM_USER, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_TRUE(OwnProcedureMessages().empty());
}

TEST_F(MessagesWithoutEarlierProcedureTest, CloseFromTheHostDestroysTheHostsWindow) {
  direct3D_->Adapters.push_back(ScriptedAdapter::Usable());
  ASSERT_EQ(app_->Startup(nullptr), S_OK);
  // Stands for the host's main window: WM_CLOSE arrives with this handle, and it is the handle
  // that decides which window is destroyed.
  HWND mainWindow = CreateWindowObject(640, 480);
  EXPECT_EQ(app_->HandleMessage(mainWindow, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(mainWindow));
  EXPECT_TRUE(IsWindow(window_)) << "the render window is the host's to close";
  EXPECT_FALSE(app_->Device);
  EXPECT_TRUE(ardentis::platform::QuitRequested());
}

TEST_F(MessagesWithoutEarlierProcedureTest, RenderWindowMessagesReachHandleMessageThroughTheThunk) {
  direct3D_->Adapters.push_back(ScriptedAdapter::Usable());
  ASSERT_EQ(app_->Startup(nullptr), S_OK);
  // Sent through the window and not by calling HandleMessage, so the installed procedure is tested
  // too. The 42 shows a message travelling on to the window's own procedure, the 1 below an answer
  // from the framework.
  EXPECT_EQ(SendMessageA(window_, WM_SIZE, SIZE_MINIMIZED, 0), kOwnProcedureAnswer);
  EXPECT_EQ(app_->Active, 0);
  EXPECT_EQ(SendMessageA(window_, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);
}

}  // namespace
