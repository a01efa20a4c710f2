/*
 * Runs the idle handler from a zero-interval timer and keeps exceptions from leaving event
 * delivery. notify passes each event through Guarded and then wakes the idle driver. Turn stops
 * the timer once the handler leaves done true, so the loop can wait until the next event starts it
 * again.
 */
#include "app/Application.h"

#include "app/QtBinding.h"
#include "platform/win/MessageBox.h"

namespace ardentis::app {

TIdleDriver::TIdleDriver() {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TIdleDriver::Turn);
}

void TIdleDriver::Install(Handler handler) {
  handler_ = std::move(handler);
  Wake();
}

void TIdleDriver::Uninstall() {
  handler_ = nullptr;
  timer_.stop();
}

void TIdleDriver::Wake() {
  if (handler_ && !timer_.isActive()) {
    timer_.start();
  }
}

void TIdleDriver::Turn() {
  if (!handler_ || ModalBoxesOpen() > 0 || QApplication::activeModalWidget() != nullptr) {
    timer_.stop();
    return;
  }
  ++turns_;
  bool done = true;
  // If the handler throws before writing done, it stays true and the turns end until the next
  // Wake.
  Guarded([&] { handler_(done); });
  if (done) {
    timer_.stop();
  }
}

TArdentisApplication::TArdentisApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TArdentisApplication* TArdentisApplication::Instance() {
  return qobject_cast<TArdentisApplication*>(QCoreApplication::instance());
}

bool TArdentisApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  Guarded([&] { result = QApplication::notify(receiver, event); });
  // The timer's own timeout also arrives here as an event. Waking on it would restart the timer
  // that Turn has just stopped, and the loop would never wait.
  if (receiver != idle_.TimerObject()) {
    idle_.Wake();
  }
  return result;
}

namespace {

QString& StoredApplicationTitle() {
  static QString title;
  return title;
}

}  // namespace

void SetApplicationTitle(const QString& title) {
  StoredApplicationTitle() = title;
}

QString ApplicationTitle() {
  return StoredApplicationTitle();
}

std::string ExceptionMessageText(const std::string& message) {
  if (!message.empty() && message.back() != '.') {
    return message + ".";
  }
  return message;
}

void ShowException(const std::string& message) {
  const std::string text = ExceptionMessageText(message);
  const QByteArray caption = ApplicationTitle().toLocal8Bit();
  MessageBoxA(nullptr, text.c_str(), caption.constData(), MB_OK | MB_ICONERROR);
}

}  // namespace ardentis::app
