/*
 * Builds the fixed-size main window from Qt widgets and pairs it with two window objects of the
 * platform layer, one for the form and one for the render panel. The controls come first, because
 * the window objects take their sizes from them. Afterwards Qt's moves, drags and minimising are
 * passed on to those windows as positions and messages, while WM_CLOSE travels the other way and
 * becomes a Qt close. Either window object can be destroyed before the form, so the handles are
 * cleared by callbacks and tested with IsWindow before use. The flags closing_, moving_ and shown_
 * decide which events still count.
 */
#include "app/FormControls.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>

#include "app/Application.h"
#include "app/QtBinding.h"
#include "platform/win/MessageBox.h"

namespace ardentis::app {

namespace {

// The first page's places that the driver's answers can change (FitDriverReport).
constexpr int kDriverBoxWidth = 148;
constexpr int kBoxFrameWidth = 3;  // a group box's etched line at its right edge
constexpr int kRetestButtonTop = 10;
constexpr int kSaveButtonTop = 42;

// The length is passed explicitly because a string_view need not end in a zero byte. The bytes are
// read in the local 8-bit encoding, which LabelCaption uses for the way back.
QString FromText(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// CustomizeWindowHint switches off Qt's default decorations, so the frame has just the listed ones
// and no maximise button, in keeping with the fixed size.
TMainFormControls::TMainFormControls(const QString& site)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setObjectName("MainForm");
  setWindowTitle("Ardentis");
  setWindowIcon(QIcon(":/icons/ardentis-32.png"));
  // Must come before CreateWindows, which reads width() and height() for the client area of the
  // main window object.
  setFixedSize(kFormClientWidth, kFormClientHeight);
  // MS Sans Serif where it exists; else a face of about its width, so that the labels that
  // follow each other at fixed places do not run into each other.
  QFont font;
  font.setFamilies({"MS Sans Serif", "Liberation Sans", "Arial", "Helvetica"});
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);
  // The button-face colour as the window's background.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  // This order is required: CreateWindows measures Panel2 and hands it the render window, so the
  // controls must exist by then.
  BuildControls(site);
  CreateWindows();

  // Single shot, and restarted by moveEvent at every move, so EndMove runs once, 300 ms after the
  // last move of a series.
  moveQuiet_.setSingleShot(true);
  moveQuiet_.setInterval(kMoveQuietMilliseconds);
  connect(&moveQuiet_, &QTimer::timeout, this, [this] { Guarded([this] { EndMove(); }); });
}

// The derived part is already gone here, so a message that arrives while a window is being
// destroyed reaches this class's WindowProc. The user data still points at a live object, since
// members and child widgets go after this body.
TMainFormControls::~TMainFormControls() {
  QtWindowSystemBinding* binding = QtWindowSystemBinding::Installed();
  for (HWND window : {renderWindow_, handle_}) {
    // Detaching comes before destroying, so the binding's link to the widget is ended while both
    // sides still exist.
    if (binding != nullptr) {
      binding->Detach(window);
    }
    if (IsWindow(window)) {
      // Panel2 is the render window's frame sink; the link is cut before the window goes, and
      // Panel2 itself is deleted later with the other child widgets.
      SetFrameSink(window, nullptr);
      DestroyWindowObject(window);
    }
  }
}

// Creates a TLabel although it returns a QLabel pointer; FitDriverReport casts its three values
// back without a check and depends on this. The position is fixed, the size follows the caption.
QLabel* TMainFormControls::MakeLabel(QWidget* parent, const char* name, int x, int y,
                                     const char* caption) {
  auto* label = new TLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(name);
  label->move(x, y);
  label->FitText();
  return label;
}

// Positions are relative to the parent widget, and Qt's parent links own the controls, so the raw
// pointers need no delete and stay valid as long as the form keeps its children.
void TMainFormControls::BuildControls(const QString& site) {
  Panel1 = new TPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, 0, 322, 256);

  QuorvaneImage = new TImage(Panel1);
  QuorvaneImage->setObjectName("QuorvaneImage");
  QuorvaneImage->setGeometry(1, 1, 60, 254);
  QuorvaneImage->setPixmap(QPixmap(":/banner.png"));
  QuorvaneImage->setScaledContents(true);
  QuorvaneImage->setCursor(Qt::PointingHandCursor);
  QuorvaneImage->setToolTip("Go to " + site);

  Device = new TGroupBox("Device", Panel1);
  Device->setObjectName("Device");
  Device->setGeometry(68, 4, 248, 76);

