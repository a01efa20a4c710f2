// The main window's controls: names, nesting, places, captions, hints, tab order, the
// default button, and the window's side of the window layer (frames, sizes, mouse, moves,
// destruction).

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "QtTestApplication.h"
#include "app/FormControls.h"
#include "app/QtBinding.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"

namespace {

using ardentis::app::QtWindowSystemBinding;
using ardentis::app::TMainFormControls;

// One message with its raw parameters, as a window procedure received it. The tests unpack LParam
// themselves: width and height for WM_SIZE, x and y for WM_MOUSEMOVE.
struct ReceivedMessage {
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};

// The list is a function-local static because a window procedure is a plain function with no test
// object to write to. It lives as long as the process, so the fixture clears it for each test, and
// a test clears it again right before the event it wants to observe.
std::vector<ReceivedMessage>& RenderMessages() {
  static std::vector<ReceivedMessage> messages;
  return messages;
}

// Takes the place of the render window's own procedure once a test installs it with
// SetWindowLongA. That procedure is not called from here, so while this one is installed the
// messages get default handling.
LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RenderMessages().push_back({message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

// The controls with the two hooks a test watches.
class WatchedForm : public TMainFormControls {
 public:
  // The name given here comes back in the logo's hint, "Go to ardentis.example.org", which
  // HintsAreTooltips checks.
  WatchedForm() : TMainFormControls("ardentis.example.org") {}

  // Indices in the order the hook reported them. An empty list proves that filling or selecting
  // from code raised no choice.
  std::vector<int> Chosen;
  std::vector<UINT> MainMessages;
  int Closings = 0;

 protected:
  // Records before forwarding, so the list is in order of arrival, and hands the message and its
  // result on unchanged so the form behaves as it would unwatched.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    MainMessages.push_back(message);
    return TMainFormControls::WindowProc(message, wParam, lParam);
  }
  void AdapterChosen(int index) override { Chosen.push_back(index); }
  void Closing() override { ++Closings; }
};

// Gives each test a fresh form on the Qt window layer, with message boxes recorded instead of
// shown. Members are destroyed in reverse order, so the form goes first, while the window binding
// and the presenter it may still use are installed. Keep form_ the last member.
class FormControlsTest : public ::testing::Test {
 protected:
  FormControlsTest() : binding_(false), installed_(binding_), presenter_(boxes_) {
    // Qt needs its application object before the first widget exists. That is why the form is made
    // in the body, after this call, and not in the initializer list.
    ardentis::testing::QtApplication();
    RenderMessages().clear();
    form_ = std::make_unique<WatchedForm>();
  }

  // findChild searches descendants but not the object it is called on, so the form's own name is
  // compared first. The result is null when the name is unknown or the widget is not a T.
  template <typename T>
  T* Find(const char* name) const {
    if (form_->objectName() == name) {
      return qobject_cast<T*>(form_.get());
    }
    return form_->findChild<T*>(name);
  }

  QtWindowSystemBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding installed_;
  ardentis::platform::RecordingMessageBoxPresenter boxes_;
  ardentis::platform::ScopedMessageBoxPresenter presenter_;
  std::unique_ptr<WatchedForm> form_;
};

// One row of the expected layout. X and Y are relative to the parent widget, not to the window:
// RetestButton at 162, 10 is measured from the corner of TabSheet1.
struct ControlCase {
  const char* Name;
  const char* Parent;
  int X, Y, Width, Height;  // a width of 0: sized by its text
  // An empty string is not the same as nullptr here: Panel2's "" demands that the panel has no
  // caption text, while nullptr skips the check.
  const char* Caption;      // nullptr: no caption to check
};

// The layout of the window, parent by parent.
const ControlCase kControls[] = {
    {"Panel1", "MainForm", 0, 0, 322, 256, nullptr},
    {"QuorvaneImage", "Panel1", 1, 1, 60, 254, nullptr},
    {"Device", "Panel1", 68, 4, 248, 76, "Device"},
    {"ChangeDeviceCombo", "Device", 8, 16, 232, 21, nullptr},
    {"DriverNameLabel", "Device", 8, 40, 0, 0, "Device Name"},
    {"DriverVersionLabel", "Device", 8, 56, 0, 0, "Version"},
    {"VCachePageControl", "Panel1", 68, 86, 250, 164, nullptr},
    {"DriverGroupBox", "TabSheet1", 8, 4, 148, 68, "Driver reports"},
    {"Label2", "DriverGroupBox", 8, 16, 0, 0, "Present"},
    {"VCachePresentLabel", "DriverGroupBox", 76, 16, 0, 0, "Present"},
    {"Label1", "DriverGroupBox", 8, 32, 0, 0, "Size"},
    {"DriverVCacheSizeLabel", "DriverGroupBox", 76, 32, 0, 0, "Dr Size"},
    {"StripRestartTextLabel", "DriverGroupBox", 8, 48, 0, 0, "Strip Restart"},
    {"StripRestartLabel", "DriverGroupBox", 76, 48, 0, 0, "Dr Restart"},
    {"GroupBox1", "TabSheet1", 8, 76, 148, 53, "Program detected"},
    {"Label5", "GroupBox1", 8, 16, 0, 0, "Present"},
    {"DetectedVCacheLabel", "GroupBox1", 76, 16, 0, 0, "Detecting..."},
    {"Label3", "GroupBox1", 8, 32, 0, 0, "Size"},
    {"DetectedVCacheSizeLabel", "GroupBox1", 76, 32, 0, 0, "Detecting..."},
    {"RetestButton", "TabSheet1", 162, 10, 76, 25, "Retest"},
    {"SaveButton", "TabSheet1", 162, 42, 76, 25, "Save report"},
    {"RenderPanel", "MainForm", 0, 256, 322, 191, "RenderPanel"},
    {"Panel2", "RenderPanel", 1, 1, 320, 189, ""},
    {"PaintBox1", "Panel2", 1, 1, 318, 187, nullptr},
};

// Widget classes keep their caption under different accessors, so the first cast that succeeds
// picks the one to read. Another kind of widget gives an empty string, so a caption in the table
// for such a kind fails until a branch is added here.
QString CaptionOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return label->text();
  }
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    return box->title();
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    return button->text();
  }
  if (auto* panel = qobject_cast<ardentis::app::TPanel*>(widget)) {
    return panel->Caption();
  }
  return QString();
}

