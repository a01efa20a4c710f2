#pragma once

// The Qt binding of the window layer. Each window the program hands to the framework stands
// for a widget: the binding follows what the program changes (captions, placement, cursor,
// destruction), drains the posted messages from the Qt event loop, ends the loop on the quit
// request, and shows message boxes as Qt dialogs, or on standard error in batch mode.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>

#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"

namespace ardentis::app {

// A modal QMessageBox with the caption, the text, the icon of the MB_ICON* bits and the
// buttons of the MB_ type; answers with the button pressed (the default one when the box is
// closed otherwise). While one is open no frame runs (see ModalBoxesOpen).
class QtMessageBoxPresenter : public ardentis::platform::MessageBoxPresenter {
 public:
  int Present(HWND owner, const char* text, const char* caption, UINT flags) override;
};

// Message boxes being shown right now, by any presenter of this binding.
int ModalBoxesOpen();

// The Qt window title that shows exactly the given caption: an empty caption becomes a
// blank, for which the window system would otherwise show the program's name.
QString ExactWindowTitle(const QString& caption);

class QtWindowSystemBinding : public QObject, public ardentis::platform::WindowSystemBinding {
  Q_OBJECT
 public:
  // batch: message boxes go to standard error and are answered with their default button.
  explicit QtWindowSystemBinding(bool batch);
  ~QtWindowSystemBinding() override;

  // The widget a window stands for. destroyed runs (from the event loop, not inside
  // DestroyWindow) when the program destroys the window.
  void Attach(HWND window, QWidget* widget, std::function<void()> destroyed);
  void Detach(HWND window);
  QWidget* WidgetOf(HWND window) const;

  bool Batch() const { return batch_; }

  // WindowSystemBinding.
  void WindowDestroyed(HWND window) override;
  void CaptionChanged(HWND window, const char* caption) override;
  void WindowPlaced(HWND window, const RECT& bounds, HWND insertAfter, UINT flags) override;
  void CursorChanged(HCURSOR cursor) override;
  void MessagePosted(HWND window) override;
  void QuitPosted(int exitCode) override;
  ardentis::platform::MessageBoxPresenter& MessageBoxes() override;

  // The binding that is installed, when it is this kind.
  static QtWindowSystemBinding* Installed();

  // Delivers the posted messages (also called by the idle handler).
  void DrainPostedMessages();

 private:
  struct Attachment {
    QPointer<QWidget> Widget;
    std::function<void()> Destroyed;
  };

  bool batch_;
  std::map<HWND, Attachment> windows_;
  std::atomic<bool> drainScheduled_{false};
  bool cursorHidden_ = false;
  QtMessageBoxPresenter dialogs_;
  ardentis::platform::StandardErrorMessageBoxPresenter standardError_;
};

}  // namespace ardentis::app