  ChangeDeviceCombo = new TDropDownList(Device);
  ChangeDeviceCombo->setObjectName("ChangeDeviceCombo");
  ChangeDeviceCombo->setGeometry(8, 16, 232, 21);
  // Only the user's choice: the program's own selection raises no handler.
  connect(ChangeDeviceCombo, &QComboBox::activated, this,
          [this](int index) { Guarded([&] { AdapterChosen(index); }); });

  DriverNameLabel = MakeLabel(Device, "DriverNameLabel", 8, 40, "Device Name");
  DriverVersionLabel = MakeLabel(Device, "DriverVersionLabel", 8, 56, "Version");

  VCachePageControl = new QTabWidget(Panel1);
  VCachePageControl->setObjectName("VCachePageControl");
  VCachePageControl->setGeometry(68, 86, 250, 164);
  // Made without a parent: addTab hands the page to the tab widget, which owns it from then on.
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  VCachePageControl->addTab(TabSheet1, "Vertex Cache Info");

  DriverGroupBox = new TGroupBox("Driver reports", TabSheet1);
  DriverGroupBox->setObjectName("DriverGroupBox");
  DriverGroupBox->setGeometry(8, 4, kDriverBoxWidth, 68);
  Label2 = MakeLabel(DriverGroupBox, "Label2", 8, 16, "Present");
  VCachePresentLabel = MakeLabel(DriverGroupBox, "VCachePresentLabel", 76, 16, "Present");
  Label1 = MakeLabel(DriverGroupBox, "Label1", 8, 32, "Size");
  DriverVCacheSizeLabel = MakeLabel(DriverGroupBox, "DriverVCacheSizeLabel", 76, 32, "Dr Size");
  StripRestartTextLabel =
      MakeLabel(DriverGroupBox, "StripRestartTextLabel", 8, 48, "Strip Restart");
  StripRestartLabel = MakeLabel(DriverGroupBox, "StripRestartLabel", 76, 48, "Dr Restart");

  GroupBox1 = new TGroupBox("Program detected", TabSheet1);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 76, 148, 53);
  Label5 = MakeLabel(GroupBox1, "Label5", 8, 16, "Present");
  DetectedVCacheLabel = MakeLabel(GroupBox1, "DetectedVCacheLabel", 76, 16, "Detecting...");
  Label3 = MakeLabel(GroupBox1, "Label3", 8, 32, "Size");
  DetectedVCacheSizeLabel = MakeLabel(GroupBox1, "DetectedVCacheSizeLabel", 76, 32, "Detecting...");

  RetestButton = new QPushButton("Retest", TabSheet1);
  RetestButton->setObjectName("RetestButton");
  RetestButton->setGeometry(162, kRetestButtonTop, 76, 25);
  // A focused button takes Enter itself; anywhere else Enter presses the default button.
  RetestButton->setAutoDefault(true);

  SaveButton = new QPushButton("Save report", TabSheet1);
  SaveButton->setObjectName("SaveButton");
  SaveButton->setGeometry(162, kSaveButtonTop, 76, 25);
  SaveButton->setDefault(true);
  SaveButton->setToolTip("Append report file with current results");

  // The second page: the counted analysis in words. Its lower right corner, below the text,
  // is kept free for a button beside it (kReuseButtonSlot).
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  VCachePageControl->addTab(TabSheet2, "Reuse analysis");
  // A profile per layout with its validation takes more lines than the page has: the text
  // scrolls rather than being cut.
  ReuseAnalysisScroll = new QScrollArea(TabSheet2);
  ReuseAnalysisScroll->setObjectName("ReuseAnalysisScroll");
  // With the button slot at y = 108 the area is 98 high and ends at 6 + 98 = 104, four pixels
  // above the buttons.
  ReuseAnalysisScroll->setGeometry(8, 6, 238, kReuseButtonSlot.y() - 10);
  ReuseAnalysisScroll->setFrameShape(QFrame::NoFrame);
  ReuseAnalysisScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The label takes the width of the viewport, so word wrap sets its height and only vertical
  // scrolling is needed.
  ReuseAnalysisScroll->setWidgetResizable(true);
  ReuseAnalysisScroll->viewport()->setAutoFillBackground(false);
  ReuseAnalysisLabel = new QLabel(kReuseNotCountedText);
  ReuseAnalysisLabel->setObjectName("ReuseAnalysisLabel");
  ReuseAnalysisLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ReuseAnalysisLabel->setWordWrap(true);
  ReuseAnalysisLabel->setTextFormat(Qt::PlainText);
  ReuseAnalysisLabel->setAutoFillBackground(false);
  ReuseAnalysisScroll->setWidget(ReuseAnalysisLabel);
  CurvesButton = new QPushButton("Curves...", TabSheet2);
  CurvesButton->setObjectName("CurvesButton");
  CurvesButton->setGeometry(kReuseButtonSlot);
  CurvesButton->setToolTip("Plot the frame rates and the counts of the detection");
  MeasureMeshButton = new QPushButton("Measure mesh...", TabSheet2);
  MeasureMeshButton->setObjectName("MeasureMeshButton");
  // Left of the Curves button: x = 162 - 100 = 62 and 96 wide, so it ends at 158 and leaves a gap
  // of four pixels.
  MeasureMeshButton->setGeometry(kReuseButtonSlot.x() - 100, kReuseButtonSlot.y(), 96,
                                 kReuseButtonSlot.height());
  MeasureMeshButton->setToolTip(
      "Draw the meshes of a file on the adapter and count them beside the profile's prediction "
      "(once the detection has counted)");
  // Starts disabled; TMainForm::FollowMeasureMeshButton switches it with the state of the test
  // application.
  MeasureMeshButton->setEnabled(false);

  RenderPanel = new TPanel(this, "RenderPanel");
  RenderPanel->setObjectName("RenderPanel");
  RenderPanel->setGeometry(0, 256, 322, kFormClientHeight - 256);

  Panel2 = new TRenderSurface(RenderPanel);
  Panel2->setObjectName("Panel2");
  // One pixel inside the panel on every side: the panel is 322 by 191 (447 - 256), so the surface
  // and the render window made from it are 320 by 189.
  Panel2->setGeometry(1, 1, RenderPanel->width() - 2, RenderPanel->height() - 2);

  PaintBox1 = new TPaintBox(Panel2, *Panel2);
  PaintBox1->setObjectName("PaintBox1");
  PaintBox1->setGeometry(1, 1, Panel2->width() - 2, Panel2->height() - 2);

  // In Panel1 the page control comes before Device; Panel1 before RenderPanel, which holds
  // nothing that takes the focus.
  setTabOrder(VCachePageControl, RetestButton);
  setTabOrder(RetestButton, SaveButton);
  setTabOrder(SaveButton, ChangeDeviceCombo);
  SaveButton->setFocus();
}

