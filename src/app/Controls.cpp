/*
 * Gives stock Qt widgets their own painting and input rules, and bridges the render panel to a
 * native window. Frames arrive through ShowFrame, which copies them into an image that later
 * paints draw from; going the other way, the panel's paint, resize and mouse events are sent to
 * the window as messages. The render surface and the paint box share a paint counter, raised
 * through PaintScope, which keeps a frame presented during a paint from requesting another one.
 * The window handle is tested before each use, so the panel also works with none set.
 */
#include "app/Controls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cstring>

namespace ardentis::app {

TPanel::TPanel(QWidget* parent, const QString& caption) : QFrame(parent), caption_(caption) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setLineWidth(1);
}

void TPanel::SetCaption(const QString& caption) {
  if (caption != caption_) {
    caption_ = caption;
    update();
  }
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!caption_.isEmpty()) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
  }
}

namespace {

// What a parent's frame takes at its right edge (a group box's etched line).
constexpr int kParentFrameWidth = 3;

}  // namespace

TLabel::TLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
}

// Starts from the full text size, so a label cut earlier can grow again. In a parent 200 wide, a
// label at x 20 has 177 pixels of room: a 250-pixel text is cut to 177 and gets the tooltip. With
// no room at all the full width stays.
void TLabel::FitText() {
  adjustSize();
  const int room =
      parentWidget() != nullptr ? parentWidget()->width() - kParentFrameWidth - x() : width();
  if (width() > room && room > 0) {
    resize(room, height());
  }
  setToolTip(Shortened() ? text() : QString());
}

bool TLabel::Shortened() const {
  return sizeHint().width() > width();
}

void TLabel::paintEvent(QPaintEvent* event) {
  if (!Shortened()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect area = contentsRect();
  painter.drawText(area, static_cast<int>(alignment()),
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

int TGroupBox::FrameTop() const {
  return fontMetrics().height() / 2;
}

void TGroupBox::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  // The caption interrupts the top line, with a blank on either side.
  const QFontMetrics metrics = fontMetrics();
  const QRect caption = title().isEmpty()
                            ? QRect()
                            : QRect(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
  painter.setClipRegion(QRegion(rect()).subtracted(caption));
  // The etched line: a shadow line with a highlight line one pixel below and to the right.
  const QRect frame = rect().adjusted(0, FrameTop(), -2, -2);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame);
  painter.setPen(palette().color(QPalette::Light));
  // In a box 100 pixels wide the shadow's right edge falls on column 98 and this highlight's on
  // 99, the last one; hence the frame's inset of 2.
  painter.drawRect(frame.translated(1, 1));
  if (!caption.isEmpty()) {
    painter.setClipping(false);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, title());
  }
}

TDropDownList::TDropDownList(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // Tab and click give the focus, the wheel does not.
  setFocusPolicy(Qt::StrongFocus);
}

void TDropDownList::wheelEvent(QWheelEvent* event) {
  event->ignore();
}

TImage::TImage(QWidget* parent) : QLabel(parent) {}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Qt sends the release here even when the pointer was dragged off after the press, so the
  // position decides.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

TRenderSurface::TRenderSurface(QWidget* parent) : TPanel(parent) {
  setMouseTracking(true);
}

void TRenderSurface::ShowFrame(const ardentis::platform::PresentedFrame& frame) {
  // Each pixel takes 4 bytes: a frame 640 wide needs a pitch of at least 2560. A rejected frame
  // leaves the last picture and the count as they were.
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Pixels == nullptr ||
      frame.Pitch < frame.Width * 4) {
    return;
  }
  if (frame_.width() != frame.Width || frame_.height() != frame.Height) {
    frame_ = QImage(frame.Width, frame.Height, QImage::Format_RGB32);
  }
  const auto* source = reinterpret_cast<const unsigned char*>(frame.Pixels);
  for (int y = 0; y < frame.Height; ++y) {
    // Rows are stepped by the pitch, in bytes, because it may include padding after the pixels.
    const auto* in = reinterpret_cast<const std::uint32_t*>(source + std::size_t(y) * frame.Pitch);
    auto* out = reinterpret_cast<std::uint32_t*>(frame_.scanLine(y));
    // The X byte of X8R8G8B8 is undefined; Qt's RGB32 wants it opaque.
    for (int x = 0; x < frame.Width; ++x) {
      out[x] = in[x] | 0xFF000000u;
    }
  }
  ++framesShown_;
  if (painting_ == 0) {
    update();
  }
}

void TRenderSurface::paintEvent(QPaintEvent* event) {
  PaintScope scope(*this);
  // The message is handled before the call returns, so a frame presented in response is drawn by
  // this same paint.
  if (IsWindow(window_)) {
    SendMessageA(window_, WM_PAINT, 0, 0);
  }
  if (frame_.isNull()) {
    TPanel::paintEvent(event);
    return;
  }
  // The device presents into the whole client area of the window, bevel included.
  QPainter painter(this);
  painter.drawImage(rect(), frame_);
}

void TRenderSurface::resizeEvent(QResizeEvent* event) {
  TPanel::resizeEvent(event);
  if (!IsWindow(window_)) {
    return;
  }
  RECT client{};
  GetClientRect(window_, &client);
  const int width = event->size().width();
  const int height = event->size().height();
  if (client.right - client.left != width || client.bottom - client.top != height) {
    // The window is resized before WM_SIZE goes out, so its handler finds the new client area.
    SetClientSize(window_, width, height);
    SendMessageA(window_, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
  }
}

void TRenderSurface::mouseMoveEvent(QMouseEvent* event) {
  TPanel::mouseMoveEvent(event);
  const QPoint global = event->globalPosition().toPoint();
  ardentis::platform::SetCursorScreenPosition(global.x(), global.y());
  if (!IsWindow(window_)) {
    return;
  }
  WPARAM keys = 0;
  if (event->buttons() & Qt::LeftButton) {
    keys |= 0x0001;  // MK_LBUTTON
  }
  if (event->buttons() & Qt::RightButton) {
    keys |= 0x0002;  // MK_RBUTTON
  }
  if (event->buttons() & Qt::MiddleButton) {
    keys |= 0x0010;  // MK_MBUTTON
  }
  const QPoint local = event->position().toPoint();
  // Coordinates go negative when a drag leaves the panel: -5 is packed as 0xFFFB and reads back as
  // -5 only as a signed 16-bit value.
  SendMessageA(window_, WM_MOUSEMOVE, keys,
               MAKELPARAM(static_cast<WORD>(local.x()), static_cast<WORD>(local.y())));
}

TPaintBox::TPaintBox(QWidget* parent, TRenderSurface& surface)
    : QWidget(parent), surface_(surface) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  (void)event;
  TRenderSurface::PaintScope scope(surface_);
  // Calling an empty std::function would throw.
  if (OnPaint) {
    OnPaint();
  }
}

}  // namespace ardentis::app
