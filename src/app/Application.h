#pragma once

// The application object: Qt's, with the two things a desktop toolkit of the kind the
// program was written for does on its own: an idle event that the message loop raises when
// its queue is empty (and again at once while the handler asks for it), and a message box
// for an error that escapes an event handler, after which the program goes on.

#include <QApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <string>

namespace ardentis::app {

// Raises the idle event. Each turn calls the handler with Done set to true; a handler that
// leaves it true lets the loop wait for the next event, which raises the idle event again
// once handled; a handler that sets it false gets another turn as soon as the queue is
// empty (a zero-interval timer). No turn runs while a modal message box is open.
class TIdleDriver : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(bool& Done)>;

  TIdleDriver();

  void Install(Handler handler);
  void Uninstall();
  bool Installed() const { return static_cast<bool>(handler_); }
  // The loop waits for events (true) or turns again as soon as it is idle (false).
  bool Waiting() const { return !timer_.isActive(); }

  // An event was handled: the queue may be empty, so raise the idle event again.
  void Wake();
  // One idle turn, as the loop runs it; for tests.
  void Turn();
  // Turns run so far.
  long long Turns() const { return turns_; }

  const QObject* TimerObject() const { return &timer_; }

 private:
  QTimer timer_;
  Handler handler_;
  long long turns_ = 0;
};

class TArdentisApplication : public QApplication {
  Q_OBJECT
 public:
  TArdentisApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  TIdleDriver& Idle() { return idle_; }

  static TArdentisApplication* Instance();

 private:
  TIdleDriver idle_;
};

// The application's title ("Quorvane Ardentis" in the program): the caption of the box for an
// error that escaped a handler. It is not Qt's application display name, which Qt would add
// to the title of every window and message box.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Shows the message of an error that escaped a handler: the error icon, the application
// title as the caption, and a full stop after the text unless it ends in one.
void ShowException(const std::string& message);
std::string ExceptionMessageText(const std::string& message);

// Runs a handler; an error that escapes it is shown with ShowException.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("Unknown error");
  }
}

}  // namespace ardentis::app