TEST_F(FormControlsTest, EveryControlHasItsNameParentPlaceAndCaption) {
  for (const ControlCase& control : kControls) {
    // The rows share the same check lines, so the trace is what tells which control a failure
    // belongs to.
    SCOPED_TRACE(control.Name);
    auto* widget = Find<QWidget>(control.Name);
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), control.Parent);
    EXPECT_EQ(widget->x(), control.X);
    EXPECT_EQ(widget->y(), control.Y);
    // A zero width skips the height as well. Those labels take their size from the text and the
    // font, which differ between machines.
    if (control.Width != 0) {
      EXPECT_EQ(widget->width(), control.Width);
      EXPECT_EQ(widget->height(), control.Height);
    }
    if (control.Caption != nullptr) {
      EXPECT_EQ(CaptionOf(widget).toStdString(), control.Caption);
    }
  }
}

TEST_F(FormControlsTest, WindowIsFixedSizeWithItsCaptionAndPages) {
  EXPECT_EQ(form_->windowTitle().toStdString(), "Ardentis");
  // Equal minimum and maximum sizes are what fix the window. The height is the two panels stacked:
  // 256 for Panel1 and 191 for RenderPanel make 447.
  EXPECT_EQ(form_->minimumSize(), QSize(322, 447));
  EXPECT_EQ(form_->maximumSize(), QSize(322, 447));
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  // The first page, shown at start, and beside it the counted analysis.
  ASSERT_EQ(form_->VCachePageControl->count(), 2);
  EXPECT_EQ(form_->VCachePageControl->currentIndex(), 0);
  EXPECT_EQ(form_->VCachePageControl->widget(0)->objectName().toStdString(), "TabSheet1");
  EXPECT_EQ(form_->VCachePageControl->tabText(0).toStdString(), "Vertex Cache Info");
  EXPECT_EQ(form_->VCachePageControl->widget(1)->objectName().toStdString(), "TabSheet2");
  EXPECT_EQ(form_->VCachePageControl->tabText(1).toStdString(), "Reuse analysis");
  EXPECT_FALSE(form_->ChangeDeviceCombo->isEditable());
  EXPECT_FALSE(form_->QuorvaneImage->pixmap().isNull());
  EXPECT_TRUE(form_->QuorvaneImage->hasScaledContents());
  EXPECT_EQ(form_->QuorvaneImage->cursor().shape(), Qt::PointingHandCursor);
}

