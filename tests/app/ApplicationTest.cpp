// The application object: the idle event's turns, errors that escape handlers, and the
// Qt binding's message boxes, posted messages and quit request.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "QtTestApplication.h"
#include "app/Application.h"
#include "app/QtBinding.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"

namespace {

using ardentis::app::QtWindowSystemBinding;
using ardentis::app::TIdleDriver;

// Gives each test the Qt binding in its interactive form and the shared Qt application with a
// known title. What a test leaves in the application or the platform layer outlives the fixture,
// so the destructor has to take it back.
class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() : binding_(false), installed_(binding_) {
    ardentis::testing::QtApplication();
    ardentis::app::SetApplicationTitle("Quorvane Ardentis");
  }
  ~ApplicationTest() override {
    // Idle handlers in these tests capture local variables of the test by reference. Those are
    // gone by now, so the handler must be removed before the event loop runs again.
    ardentis::testing::QtApplication().Idle().Uninstall();
    ardentis::platform::DiscardPostedMessages();
    // A quit request stays set after the loop has ended and would otherwise reach the next test.
    ardentis::platform::ClearQuitRequest();
  }

  TIdleDriver& Idle() { return ardentis::testing::QtApplication().Idle(); }

  // Declared before the guard that installs it, so the binding is built first and destroyed last,
  // and is never installed without existing.
  QtWindowSystemBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding installed_;
};

// Setting done to false asks for another turn. Twenty turns without any event of the test's own
// show that the driver keeps calling; the waiting macro runs the event loop between its checks.
TEST_F(ApplicationTest, AHandlerThatAsksForMoreGetsTurnsWhileTheQueueIsEmpty) {
  int turns = 0;
  Idle().Install([&](bool& done) {
    ++turns;
    done = false;
  });
  QTRY_VERIFY_WITH_TIMEOUT(turns >= 20, 5000);
  EXPECT_FALSE(Idle().Waiting());
}

TEST_F(ApplicationTest, AHandlerThatLeavesDoneWaitsForTheNextEvent) {
  int turns = 0;
  Idle().Install([&](bool&) { ++turns; });
  QTest::qWait(50);
  // The first turns may come from events of starting up, so the count is taken once the loop has
  // calmed down, and later checks compare with it.
  const int settled = turns;
  EXPECT_GE(settled, 1);
  EXPECT_TRUE(Idle().Waiting());
  // A quiet loop raises no further turns ...
  QTest::qWait(50);
  // Two extra turns are allowed, as the wait itself runs on the event loop and can bring events of
  // its own.
  EXPECT_LE(turns, settled + 2);
  // ... an event raises one again.
  const int before = turns;
  QObject receiver;
  // Qt takes ownership of the posted event and deletes it after delivery. The receiver does
  // nothing with it; its passing through the loop is what matters.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QTRY_VERIFY_WITH_TIMEOUT(turns > before, 5000);
}

TEST_F(ApplicationTest, NoTurnRunsWhileAModalMessageBoxIsOpen) {
  int turns = 0;
  // Stays at -1 until it has been measured, so the wait below can tell "not measured yet" from the
  // expected 0.
  int turnsWhileOpen = -1;
  Idle().Install([&](bool& done) {
    ++turns;
    done = false;
  });
  // The box opens after 10 ms and blocks its caller, while timers go on firing in its own event
  // loop. The turns are noted at 20 ms and compared about 100 ms later, so the whole measured span
  // lies inside the open box.
  QTimer::singleShot(20, [&] {
    const int atOpen = turns;
    // The count is captured by value, because the outer function has returned when this one runs.
    // The difference is stored before the click, so turns after closing are not included.
    QTimer::singleShot(100, [&, atOpen] {
      turnsWhileOpen = turns - atOpen;
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->button(QMessageBox::Ok)->click();
      }
    });
  });
  QTimer::singleShot(10, [] { MessageBoxA(nullptr, "wait", "", MB_OK); });
  QTRY_VERIFY_WITH_TIMEOUT(turnsWhileOpen >= 0, 5000);
  EXPECT_EQ(turnsWhileOpen, 0);
  // After the box has closed, turns must start again without a new handler being installed.
  const int after = turns;
  QTRY_VERIFY_WITH_TIMEOUT(turns > after, 5000);
}

// The text of an exception and the sentence the user sees: a full stop is added unless the text
// already ends in one.
struct EscapedError {
  const char* Thrown;
  const char* Shown;
};

class EscapedErrorTest : public ApplicationTest,
                         public ::testing::WithParamInterface<EscapedError> {};

TEST_P(EscapedErrorTest, IsShownWithTheApplicationTitleAndTheProgramGoesOn) {
  ardentis::platform::RecordingMessageBoxPresenter boxes;
  ardentis::platform::ScopedMessageBoxPresenter presenter(boxes);
  int turns = 0;
  Idle().Install([&](bool& done) {
    ++turns;
    done = false;
    // Throws in the first turn only, after asking for more. Exactly one box is then expected, and
    // reaching a third turn shows that the error neither ended the loop nor removed the handler.
    if (turns == 1) {
      throw std::runtime_error(GetParam().Thrown);
    }
  });
  QTRY_VERIFY_WITH_TIMEOUT(turns >= 3, 5000);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, GetParam().Shown);
  EXPECT_EQ(boxes.Boxes()[0].Caption, "Quorvane Ardentis");
  // Only the icon bits are compared, so the choice of buttons is left open.
  EXPECT_EQ(boxes.Boxes()[0].Flags & MB_ICONMASK, MB_ICONERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedErrorTest,
    ::testing::Values(EscapedError{"Assertion failure (VCacheStates, line 213)",
                                   "Assertion failure (VCacheStates, line 213)."},
                      EscapedError{"No states created", "No states created."},
                      EscapedError{"Already a sentence.", "Already a sentence."}));

