// The main window's handlers over the real test application on the software adapter, with
// a modeled clock: start-up, the idle handler, Retest, Save report, the adapter list, the
// logo, painting while frames are held back, closing, and a fatal start-up.

#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "QtTestApplication.h"
#include "app/MainUnit.h"
#include "app/QtBinding.h"
#include "detect/Report.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "scene/TestApplication.h"
#include "support/FileText.h"

namespace {

using ardentis::app::QtWindowSystemBinding;
using ardentis::app::TMainForm;

constexpr const char* kSite = "https://ardentis.example.org/";

class MainFormTest : public ::testing::Test {
 protected:
  explicit MainFormTest(const char* adapters = "software,software")
      : binding_(false), installed_(binding_), presenter_(boxes_), opener_(urls_) {
    ardentis::testing::QtApplication();
    ardentis::platform::InstallClock(&clock_);
    setenv("ARDENTIS_ADAPTERS", adapters, 1);
    setenv("ARDENTIS_SOFTWARE_VCACHE", "fifo:16", 1);
    ardentis::platform::ClearQuitRequest();
    form_ = std::make_unique<TMainForm>(kSite);
  }
  ~MainFormTest() override {
    form_.reset();
    ardentis::platform::DiscardPostedMessages();
    ardentis::platform::ClearQuitRequest();
    ardentis::platform::InstallClock(nullptr);
  }