// Creates both window objects at the sizes of their widgets, places them on the screen, and
// registers callbacks for the case that one is destroyed from the program's side.
void TMainFormControls::CreateWindows() {
  ardentis::platform::WindowDescription main;
  main.ClientWidth = width();
  main.ClientHeight = height();
  main.Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  main.Caption = "Ardentis";
  main.Procedure = &TMainFormControls::Procedure;
  handle_ = CreateWindowObject(main);
  // Can be set only once the window exists. Messages sent during creation find no form, and
  // Procedure gives them to DefWindowProcA.
  SetWindowLongA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  ardentis::platform::WindowDescription render;
  render.ClientWidth = Panel2->width();
  render.ClientHeight = Panel2->height();
  render.Style = WS_CHILD | WS_VISIBLE;
  renderWindow_ = CreateWindowObject(render);
  Panel2->SetWindow(renderWindow_);
  SetFrameSink(renderWindow_, Panel2);
  SyncWindowPositions();

  if (QtWindowSystemBinding* binding = QtWindowSystemBinding::Installed()) {
    // The callbacks hold a guarded pointer instead of a bare this, so one that runs after the form
    // is gone does nothing.
    QPointer<TMainFormControls> self(this);
    binding->Attach(handle_, this, [self] {
      if (self) {
        // Cleared before close(), so that whatever the close runs sees no main window. With
        // closing_ set, the destruction belongs to a close already under way and starts no second
        // one.
        self->handle_ = nullptr;
        if (!self->closing_) {
          self->close();
        }
      }
    });
    binding->Attach(renderWindow_, Panel2, [self] {
      if (self) {
        // Both the handle and the surface's copy are dropped before the virtual call, since an
        // override may look at them.
        self->renderWindow_ = nullptr;
        self->Panel2->SetWindow(nullptr);
        self->RenderWindowDestroyed();
      }
    });
  }
}