// Here the error leaves a timer's function and not the idle handler. The second timer fires only
// if the loop has survived the first.
TEST_F(ApplicationTest, AnErrorInAnEventHandlerIsShownAndTheLoopGoesOn) {
  ardentis::platform::RecordingMessageBoxPresenter boxes;
  ardentis::platform::ScopedMessageBoxPresenter presenter(boxes);
  bool later = false;
  QTimer::singleShot(0, [] { throw std::runtime_error("Couldn't do it"); });
  QTimer::singleShot(20, [&] { later = true; });
  QTRY_VERIFY_WITH_TIMEOUT(later, 5000);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, "Couldn't do it.");
}

// The flags passed in, the icon they must give, the button the test presses and the answer the
// caller must get for it.
struct BoxCase {
  UINT Flags;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButton Press;
  int Answer;
};

class QtMessageBoxTest : public ApplicationTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(QtMessageBoxTest, ShowsCaptionTextIconAndButtons) {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Queued before the call, because MessageBoxA does not return until a button is pressed. The
  // timer fires inside the box's own event loop, where the box is the active modal widget, and
  // everything is read before the click closes it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->button(GetParam().Press)->click();
  });
  const int answer = MessageBoxA(nullptr, "Could not find any compatible Direct3D\ndevices.",
                                 "Ardentis", GetParam().Flags);
  EXPECT_EQ(answer, GetParam().Answer);
  EXPECT_EQ(title.toStdString(), "Ardentis");
  EXPECT_EQ(text.toStdString(), "Could not find any compatible Direct3D\ndevices.");
  EXPECT_EQ(icon, GetParam().Icon);
}

// The window system shows a box's title as Qt hands it over, and shows the program's name
// for an empty one: an empty caption goes over as a blank. Nothing else is added to it.
TEST_F(ApplicationTest, ABoxShowsExactlyItsCaption) {
  for (const char* caption : {"", "Ardentis", "Quorvane Ardentis"}) {
    QString title;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    MessageBoxA(nullptr, "This sample will now exit.", caption, MB_OK | MB_ICONERROR);
    EXPECT_EQ(title.toStdString(), *caption == '\0' ? " " : caption);
  }
  // Qt adds its display name to every window title; the application title is not it.
  EXPECT_NE(QGuiApplication::applicationDisplayName().toStdString(), "Quorvane Ardentis");
}

// The last two cases press the second button, so the answer has to follow the click and cannot be
// a fixed IDOK.
INSTANTIATE_TEST_SUITE_P(
    Flags, QtMessageBoxTest,
    ::testing::Values(
        BoxCase{MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, IDOK},
        BoxCase{MB_OK | MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok, IDOK},
        BoxCase{MB_OK | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok, IDOK},
        BoxCase{MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, IDOK},
        BoxCase{MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::No, IDNO},
        BoxCase{MB_OKCANCEL, QMessageBox::NoIcon, QMessageBox::Cancel, IDCANCEL}));

// With the batch form of the binding nobody is there to press a button, so the call must return by
// itself. No timer closes a box here; an opened one would block the test.
TEST(BatchMessageBoxes, GoToStandardErrorAndAreAnsweredWithTheDefaultButton) {
  ardentis::testing::QtApplication();
  QtWindowSystemBinding binding(true);
  ardentis::platform::ScopedWindowSystemBinding installed(binding);
  ::testing::internal::CaptureStderr();
  const int answer = MessageBoxA(nullptr, "Device doesn't support hardware transform", "Ardentis",
                                 MB_OK | MB_ICONWARNING);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDOK);
  EXPECT_NE(written.find("Device doesn't support hardware transform"), std::string::npos);
  EXPECT_NE(written.find("warning"), std::string::npos);
}

// The window's user data holds the address of the test's counter. It is read only for WM_USER,
// which the test posts after storing the address; other messages take the default path and never
// touch it.
LRESULT CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    ++*reinterpret_cast<int*>(GetWindowLongA(window, GWLP_USERDATA));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(ApplicationTest, PostedMessagesAreDeliveredByTheEventLoop) {
  ardentis::platform::WindowDescription description;
  description.Procedure = &CountingProcedure;
  HWND window = CreateWindowObject(description);
  int delivered = 0;
  SetWindowLongA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&delivered));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));
  }
  // Posting only queues the messages. Nothing may arrive before the event loop runs, and
  // afterwards each of the three must arrive once.
  EXPECT_EQ(delivered, 0);
  QTRY_COMPARE_WITH_TIMEOUT(delivered, 3, 5000);
  DestroyWindowObject(window);
}

TEST_F(ApplicationTest, TheQuitRequestEndsTheEventLoopWithItsCode) {
  // The request has to be made from inside the running loop, so a timer makes it as soon as exec
  // has started.
  QTimer::singleShot(0, [] { PostQuitMessage(7); });
  EXPECT_EQ(QApplication::exec(), 7);
  EXPECT_TRUE(ardentis::platform::QuitRequested());
}

}  // namespace