  // Idle turns as the loop would run them, one frame each.
  void RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
      bool done = true;
      form_->ApplicationIdle(done);
    }
  }

  std::string CurrentStateName() const {
    const TD3DStateInstance* current = TestApp->StateManager->CurrentState();
    return current == nullptr ? std::string() : current->StateName;
  }

  bool AnyBoxContains(const std::string& text) const {
    for (const auto& box : boxes_.Boxes()) {
      if (box.Text.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // The software device moves this clock by the modeled cost of its work.
  ardentis::platform::ModeledClock clock_;
  QtWindowSystemBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding installed_;
  ardentis::platform::RecordingMessageBoxPresenter boxes_;
  ardentis::platform::ScopedMessageBoxPresenter presenter_;
  ardentis::platform::RecordingUrlOpener urls_;
  ardentis::platform::ScopedUrlOpener opener_;
  std::unique_ptr<TMainForm> form_;
};

// The window after its creation handler ran.
class CreatedFormTest : public MainFormTest {
 protected:
  CreatedFormTest() { form_->FormCreate(); }
};

TEST_F(CreatedFormTest, FirstDeviceListsTheAdaptersAndFillsTheDriverLabels) {
  ASSERT_NE(TestApp, nullptr);
  ASSERT_TRUE(TestApp->Device);
  EXPECT_EQ(MainForm, form_.get());
  EXPECT_EQ(TestApp->Window, form_->RenderWindow());
  EXPECT_EQ(form_->ChangeDeviceCombo->count(), 2);
  EXPECT_EQ(form_->ChangeDeviceCombo->currentIndex(), 0);
  EXPECT_EQ(form_->DriverNameLabel->text().left(8).toStdString(), "Driver: ");
  EXPECT_EQ(form_->DriverVersionLabel->text().left(16).toStdString(), "Driver version: ");
  EXPECT_EQ(form_->VCachePresentLabel->text().toStdString(), "Yes");
  EXPECT_EQ(form_->DriverVCacheSizeLabel->text().toStdString(), "16");
  EXPECT_EQ(form_->StripRestartLabel->text().toStdString(), "8");
  // The program's own selection of the first adapter was no user's choice.
  EXPECT_FALSE(AnyBoxContains("You have changed target video-adapter."));
  // The back buffer has the render panel's size.
  EXPECT_EQ(TestApp->BackBufferDesc.Width, 320u);
  EXPECT_EQ(TestApp->BackBufferDesc.Height, 189u);
}

TEST_F(CreatedFormTest, IdleHandlerRunsFramesIntoThePanelAndAsksForMore) {
  const int shown = form_->Panel2->FramesShown();
  bool done = true;
  form_->ApplicationIdle(done);
  EXPECT_FALSE(done);
  RunFrames(3);
  EXPECT_GT(form_->Panel2->FramesShown(), shown);
  EXPECT_EQ(form_->Panel2->LastFrame().size(), QSize(320, 189));
  // The first frame leaves the Calibrator for the intro.
  EXPECT_EQ(CurrentStateName(), "Intro");
}

TEST_F(CreatedFormTest, IdleHandlerAsksForMoreAlsoWhileNoFrameCanBeDrawn) {
  TestApp->Ready = 0;
  const int shown = form_->Panel2->FramesShown();
  bool done = true;
  form_->ApplicationIdle(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(form_->Panel2->FramesShown(), shown);
}

TEST_F(CreatedFormTest, RetestClearsTheStatusLineAndRestartsTheIntro) {
  RunFrames(5);
  ASSERT_EQ(CurrentStateName(), "Intro");
  const TD3DStateInstance* intro = TestApp->StateManager->CurrentState();
  const DWORD firstEntry = intro->EntryTime;
  RunFrames(5);
  form_->SetLabelCaption(TMainLabel::DetectedVCacheLabel, "Yes");
  TestApp->StatusText = "Testing for 12 element cache";

  form_->RetestButton->click();
  EXPECT_EQ(TestApp->StatusText, "");
  EXPECT_EQ(TestApp->StateManager->CurrentState(), intro);
  EXPECT_GT(static_cast<DWORD>(intro->EntryTime - firstEntry), 0u);
  // The detected values keep their text until the load adjustment begins.
  EXPECT_EQ(form_->DetectedVCacheLabel->text().toStdString(), "Yes");
}

TEST_F(CreatedFormTest, SaveReportAppendsABlockToTheReportFile) {
  const std::filesystem::path report = DefaultReportTarget().Directory / kReportFileName;
  const bool existed = std::filesystem::exists(report);
  const std::string before = existed ? ardentis::fakes::ReadFile(report) : std::string();

  form_->SaveButton->click();
  const std::string after = ardentis::fakes::ReadFile(report);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  const std::string block = after.substr(before.size());
  EXPECT_EQ(block.substr(0, 53), std::string(51, '=') + "\r\n");
  EXPECT_NE(block.find("--> Detected vertex cache <--\r\n"), std::string::npos);
  if (!existed) {
    std::filesystem::remove(report);
  }
}

TEST_F(CreatedFormTest, ChoosingTheCurrentAdapterAgainDoesNothing) {
  const IDirect3DDevice8* device = TestApp->Device.Get();
  emit form_->ChangeDeviceCombo->activated(0);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(TestApp->Device.Get(), device);
  EXPECT_EQ(TestApp->CurrentAdapter, 0u);
}

TEST_F(CreatedFormTest, ChoosingAnotherAdapterRecreatesTheDeviceOnIt) {
  RunFrames(3);
  // Keep the old device alive so the new one cannot take its address.
  ardentis::d3d8::ComPtr<IDirect3DDevice8> old = TestApp->Device;
  const TD3DStateInstance* state = TestApp->StateManager->CurrentState();
  const std::string adapterName = form_->ChangeDeviceCombo->itemText(1).toStdString();

  form_->ChangeDeviceCombo->setFocus();
  QTest::keyClick(form_->ChangeDeviceCombo, Qt::Key_Down);

  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].Text,
            "You have changed target video-adapter.\nFor correct testing you should move "
            "application window \nto monitor attached to \"" +
                adapterName + "\" device.");
  EXPECT_EQ(boxes_.Boxes()[0].Caption, "Ardentis");
  EXPECT_EQ(boxes_.Boxes()[0].Flags, MB_ICONINFORMATION | MB_OK);
  EXPECT_EQ(TestApp->CurrentAdapter, 1u);
  ASSERT_TRUE(TestApp->Device);
  EXPECT_NE(TestApp->Device.Get(), old.Get());
  EXPECT_EQ(form_->ChangeDeviceCombo->count(), 2);
  EXPECT_EQ(form_->ChangeDeviceCombo->currentIndex(), 1);
  // The detection goes on in the state it was in.
  EXPECT_EQ(TestApp->StateManager->CurrentState(), state);
  bool done = true;
  form_->ApplicationIdle(done);
  EXPECT_FALSE(done);
}

TEST_F(CreatedFormTest, SelectingFromTheProgramIsNoUsersChoice) {
  const IDirect3DDevice8* device = TestApp->Device.Get();
  form_->SelectAdapterItem(1);
  EXPECT_EQ(form_->ChangeDeviceCombo->currentIndex(), 1);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(TestApp->CurrentAdapter, 0u);
  EXPECT_EQ(TestApp->Device.Get(), device);
}

TEST_F(CreatedFormTest, LogoClickOpensTheMakersSite) {
  EXPECT_EQ(form_->QuorvaneImage->toolTip().toStdString(), "Go to ardentis.example.org");
  QTest::mouseClick(form_->QuorvaneImage, Qt::LeftButton);
  EXPECT_EQ(urls_.Urls(), std::vector<std::string>{kSite});
}

TEST_F(CreatedFormTest, PaintWhileFramesAreHeldBackPresentsTheLastFrameAgain) {
  RunFrames(2);
  TestApp->Ready = 0;
  const int shown = form_->Panel2->FramesShown();
  form_->PaintBox1Paint();
  EXPECT_EQ(form_->Panel2->FramesShown(), shown + 1);
  TestApp->Ready = -1;
  form_->PaintBox1Paint();
  EXPECT_EQ(form_->Panel2->FramesShown(), shown + 1);
}

TEST_F(CreatedFormTest, MovingTheWindowHoldsTheSceneClock) {
  RunFrames(3);
  const float before = TestApp->SceneTime;
  form_->WMEnterSizeMove();
  ardentis::platform::AdvanceProcessClock(5'000'000'000ull);  // five seconds of dragging
  form_->WMExitSizeMove();
  RunFrames(1);
  EXPECT_LT(TestApp->SceneTime - before, 1.0f);
}

TEST_F(CreatedFormTest, ClosingTearsDownTheDeviceAndEndsTheLoop) {
  form_->show();
  form_->close();
  EXPECT_FALSE(TestApp->Device);
  EXPECT_TRUE(ardentis::platform::QuitRequested());
  // Without a device the idle handler lets the loop wait.
  bool done = true;
  form_->ApplicationIdle(done);
  EXPECT_TRUE(done);
}

TEST_F(CreatedFormTest, PanelShowsTheBackBufferTheDevicePresented) {
  RunFrames(3);
  std::vector<std::uint32_t> pixels;
  UINT width = 0;
  UINT height = 0;
  ASSERT_TRUE(ardentis::d3d8::ReadBackBuffer(TestApp->Device.Get(), pixels, &width, &height));
  const QImage& shown = form_->Panel2->LastFrame();
  ASSERT_EQ(shown.size(), QSize(static_cast<int>(width), static_cast<int>(height)));
  int differing = 0;
  for (UINT y = 0; y < height; y += 7) {
    for (UINT x = 0; x < width; x += 7) {
      const QRgb expected = pixels[y * width + x] | 0xFF000000u;
      differing += shown.pixel(static_cast<int>(x), static_cast<int>(y)) != expected;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(CreatedFormTest, LostDeviceSkipsFramesAndTheLoopGoesOn) {
  RunFrames(1);
  ASSERT_TRUE(ardentis::d3d8::InjectFault(TestApp->Device.Get(),
                                          ardentis::d3d8::FaultPoint::TestCooperativeLevel,
                                          D3DERR_DEVICELOST, 3));
  const int shown = form_->Panel2->FramesShown();
  for (int i = 0; i < 3; ++i) {
    bool done = true;
    form_->ApplicationIdle(done);
    EXPECT_FALSE(done);
  }
  EXPECT_EQ(form_->Panel2->FramesShown(), shown);
  EXPECT_FALSE(ardentis::platform::HasPostedMessages());
  RunFrames(1);
  EXPECT_EQ(form_->Panel2->FramesShown(), shown + 1);
}

TEST_F(CreatedFormTest, FailingFrameClosesTheProgramThroughFormClose) {
  form_->show();
  RunFrames(1);
  ASSERT_TRUE(ardentis::d3d8::InjectFault(
      TestApp->Device.Get(), ardentis::d3d8::FaultPoint::TestCooperativeLevel, E_FAIL, 1));
  bool done = true;
  form_->ApplicationIdle(done);
  ASSERT_TRUE(ardentis::platform::HasPostedMessages());
  EXPECT_TRUE(form_->isVisible());
  // The posted WM_CLOSE reaches the main window from the event loop.
  QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
  EXPECT_FALSE(TestApp->Device);
  EXPECT_TRUE(ardentis::platform::QuitRequested());
  EXPECT_TRUE(boxes_.Boxes().empty());  // closed without a message of its own
}

class FatalStartupTest : public MainFormTest {
 protected:
  FatalStartupTest() : MainFormTest("none") {}
};

TEST_F(FatalStartupTest, NoAdapterShowsTheFatalMessageAndClosesTheWindow) {
  form_->show();
  form_->FormCreate();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].Text,
            "Could not find any compatible Direct3D\ndevices.\n\nThis sample will now exit.");
  EXPECT_EQ(boxes_.Boxes()[0].Caption, "");
  EXPECT_EQ(boxes_.Boxes()[0].Flags & MB_ICONMASK, MB_ICONERROR);
  EXPECT_FALSE(TestApp->Device);
  // The render panel's window is gone: the window does not stay without a device.
  EXPECT_FALSE(IsWindow(form_->RenderWindow()));
  QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
  EXPECT_TRUE(form_->RenderWindowLost());
  bool done = true;
  form_->ApplicationIdle(done);
  EXPECT_TRUE(done);
}

}  // namespace