// Takes the screen position of each widget's top left corner, without the frame, and gives it to
// the matching window object. It runs at creation, on moves and on show, and skips a window that
// no longer exists.
void TMainFormControls::SyncWindowPositions() {
  if (IsWindow(handle_)) {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    SetWindowScreenPosition(handle_, origin.x(), origin.y());
  }
  if (IsWindow(renderWindow_)) {
    const QPoint origin = Panel2->mapToGlobal(QPoint(0, 0));
    SetWindowScreenPosition(renderWindow_, origin.x(), origin.y());
  }
}

// The static entry point for the window object: finds the form through the user data and calls the
// virtual WindowProc, so a derived class can handle messages first.
LRESULT TMainFormControls::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TMainFormControls*>(GetWindowLongA(window, GWLP_USERDATA));
  if (form == nullptr) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return form->WindowProc(message, wParam, lParam);
}

LRESULT TMainFormControls::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // Returning without DefWindowProcA matters: its default answer to WM_CLOSE is to destroy the
    // window, while here the close runs through closeEvent and the destructor destroys the window.
    close();
    return 0;
  }
  return DefWindowProcA(handle_, message, wParam, lParam);
}

void TMainFormControls::RenderWindowDestroyed() {
  // Set before close(), so that a Closing override can already ask RenderWindowLost().
  renderWindowLost_ = true;
  if (!closing_) {
    close();
  }
}

QLabel* TMainFormControls::ValueLabel(TMainLabel label) const {
  switch (label) {
    case TMainLabel::DriverNameLabel:
      return DriverNameLabel;
    case TMainLabel::DriverVersionLabel:
      return DriverVersionLabel;
    case TMainLabel::VCachePresentLabel:
      return VCachePresentLabel;
    case TMainLabel::DriverVCacheSizeLabel:
      return DriverVCacheSizeLabel;
    case TMainLabel::StripRestartLabel:
      return StripRestartLabel;
    case TMainLabel::DetectedVCacheLabel:
      return DetectedVCacheLabel;
    case TMainLabel::DetectedVCacheSizeLabel:
      return DetectedVCacheSizeLabel;
  }
  // Reached by a value outside the listed labels; both callers test for nullptr.
  return nullptr;
}

// Sets the text, fits the label to it and, for a label inside the driver box, lays out that box
// again, since a longer or shorter answer can change its width.
void TMainFormControls::SetLabelCaption(TMainLabel label, std::string_view caption) {
  if (QLabel* target = ValueLabel(label)) {
    target->setText(FromText(caption));
    if (auto* fitted = qobject_cast<TLabel*>(target)) {
      fitted->FitText();
    } else {
      target->adjustSize();
    }
    if (target->parentWidget() == DriverGroupBox) {
      FitDriverReport();
    }
  }
}

void TMainFormControls::FitDriverReport() {
  // The driver's answers are read whole: one longer than the room beside its caption (the
  // driver's "No, use strips optimization") gets the page's width for the box, and the
  // buttons move down beside the Program detected box, where there is room for them.
  TLabel* const values[] = {static_cast<TLabel*>(VCachePresentLabel),
                            static_cast<TLabel*>(DriverVCacheSizeLabel),
                            static_cast<TLabel*>(StripRestartLabel)};
  bool wide = false;
  for (const TLabel* value : values) {
    // The values start at x = 76 and the limit is 148 - 3 = 145, so a text 69 wide still fits and
    // one of 70 makes the box wide. One long value is enough.
    wide = wide || value->x() + value->sizeHint().width() > kDriverBoxWidth - kBoxFrameWidth;
  }
  const int buttonsRight = RetestButton->x() + RetestButton->width();
  // Wide, the box reaches the buttons' right edge: 162 + 76 - 8 = 230. The buttons then go to y =
  // 76 + 4 = 80 and 76 + 32 = 108, out of its way. Back to short answers, the constants restore
  // the first layout.
  DriverGroupBox->resize(wide ? buttonsRight - DriverGroupBox->x() : kDriverBoxWidth,
                         DriverGroupBox->height());
  RetestButton->move(RetestButton->x(), wide ? GroupBox1->y() + 4 : kRetestButtonTop);
  SaveButton->move(SaveButton->x(), wide ? GroupBox1->y() + 32 : kSaveButtonTop);
  for (TLabel* value : values) {
    // Fitted again only now, when the box has its final width.
    value->FitText();
  }
}

// Gives the text back in the local 8-bit encoding; characters that encoding lacks do not survive
// the way through.
std::string TMainFormControls::LabelCaption(TMainLabel label) const {
  const QLabel* target = ValueLabel(label);
  return target == nullptr ? std::string() : target->text().toLocal8Bit().toStdString();
}

