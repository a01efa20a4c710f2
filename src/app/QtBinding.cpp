/*
 * Connects the program's window handles with Qt widgets. A map from handle to widget lets each
 * notification from the window layer find the widget to change, and a handle without a living
 * widget is ignored. Posted messages are drained through the Qt event loop, with an atomic flag
 * that keeps at most one drain queued. Message boxes go through one of two presenters, chosen by
 * the batch setting given at construction.
 */
#include "app/QtBinding.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <vector>

namespace ardentis::app {

namespace {

// A count, not a flag, because the event loop inside exec() can open a second box before the first
// one is closed.
int modalBoxes = 0;

QMessageBox::Icon IconOf(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Ties a Qt button to the ID* value the caller of the message box expects back.
struct ButtonChoice {
  QMessageBox::StandardButton Button;
  int Answer;
};

// An unknown type falls back to a single OK button, as MB_OK does.
std::vector<ButtonChoice> ButtonsOf(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT},
              {QMessageBox::Retry, IDRETRY},
              {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

}  // namespace

int ModalBoxesOpen() {
  return modalBoxes;
}

QString ExactWindowTitle(const QString& caption) {
  return caption.isEmpty() ? QStringLiteral(" ") : caption;
}

int QtMessageBoxPresenter::Present(HWND owner, const char* text, const char* caption, UINT flags) {
  QWidget* parent = nullptr;
  if (QtWindowSystemBinding* binding = QtWindowSystemBinding::Installed()) {
    parent = binding->WidgetOf(owner);
  }
  // The handle may stand for a child such as the render panel; the dialog is made modal to the
  // top-level window around it. Without a widget the box has no parent.
  if (parent != nullptr) {
    parent = parent->window();
  }
  QMessageBox box(IconOf(flags), ExactWindowTitle(QString::fromLocal8Bit(caption)),
                  QString::fromLocal8Bit(text), QMessageBox::NoButton, parent);
  const std::vector<ButtonChoice> choices = ButtonsOf(flags);
  const int defaultAnswer = ardentis::platform::DefaultButtonOf(flags);
  for (const ButtonChoice& choice : choices) {
    QPushButton* button = box.addButton(choice.Button);
    // The default is compared by answer, not by position: if DefaultButtonOf gives IDNO for an
    // MB_YESNO box, the No button is marked.
    if (choice.Answer == defaultAnswer) {
      box.setDefaultButton(button);
    }
  }
  ++modalBoxes;
  box.exec();
  --modalBoxes;
  const auto* pressed = box.clickedButton();
  for (const ButtonChoice& choice : choices) {
    if (pressed != nullptr && pressed == box.button(choice.Button)) {
      return choice.Answer;
    }
  }
  // Reached when none of the offered buttons was pressed.
  return defaultAnswer;
}

QtWindowSystemBinding::QtWindowSystemBinding(bool batch) : batch_(batch) {}

QtWindowSystemBinding::~QtWindowSystemBinding() = default;

// The cast gives nullptr when another kind of binding is installed, so callers must check the
// result.
QtWindowSystemBinding* QtWindowSystemBinding::Installed() {
  return dynamic_cast<QtWindowSystemBinding*>(&ardentis::platform::CurrentWindowSystemBinding());
}

void QtWindowSystemBinding::Attach(HWND window, QWidget* widget, std::function<void()> destroyed) {
  // Attaching a window again replaces its widget and drops the earlier callback without running
  // it.
  windows_[window] = Attachment{widget, std::move(destroyed)};
}

void QtWindowSystemBinding::Detach(HWND window) {
  windows_.erase(window);
}

QWidget* QtWindowSystemBinding::WidgetOf(HWND window) const {
  const auto found = windows_.find(window);
  // The QPointer turns null when Qt deletes the widget, so an entry still in the map can also give
  // nullptr.
  return found == windows_.end() ? nullptr : found->second.Widget.data();
}

void QtWindowSystemBinding::WindowDestroyed(HWND window) {
  const auto found = windows_.find(window);
  if (found == windows_.end()) {
    return;
  }
  // The callback is moved out before the erase destroys its entry. With the entry gone, WidgetOf
  // no longer finds the window by the time the callback runs, and a second notification for it
  // does nothing.
  std::function<void()> destroyed = std::move(found->second.Destroyed);
  windows_.erase(found);
  if (destroyed) {
    // DestroyWindow is often called from deep inside the framework (a fatal report, the
    // close of the main window): the widget side follows once that has unwound.
    QTimer::singleShot(0, this, std::move(destroyed));
  }
}

void QtWindowSystemBinding::CaptionChanged(HWND window, const char* caption) {
  QWidget* widget = WidgetOf(window);
  if (widget != nullptr && widget->isWindow()) {
    widget->setWindowTitle(
        ExactWindowTitle(QString::fromLocal8Bit(caption == nullptr ? "" : caption)));
  }
}

void QtWindowSystemBinding::WindowPlaced(HWND window, const RECT& bounds, HWND insertAfter,
                                         UINT flags) {
  (void)insertAfter;
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) {
    return;
  }
  // A top-level widget takes only the position from bounds, and only when SWP_NOMOVE is clear; its
  // size is left alone.
  if (widget->isWindow()) {
    if ((flags & SWP_NOMOVE) == 0) {
      widget->move(bounds.left, bounds.top);
    }
  } else {
    // A child keeps the place its layout gives it (the render panel fills its parent), so
    // the window is put back where the widget is.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    SetWindowScreenPosition(window, origin.x(), origin.y());
    SetClientSize(window, widget->width(), widget->height());
  }
  // Only child widgets are shown here, while hiding below applies to both kinds.
  if ((flags & SWP_SHOWWINDOW) != 0 && !widget->isWindow()) {
    widget->show();
  }
  if ((flags & SWP_HIDEWINDOW) != 0) {
    widget->hide();
  }
}

void QtWindowSystemBinding::CursorChanged(HCURSOR cursor) {
  const bool hide = cursor == nullptr;
  // Qt stacks override cursors, so each one set needs exactly one restore. Skipping repeated
  // requests keeps them paired: two hides followed by one show leave no blank cursor behind.
  // Without an application object the state stays unchanged, so a later call can still apply it.
  if (hide == cursorHidden_ || qApp == nullptr) {
    return;
  }
  cursorHidden_ = hide;
  if (hide) {
    QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtWindowSystemBinding::MessagePosted(HWND window) {
  (void)window;
  // May come from any thread: one queued drain for any number of posts.
  if (!drainScheduled_.exchange(true)) {
    QMetaObject::invokeMethod(this, &QtWindowSystemBinding::DrainPostedMessages,
                              Qt::QueuedConnection);
  }
}

void QtWindowSystemBinding::DrainPostedMessages() {
  // Cleared before the dispatch, so a message posted while it runs queues a new drain. Cleared
  // afterwards, it could wipe out the request of a post that came too late for this dispatch.
  drainScheduled_ = false;
  ardentis::platform::DispatchPostedMessages();
  // What is left over waits for another queued drain instead of a loop here, which gives Qt's
  // other events a turn.
  if (ardentis::platform::HasPostedMessages()) {
    MessagePosted(nullptr);
  }
}

void QtWindowSystemBinding::QuitPosted(int exitCode) {
  QCoreApplication::exit(exitCode);
}

ardentis::platform::MessageBoxPresenter& QtWindowSystemBinding::MessageBoxes() {
  if (batch_) {
    return standardError_;
  }
  return dialogs_;
}

}  // namespace ardentis::app