// The group boxes keep their controls at the places of the layout, a line height below the
// box's top; the box draws its frame and caption so that neither runs under a control.
TEST_F(FormControlsTest, GroupBoxFramesRunClearOfTheirControls) {
  for (QGroupBox* box : {form_->Device, form_->DriverGroupBox, form_->GroupBox1}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // What the box itself paints, without its children, over a colour it never uses.
    const QRgb untouched = qRgb(255, 0, 255);
    QImage image(box->size(), QImage::Format_RGB32);
    image.fill(untouched);
    // The empty flags matter: by default render() also draws the window background and the
    // children. The background would cover the marker colour, and the zero counts below could not
    // be reached.
    box->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // Counts the pixels in an area that no longer have the marker colour. QRect's bottom() and
    // right() are the last row and column inside, hence the <= in the loops. Points outside the
    // image count as unpainted and are not read.
    auto paintedIn = [&](const QRect& area) {
      int painted = 0;
      for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
          painted += image.rect().contains(x, y) && image.pixel(x, y) != untouched;
        }
      }
      return painted;
    };
    // A frame down the left side and a caption in the top line.
    EXPECT_GT(paintedIn(QRect(0, box->height() / 2, 2, 8)), 0);
    // Neither probe touches a control's place: the controls in these boxes start at x 8 and y 16,
    // while the probes cover columns 0 to 1 and rows 0 to 13.
    EXPECT_GT(paintedIn(QRect(0, 0, box->width(), 14)), 0);
    // Direct children only, because their geometry is in the box's coordinates, like the image. A
    // widget nested deeper, such as a part of the combo box, reports its place relative to its own
    // parent.
    const QList<QWidget*> controls = box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Without this an empty box would pass, since the loop below would check nothing.
    ASSERT_FALSE(controls.isEmpty());
    for (const QWidget* control : controls) {
      EXPECT_EQ(paintedIn(control->geometry()), 0) << control->objectName().toStdString();
    }
  }
}

TEST_F(FormControlsTest, HintsAreTooltips) {
  EXPECT_EQ(form_->QuorvaneImage->toolTip().toStdString(), "Go to ardentis.example.org");
  EXPECT_EQ(form_->SaveButton->toolTip().toStdString(), "Append report file with current results");
}

TEST_F(FormControlsTest, FocusStartsOnSaveAndTabFollowsTheLayout) {
  form_->show();
  QApplication::setActiveWindow(form_.get());
  // Keyboard focus belongs to the active window. Without activation focusWidget() may be null, and
  // the key clicks below would have no target, so the test stops here instead.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  EXPECT_EQ(QApplication::focusWidget(), form_->SaveButton);
  // From the page control: Retest, Save report, then the adapter list of Device.
  form_->VCachePageControl->tabBar()->setFocus();
  std::vector<QWidget*> order;
  for (int i = 0; i < 4; ++i) {
    // The receiver is looked up again for each press, because the previous Tab moved the focus.
    // Four presses go once round the chain and end on the tab bar where they began.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order[0], form_->RetestButton);
  EXPECT_EQ(order[1], form_->SaveButton);
  EXPECT_EQ(order[2], form_->ChangeDeviceCombo);
  EXPECT_EQ(order[3], form_->VCachePageControl->tabBar());
}

TEST_F(FormControlsTest, EnterPressesSaveReportUnlessAnotherButtonHasTheFocus) {
  int saves = 0;
  int retests = 0;
  QObject::connect(form_->SaveButton, &QPushButton::clicked, [&] { ++saves; });
  QObject::connect(form_->RetestButton, &QPushButton::clicked, [&] { ++retests; });
  form_->show();
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));

  form_->ChangeDeviceCombo->setFocus();
  QTest::keyClick(form_->ChangeDeviceCombo, Qt::Key_Return);
  EXPECT_EQ(saves, 1);
  // Key_Return is the main keyboard's key and Key_Enter the keypad's. Qt reports them separately,
  // so both are tried.
  QTest::keyClick(form_->ChangeDeviceCombo, Qt::Key_Enter);
  EXPECT_EQ(saves, 2);
  form_->RetestButton->setFocus();
  QTest::keyClick(form_->RetestButton, Qt::Key_Return);
  EXPECT_EQ(retests, 1);
  // Still 2: the focused Retest button took the key itself, and the default button was not pressed
  // along with it.
  EXPECT_EQ(saves, 2);
}