void TMainFormControls::ClearAdapterList() {
  const QSignalBlocker blocker(ChangeDeviceCombo);
  ChangeDeviceCombo->clear();
}

void TMainFormControls::AddAdapterItem(std::string_view text) {
  // Adding the first item to an empty combo box also makes it the current one; the blocker keeps
  // that change from being signalled.
  const QSignalBlocker blocker(ChangeDeviceCombo);
  ChangeDeviceCombo->addItem(FromText(text));
}

void TMainFormControls::SelectAdapterItem(int index) {
  const QSignalBlocker blocker(ChangeDeviceCombo);
  // An index of -1 leaves nothing selected, a case ChangeDeviceComboChange allows for.
  ChangeDeviceCombo->setCurrentIndex(index);
}

void TMainFormControls::ShowReuseAnalysis(std::string_view text) {
  // Read as UTF-8, unlike the captions and adapter names, which are in the local encoding.
  ReuseAnalysisLabel->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int TMainFormControls::ShowMessageBox(std::string_view text, std::string_view caption, UINT flags) {
  // MessageBoxA needs zero-terminated strings, which a string_view does not promise, hence the
  // copies. Without a live main window the box is shown with no owner.
  const std::string textZ(text);
  const std::string captionZ(caption);
  return MessageBoxA(IsWindow(handle_) ? handle_ : nullptr, textZ.c_str(), captionZ.c_str(), flags);
}

// Reached from the timer and from direct callers. Stopping the timer prevents a second ending
// later, and a call with no drag under way sends nothing.
void TMainFormControls::EndMove() {
  moveQuiet_.stop();
  if (!moving_) {
    return;
  }
  // Cleared before the message, because SendMessageA runs the handler before it returns and
  // Moving() must already be false there.
  moving_ = false;
  if (IsWindow(handle_)) {
    SendMessageA(handle_, WM_EXITSIZEMOVE, 0, 0);
  }
}

// Sees the key only if the focused control did not take it. The form is no QDialog, so Qt does not
// press the default button by itself; this does it for both Enter keys while the button is
// enabled.
void TMainFormControls::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      SaveButton->isEnabled()) {
    SaveButton->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TMainFormControls::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    // Set before Closing(), so that a close caused by the closing work itself does not run that
    // work twice.
    closing_ = true;
    moveQuiet_.stop();
    Guarded([this] { Closing(); });
  }
  event->accept();
}

void TMainFormControls::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Done before the tests below, so the window objects also follow moves that count as no drag,
  // such as the first placement.
  SyncWindowPositions();
  // Qt tells of moves but not of the drag around them. A move that follows another within
  // the quiet period is a drag under way: it starts the window's move, and a quiet period
  // without further moves ends it. A lone move is one that is already over (a window manager
  // that tells of the drop only): nothing is held for it.
  if (!shown_ || closing_ || !IsWindow(handle_)) {
    return;
  }
  // For moves at 0, 100 and 200 ms, the first starts the timer, the second finds it running and
  // sends WM_ENTERSIZEMOVE, the third only restarts it, and WM_EXITSIZEMOVE follows at about 500
  // ms.
  if (moveQuiet_.isActive() && !moving_) {
    moving_ = true;
    SendMessageA(handle_, WM_ENTERSIZEMOVE, 0, 0);
  }
  moveQuiet_.start();
}

void TMainFormControls::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !IsWindow(renderWindow_)) {
    return;
  }
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  const bool wasMinimised = (change->oldState() & Qt::WindowMinimized) != 0;
  // Other state changes, such as activation, arrive here too; only a change of the minimised state
  // is passed on.
  if (isMinimized() == wasMinimised) {
    return;
  }
  // The panel's size goes along in both cases, width in the low word and height in the high one:
  // 320 by 189 gives 0x00BD0140.
  SendMessageA(renderWindow_, WM_SIZE, isMinimized() ? SIZE_MINIMIZED : SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(Panel2->width()), static_cast<WORD>(Panel2->height())));
}

void TMainFormControls::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  SyncWindowPositions();
  // A spontaneous show comes from the window system, for example on restoring, and must not start
  // the waiting period again.
  if (!event->spontaneous()) {
    // Placement by the window manager right after the window appears is no user's move.
    QTimer::singleShot(kMoveQuietMilliseconds, this, [this] { shown_ = true; });
  }
}

}  // namespace ardentis::app
