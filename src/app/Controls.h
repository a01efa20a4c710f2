#pragma once

// The small widgets the main window is built of where Qt has no ready match: a panel with a
// bevel and a caption, a label that stays within its parent, an image that can be clicked, the
// render panel's surface that shows the frames a device presents, and a paint box that only raises
// its paint event.

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/win/Window.h"

namespace ardentis::app {

// A panel: a raised one-pixel bevel and its caption drawn in the middle.
class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent, const QString& caption = QString());

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

// A group box drawn as the window's layout expects: an etched frame whose top line runs
// through the middle of the caption, so that the first row of controls, a line height below
// the box's top, sits clear of the frame and of the caption.
class TGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  TGroupBox(const QString& caption, QWidget* parent);

  // The frame's top line, in the box's coordinates.
  int FrameTop() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A drop-down list (no free text) that changes only by a deliberate choice: an item picked
// in the opened list, or a key pressed while the list has the focus. The mouse wheel over it
// goes to the window below, and neither takes the focus nor changes the item.
class TDropDownList : public QComboBox {
  Q_OBJECT
 public:
  explicit TDropDownList(QWidget* parent);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// A label as wide as its text, but never past its parent's inner edge: a text longer than
// that room ends in "..." and reads whole as the label's tooltip. text() is the whole text.
class TLabel : public QLabel {
  Q_OBJECT
 public:
  TLabel(const QString& text, QWidget* parent);

  // Sizes the label to its text within its parent; run after a new text.
  void FitText();
  // The label shows its text cut short.
  bool Shortened() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A picture that reports a click of the left button released over it.
class TImage : public QLabel {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The render panel (Panel2): a panel whose native window is the framework's render window.
// It shows the last frame presented into that window, and turns its own events into the
// window's messages (size, paint, mouse moves).
class TRenderSurface : public TPanel, public ardentis::platform::FrameSink {
  Q_OBJECT
 public:
  explicit TRenderSurface(QWidget* parent);

  // The window the frames arrive through; its size follows the panel's.
  void SetWindow(HWND window) { window_ = window; }
  HWND Window() const { return window_; }

  void ShowFrame(const ardentis::platform::PresentedFrame& frame) override;
  const QImage& LastFrame() const { return frame_; }
  int FramesShown() const { return framesShown_; }

  // A frame presented while the panel or a child paints is kept but asks for no new paint,
  // which would otherwise start the same present again.
  class PaintScope {
   public:
    explicit PaintScope(TRenderSurface& surface) : surface_(surface) { ++surface_.painting_; }
    ~PaintScope() { --surface_.painting_; }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

   private:
    TRenderSurface& surface_;
  };

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  HWND window_ = nullptr;
  QImage frame_;
  int framesShown_ = 0;
  int painting_ = 0;
};

// A paint box: draws nothing of its own; its paint event runs OnPaint. Mouse events pass
// through to the panel below, whose window gets them.
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  TPaintBox(QWidget* parent, TRenderSurface& surface);

  std::function<void()> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TRenderSurface& surface_;
};

}  // namespace ardentis::app