TEST_F(FormControlsTest, LabelsAndAdapterListAreWrittenThroughTheView) {
  form_->SetLabelCaption(TMainLabel::DriverNameLabel, "Driver: libardentis_d3d8.so");
  form_->SetLabelCaption(TMainLabel::DetectedVCacheLabel, "Yes, FIFO");
  EXPECT_EQ(form_->DriverNameLabel->text().toStdString(), "Driver: libardentis_d3d8.so");
  EXPECT_EQ(form_->LabelCaption(TMainLabel::DetectedVCacheLabel), "Yes, FIFO");
  // Labels size themselves to their text.
  EXPECT_EQ(form_->DriverNameLabel->size(), form_->DriverNameLabel->sizeHint());
  // Text is plain, never markup.
  form_->SetLabelCaption(TMainLabel::VCachePresentLabel, "<b>x</b>");
  EXPECT_EQ(form_->VCachePresentLabel->textFormat(), Qt::PlainText);

  form_->AddAdapterItem("Adapter A");
  form_->AddAdapterItem("Adapter B");
  form_->SelectAdapterItem(1);
  EXPECT_EQ(form_->ChangeDeviceCombo->count(), 2);
  EXPECT_EQ(form_->ChangeDeviceCombo->currentIndex(), 1);
  form_->ClearAdapterList();
  EXPECT_EQ(form_->ChangeDeviceCombo->count(), 0);
  // Adding, selecting and clearing from code all change the list, yet none of them may look like a
  // choice by the user.
  EXPECT_TRUE(form_->Chosen.empty());
}

// A value longer than the room to its group box's edge stays inside the box, cut short with
// "..." and whole in its tooltip, instead of running under the frame; the caption read back is
// the whole text. At 100 % and at the larger fonts of 150 %. The driver's answers are read
// whole (below).
TEST_F(FormControlsTest, LongValuesStayInsideTheirBoxAndReadWholeInTheTooltip) {
  // Kept outside the loop so that every scale applies to the starting font and not to the one the
  // previous pass left behind.
  const QFont normal = form_->font();
  for (const double scale : {1.0, 1.5}) {
    QFont font = normal;
    font.setPointSizeF(normal.pointSizeF() * scale);
    form_->setFont(font);
    const struct {
      TMainLabel label;
      const char* text;
      bool shortened;
    } cases[] = {
        {TMainLabel::VCachePresentLabel, "No, use strips optimization", false},
        {TMainLabel::VCachePresentLabel, "Yes", false},
        {TMainLabel::DetectedVCacheLabel, "Yes [FIFO]", false},
        {TMainLabel::DriverNameLabel, "Driver: libardentis_d3d8.so", false},
        {TMainLabel::DriverNameLabel, "Driver: a driver whose name runs far past the box", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(scale));
      form_->SetLabelCaption(c.label, c.text);
      const QLabel* label = form_->ValueLabel(c.label);
      // right() is the last column inside the label, so this leaves at least two columns free at
      // the box's edge. In a box 148 wide the label may reach column 145, with 146 and 147 left
      // for the frame.
      EXPECT_LE(label->geometry().right(), label->parentWidget()->width() - 3);
      EXPECT_EQ(form_->LabelCaption(c.label), c.text);
      // Whole, or cut short with the whole text as its tooltip.
      const bool shortened = label->sizeHint().width() > label->width();
      EXPECT_EQ(label->toolTip().toStdString(), shortened ? c.text : "");
      // The expected cuts hold for the normal font. At the larger one it depends on the font which
      // texts fit, so there the test asks only that tooltip and width agree.
      if (scale == 1.0) {
        EXPECT_EQ(shortened, c.shortened);
      }
    }
  }
}

// The driver's "No, use strips optimization" does not fit beside its caption: the Driver
// reports box takes the page's width and the buttons move beside the Program detected box,
// on the page and clear of both boxes; a short answer puts everything back.
TEST_F(FormControlsTest, TheDriversLongAnswerIsShownWholeAndTheButtonsMakeRoom) {
  form_->show();
  // These places, taken while the label still has its short starting caption, are what the short
  // answer at the end must restore exactly.
  const QRect narrowBox = form_->DriverGroupBox->geometry();
  const QRect retest = form_->RetestButton->geometry();
  const QRect save = form_->SaveButton->geometry();
  form_->SetLabelCaption(TMainLabel::VCachePresentLabel, "No, use strips optimization");
  const QLabel* present = form_->VCachePresentLabel;
  EXPECT_EQ(present->width(), present->sizeHint().width()) << "whole";
  EXPECT_TRUE(present->toolTip().isEmpty());
  EXPECT_LE(present->geometry().right(), form_->DriverGroupBox->width() - 3);
  // The boxes and buttons are children of this page, so their geometries share its coordinates and
  // can be compared without mapping.
  const QRect page = form_->TabSheet1->rect();
  for (const QWidget* button : {form_->RetestButton, form_->SaveButton}) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_TRUE(page.contains(button->geometry())) << "on the page";
    EXPECT_FALSE(button->geometry().intersects(form_->DriverGroupBox->geometry()));
    EXPECT_FALSE(button->geometry().intersects(form_->GroupBox1->geometry()));
  }
  EXPECT_FALSE(form_->RetestButton->geometry().intersects(form_->SaveButton->geometry()));

  form_->SetLabelCaption(TMainLabel::VCachePresentLabel, "Yes");
  EXPECT_EQ(form_->DriverGroupBox->geometry(), narrowBox);
  EXPECT_EQ(form_->RetestButton->geometry(), retest);
  EXPECT_EQ(form_->SaveButton->geometry(), save);
}

TEST_F(FormControlsTest, TheReuseAnalysisPageShowsItsTextAndKeepsTheButtonSlotFree) {
  TMainView& view = *form_;
  view.ShowReuseAnalysis("Batch reuse: batches of <96> indices.");
  // The angle brackets are deliberate: read as markup, <96> could vanish from the display.
  EXPECT_EQ(form_->ReuseAnalysisLabel->text().toStdString(),
            "Batch reuse: batches of <96> indices.");
  EXPECT_EQ(form_->ReuseAnalysisLabel->textFormat(), Qt::PlainText);
  EXPECT_TRUE(form_->TabSheet2->isAncestorOf(form_->ReuseAnalysisLabel));
  // The slot lies inside the page, below the text.
  form_->show();
  // The page is made current before its size is read, because a page that has not been shown may
  // not have been laid out yet.
  form_->VCachePageControl->setCurrentIndex(1);
  const QRect page = form_->TabSheet2->rect();
  EXPECT_TRUE(page.contains(ardentis::app::kReuseButtonSlot))
      << page.width() << "x" << page.height();
  EXPECT_LE(form_->ReuseAnalysisScroll->geometry().bottom(), ardentis::app::kReuseButtonSlot.top());

  // A description longer than the page has room for is all there, to scroll through.
  std::string longText;
  // Twelve sentences of 68 characters make 816, enough to overflow the page. The assertion on
  // heightForWidth below confirms that they do with the font in use.
  for (int i = 0; i < 12; ++i) {
    longText += "In a shared index buffer: batches of 1023 indices, through a cache. ";
  }
  view.ShowReuseAnalysis(longText);
  // Lets pending layout requests run, so the heights read below belong to the new text.
  QApplication::processEvents();
  QLabel* const label = form_->ReuseAnalysisLabel;
  ASSERT_GT(label->heightForWidth(label->width()), form_->ReuseAnalysisScroll->height());
  // The label keeps its full wrapped height inside the shorter scroll area, so the end of the text
  // can be scrolled to.
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

TEST_F(FormControlsTest, CurvesButtonSitsInTheReuseButtonSlot) {
  ASSERT_NE(form_->CurvesButton, nullptr);
  EXPECT_EQ(form_->CurvesButton->parentWidget(), form_->TabSheet2);
  EXPECT_EQ(form_->CurvesButton->geometry(), ardentis::app::kReuseButtonSlot);
  EXPECT_EQ(form_->CurvesButton->text().toStdString(), "Curves...");
  EXPECT_EQ(form_->findChild<QPushButton*>("CurvesButton"), form_->CurvesButton);
}

TEST_F(FormControlsTest, OnlyTheUsersChoiceInTheAdapterListRaisesTheHandler) {
  for (const char* name : {"Adapter A", "Adapter B", "Adapter C"}) {
    form_->AddAdapterItem(name);
  }
  form_->SelectAdapterItem(0);
  form_->SelectAdapterItem(2);
  EXPECT_TRUE(form_->Chosen.empty());

  form_->show();
  form_->ChangeDeviceCombo->setFocus();
  // The selection stands at index 2, so one Up moves it to 1. The hook must report that new index,
  // once.
  QTest::keyClick(form_->ChangeDeviceCombo, Qt::Key_Up);
  ASSERT_EQ(form_->Chosen.size(), 1u);
  EXPECT_EQ(form_->Chosen[0], 1);
  EXPECT_EQ(form_->ChangeDeviceCombo->currentIndex(), 1);
}

TEST_F(FormControlsTest, MessageBoxesGoThroughTheWindowLayerWithTheMainWindowAsOwner) {
  EXPECT_EQ(form_->ShowMessageBox("text", "Ardentis", MB_ICONINFORMATION | MB_OK), IDOK);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].Owner, form_->Handle());
  EXPECT_EQ(boxes_.Boxes()[0].Text, "text");
  EXPECT_EQ(boxes_.Boxes()[0].Caption, "Ardentis");
  EXPECT_EQ(boxes_.Boxes()[0].Flags, MB_ICONINFORMATION | MB_OK);
}

TEST_F(FormControlsTest, RenderWindowHasThePanelsSizeAndShowsPresentedFrames) {
  HWND render = form_->RenderWindow();
  ASSERT_TRUE(IsWindow(render));
  RECT client{};
  GetClientRect(render, &client);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height. They match
  // Panel2: RenderPanel's 322 by 191 less one pixel on each side.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 189);

  std::vector<std::uint32_t> pixels(4 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The lowest byte counts up with the index, so a pixel's colour tells which element of the
    // buffer it was read from.
    pixels[i] = 0x00102030u + static_cast<std::uint32_t>(i);
  }
  // Each row holds 4 visible pixels and 2 of padding, so two rows fill the 12 elements. The pitch
  // is in bytes: 6 pixels of 4 bytes are 24.
  ardentis::platform::PresentedFrame frame{4, 2, 6 * 4, pixels.data()};  // pitch of 6 pixels
  ASSERT_TRUE(PresentToWindow(render, frame));
  const QImage& shown = form_->Panel2->LastFrame();
  ASSERT_EQ(shown.size(), QSize(4, 2));
  // The source pixels have a zero top byte, and the shown image must be opaque all the same.
  EXPECT_EQ(shown.pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(shown.pixel(3, 0), 0xFF102033u);
  // Element 6 of the buffer, 0x30 + 6 = 0x36. Rows taken as tightly packed would give element 4
  // and 0x34.
  EXPECT_EQ(shown.pixel(0, 1), 0xFF102036u);  // the second row starts a pitch later
}

TEST_F(FormControlsTest, PanelEventsReachTheRenderWindowAsMessages) {
  HWND render = form_->RenderWindow();
  SetWindowLongA(render, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProcedure));
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  // Showing the window causes messages of its own. They are handled here, before the list is
  // cleared, so they are not mistaken for the effect of the resize.
  QApplication::processEvents();

  RenderMessages().clear();
  form_->Panel2->resize(300, 150);
  RECT client{};
  GetClientRect(render, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 150);
  bool sized = false;
  for (const ReceivedMessage& m : RenderMessages()) {
    if (m.Message == WM_SIZE) {
      // Assigned, not accumulated, so the last WM_SIZE decides. The width is in the low word of
      // LParam and the height in the high word.
      sized = m.WParam == SIZE_RESTORED && m.LParam == MAKELPARAM(300, 150);
    }
  }
  EXPECT_TRUE(sized);

  RenderMessages().clear();
  QTest::mouseMove(form_->Panel2, QPoint(40, 30));
  QApplication::processEvents();
  bool moved = false;
  for (const ReceivedMessage& m : RenderMessages()) {
    if (m.Message == WM_MOUSEMOVE) {
      moved = GET_X_LPARAM(m.LParam) == 40 && GET_Y_LPARAM(m.LParam) == 30;
    }
  }
  EXPECT_TRUE(moved);

  RenderMessages().clear();
  // repaint() paints before it returns, unlike update(), so the list can be read without running
  // the event loop.
  form_->Panel2->repaint();
  bool painted = false;
  for (const ReceivedMessage& m : RenderMessages()) {
    painted = painted || m.Message == WM_PAINT;
  }
  EXPECT_TRUE(painted);
}

TEST_F(FormControlsTest, MovingTheWindowIsOneEnterAndOneExitOfASizeMove) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  // Showing the window may move it as well. Waiting longer than the quiet interval lets that end
  // before recording starts.
  QTest::qWait(ardentis::app::kMoveQuietMilliseconds + 100);  // placement settles
  form_->MainMessages.clear();

  form_->move(form_->x() + 10, form_->y());
  QApplication::processEvents();
  // The second move is what makes this a drag, since a single one is not treated as such
  // (ALoneMoveIsNoDrag). Events are processed after each, so the moves are not merged into one.
  form_->move(form_->x() + 10, form_->y() + 5);
  QApplication::processEvents();
  EXPECT_TRUE(form_->Moving());
  // The whole list is compared, so a second enter or an early exit would fail here. The exit comes
  // once the window has been quiet long enough.
  EXPECT_EQ(form_->MainMessages, std::vector<UINT>{WM_ENTERSIZEMOVE});

  QTRY_VERIFY_WITH_TIMEOUT(!form_->Moving(), 5000);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(form_->MainMessages, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
  // The windows know their new screen place.
  RECT bounds{};
  GetWindowRect(form_->RenderWindow(), &bounds);
  const QPoint origin = form_->Panel2->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(bounds.left, origin.x());
  EXPECT_EQ(bounds.top, origin.y());
}

// A window manager that tells of the drop only: one move, after the drag is over. The scene
// is not held for it.
TEST_F(FormControlsTest, ALoneMoveIsNoDrag) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  QTest::qWait(ardentis::app::kMoveQuietMilliseconds + 100);  // placement settles
  form_->MainMessages.clear();

  form_->move(form_->x() + 40, form_->y() + 30);
  QApplication::processEvents();
  EXPECT_FALSE(form_->Moving());
  // Waits past the quiet interval too, so that an enter or exit raised late by a timer would be in
  // the list.
  QTest::qWait(ardentis::app::kMoveQuietMilliseconds + 100);
  EXPECT_FALSE(form_->Moving());
  EXPECT_TRUE(form_->MainMessages.empty());
  // The windows know their new screen place all the same.
  RECT bounds{};
  GetWindowRect(form_->RenderWindow(), &bounds);
  EXPECT_EQ(bounds.left, form_->Panel2->mapToGlobal(QPoint(0, 0)).x());
}

TEST_F(FormControlsTest, PostedCloseOfTheMainWindowClosesIt) {
  form_->show();
  ASSERT_TRUE(PostMessageA(form_->Handle(), WM_CLOSE, 0, 0));
  // A posted message is handled later from the event loop, so the test polls for the result, for
  // at most five seconds.
  QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
  EXPECT_EQ(form_->Closings, 1);
}

TEST_F(FormControlsTest, DestroyingTheRenderWindowClosesTheProgramsWindow) {
  form_->show();
  // The render panel's own procedure destroys its window on WM_CLOSE, as a fatal error
  // report before the framework took the window over would.
  SendMessageA(form_->RenderWindow(), WM_CLOSE, 0, 0);
  // SendMessageA returns after the render window has handled the message, but the form may close
  // later from the event loop, so this polls as well.
  QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
  EXPECT_TRUE(form_->RenderWindowLost());
  EXPECT_EQ(form_->RenderWindow(), nullptr);
  EXPECT_EQ(form_->Closings, 1);
}

}  // namespace
