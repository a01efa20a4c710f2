// The main window's handlers over the real test application on the software adapter, with
// a modeled clock: start-up, the idle handler, Retest, Save report, the adapter list, the
// logo, painting while frames are held back, closing, and a fatal start-up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QChart>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <QXYSeries>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CurvesPixels.h"
#include "QtTestApplication.h"
#include "app/CurvesPicture.h"
#include "app/MainUnit.h"
#include "app/QtBinding.h"
#include "detect/Settings.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "results/Report.h"
#include "results/ReuseJson.h"
#include "reuse/ReuseModel.h"
#include "scene/TestApplication.h"
#include "states/ReuseCountingState.h"
#include "states/VCacheStates.h"
#include "support/FileText.h"
#include "support/GltfFixture.h"
#include "support/ReuseJsonSchema.h"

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

// The test program lies in no build folder's bin/, so it saves as an installed program does:
// into the user's data folder, which here is a folder of the test's own, made on the save.
TEST_F(CreatedFormTest, SaveReportAppendsABlockToTheReportFile) {
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("ardentis-form-data-" + std::to_string(::getpid()));
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> savedData =
      oldData != nullptr ? std::optional<std::string>(oldData) : std::nullopt;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::filesystem::path report = CurrentReportTarget().File;
  EXPECT_EQ(report, data / "ardentis" / "VCache_Report.txt");

  form_->SaveButton->click();
  const std::string block =
      std::filesystem::exists(report) ? ardentis::fakes::ReadFile(report) : "";
  EXPECT_EQ(block.substr(0, 53), std::string(51, '=') + "\r\n");
  EXPECT_NE(block.find("--> Detected vertex cache <--\r\n"), std::string::npos);
  std::filesystem::remove_all(data);
  if (savedData.has_value()) {
    setenv("XDG_DATA_HOME", savedData->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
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
  // The detection starts over, as Retest starts it.
  EXPECT_EQ(CurrentStateName(), "Intro");
  bool done = true;
  form_->ApplicationIdle(done);
  EXPECT_FALSE(done);
}

// A shorter detection for the tests that run one to its end: a brief intro, a lighter load
// target and windows of 10 frames.
class QuickDetectionFormTest : public CreatedFormTest {
 protected:
  QuickDetectionFormTest() {
    IntroTime = 0.1f;
    DesiredFPS = 900.0f;
    AdjustEveryNFrames = 10;
    TestEveryNFrames = 10;
  }
  ~QuickDetectionFormTest() override {
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
  }

  // Frames until the demo has drawn its first frame, which takes the report snapshot.
  void RunToDemo() {
    for (int frames = 0; CurrentStateName() != "Demo" && frames < 100000; ++frames) {
      RunFrames(1);
    }
    ASSERT_EQ(CurrentStateName(), "Demo");
    RunFrames(1);
  }
};

TEST_F(QuickDetectionFormTest, ChoosingAnotherAdapterInTheDemoMeasuresThatAdapterAnew) {
  RunToDemo();
  ASSERT_EQ(ReportSnapshot.DetectedCacheSize, 16);
  form_->ChangeDeviceCombo->setFocus();
  QTest::keyClick(form_->ChangeDeviceCombo, Qt::Key_Down);
  ASSERT_EQ(TestApp->CurrentAdapter, 1u);

  // Nothing measured on the first adapter is saved under the second one's name.
  EXPECT_EQ(CurrentStateName(), "Intro");
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, 0);
  EXPECT_EQ(TestApp->StatusText, "");
  RunToDemo();
  EXPECT_EQ(std::memcmp(&ReportSnapshot.AdapterIdentifier, &TestApp->Adapters[1].Identifier,
                        sizeof ReportSnapshot.AdapterIdentifier),
            0);
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, 16);
  EXPECT_EQ(form_->DetectedVCacheLabel->text().toStdString(), "Yes [FIFO]");
}

// "Measure mesh..." in the demo: the chosen file's meshes drawn on the device, the table in
// the Meshes window, tuned and saved where the profile has a model per layout, and a file that
// cannot be read named in a message box.
TEST_F(QuickDetectionFormTest, MeasureMeshDrawsTheFileInTheDemoAndSavesItsTunedOrder) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("ardentis_measure_mesh_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string mesh = (folder / "fan.obj").string();
  std::ofstream(mesh) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\no fan\nf 1 2 3\nf 1 3 4\n"
                         "f 1 4 5\n";
  std::string asked = mesh;
  form_->AskMeshPath = [&](QWidget*) { return QString::fromStdString(asked); };
  form_->FollowMeasureMeshButton();
  EXPECT_FALSE(form_->MeasureMeshButton->isEnabled());  // not while the detection runs
  RunToDemo();
  form_->FollowMeasureMeshButton();
  ASSERT_TRUE(form_->MeasureMeshButton->isEnabled());

  form_->MeasureMeshButton->click();
  ardentis::app::TMeshWindow* meshes = form_->Meshes();
  ASSERT_NE(meshes, nullptr);
  QTableWidget* table = meshes->Table();
  ASSERT_EQ(table->rowCount(), 2);  // own and shared
  const auto cell = [&](int row, const char* column) {
    for (int c = 0; c < table->columnCount(); ++c) {
      if (table->horizontalHeaderItem(c)->text() == column) {
        return table->item(row, c)->text().toStdString();
      }
    }
    return std::string("no column ") + column;
  };
  EXPECT_EQ(cell(0, "layout"), "own");
  EXPECT_EQ(cell(1, "layout"), "shared");
  EXPECT_EQ(cell(0, "triangles"), "3");
  EXPECT_EQ(cell(0, "shaded"), "5");  // a FIFO of 16 shades each of the 5 vertices once
  EXPECT_EQ(cell(1, "shaded"), "5");

  // A profile with a model per layout, as the classification gives it: predicted and tuned.
  ReuseSnapshot.counted.own.model = *ardentis::reuse::ParseReuseModel("fifo:16").model;
  ReuseSnapshot.counted.shared.model = *ardentis::reuse::ParseReuseModel("fifo:16").model;
  form_->MeasureMeshButton->click();
  ASSERT_EQ(form_->Meshes(), meshes);  // the same window, shown anew
  EXPECT_EQ(cell(0, "predicted"), "5");
  EXPECT_EQ(cell(1, "tuned"), "5");
  ASSERT_TRUE(meshes->SaveTunedButton()->isEnabled());
  const std::string tuned = (folder / "fan-tuned.obj").string();
  meshes->AskTunedPath = [&](QWidget*) { return QString::fromStdString(tuned); };
  meshes->SaveTunedButton()->click();
  EXPECT_TRUE(boxes_.Boxes().empty());
  // The same lines, the faces perhaps in another order.
  const auto sortedLines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::string written = ardentis::fakes::ReadFile(tuned);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(sortedLines(written), sortedLines(ardentis::fakes::ReadFile(mesh)));

  // A .gltf document whose indices are in a buffer file: the document byte for byte, and the
  // buffer file, its indices rewritten, beside it; as vcachesim writes them.
  std::filesystem::create_directories(folder / "in");
  std::filesystem::create_directories(folder / "out");
  const ardentis::fakes::GltfFixture gltf =
      ardentis::fakes::GltfFixture::Triangles(5, {0, 1, 2, 0, 2, 3, 0, 3, 4});
  std::ofstream(folder / "in" / "fan.gltf") << gltf.Gltf();
  std::ofstream(folder / "in" / "mesh.bin", std::ios::binary) << gltf.bin;
  asked = (folder / "in" / "fan.gltf").string();
  form_->MeasureMeshButton->click();
  ASSERT_EQ(cell(0, "tuned"), "5");
  EXPECT_EQ(meshes->SaveTunedTo((folder / "out" / "fan.gltf").string()), "");
  EXPECT_EQ(ardentis::fakes::ReadFile((folder / "out" / "fan.gltf").string()), gltf.Gltf());
  EXPECT_EQ(ardentis::fakes::ReadFile((folder / "out" / "mesh.bin").string()).size(),
            gltf.bin.size());
  // Beside its own input, the rewritten buffer would replace the input's: refused.
  EXPECT_NE(meshes->SaveTunedTo((folder / "in" / "fan-tuned.gltf").string())
                .find("would replace the input's own buffer file"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "in" / "fan-tuned.gltf"));

  asked = (folder / "missing.obj").string();
  form_->MeasureMeshButton->click();
  EXPECT_TRUE(AnyBoxContains("Cannot measure '" + asked + "': No such file or directory"));
  EXPECT_EQ(meshes->Table()->rowCount(), 2);  // what was shown stays
  ReuseSnapshot = ardentis::analysis::ReuseRecord{};
  std::filesystem::remove_all(folder);
}

// A restart, with the Curves window open: from the first frame of the new intro on, the
// Reuse page and the curves hold nothing of the run before. After an adapter change the
// detected values wait for the new adapter's too, also when the change interrupts the sweep
// (whose end writes the size it holds); a Retest keeps them until the load adjustment writes
// "Detecting...".
TEST_F(QuickDetectionFormTest, ARestartShowsNothingOfTheRunBefore) {
  // One frame a window and no load adjustment: a detection in a few frames.
  IntroTime = 0.01f;
  DesiredFPS = 1001.0f;
  TestEveryNFrames = 1;
  form_->CurvesButton->click();
  const ardentis::app::TCurvesWindow* curves = form_->Curves();
  ASSERT_NE(curves, nullptr);
  auto turnUntil = [this](const std::function<bool()>& reached) {
    for (int frames = 0; !reached() && frames < 100000; ++frames) {
      ardentis::testing::QtApplication().Idle().Turn();
    }
    ASSERT_TRUE(reached());
    ardentis::testing::QtApplication().Idle().Turn();
  };
  auto inDemo = [this] { return CurrentStateName() == "Demo"; };
  auto inSweep = [this] {
    return CurrentStateName() == "StartTesting" && TestApp->ReuseData.timed.rates.size() >= 3;
  };
  auto chooseAdapter = [this](Qt::Key key) {
    form_->ChangeDeviceCombo->setFocus();
    QTest::keyClick(form_->ChangeDeviceCombo, key);
  };
  struct TRestart {
    const char* Name;
    std::function<bool()> Reached;
    std::function<void()> Start;
    bool ChangesAdapter;
  };
  const TRestart restarts[] = {
      {"Retest in the demo", inDemo, [this] { form_->RetestButton->click(); }, false},
      {"adapter change in the demo", inDemo, [&] { chooseAdapter(Qt::Key_Down); }, true},
      {"adapter change in the sweep", inSweep, [&] { chooseAdapter(Qt::Key_Up); }, true},
  };
  for (const TRestart& restart : restarts) {
    SCOPED_TRACE(restart.Name);
    turnUntil(restart.Reached);
    ASSERT_FALSE(curves->Data().Record.timed.rates.empty());
    if (inDemo()) {
      ASSERT_EQ(form_->ReuseAnalysisLabel->text().toStdString(), ReuseAnalysisText(ReuseSnapshot));
      ASSERT_TRUE(curves->Data().CountingDone);
      ASSERT_EQ(form_->DetectedVCacheLabel->text().toStdString(), "Yes [FIFO]");
    }
    const int adapter = form_->ChangeDeviceCombo->currentIndex();

    restart.Start();
    ASSERT_EQ(CurrentStateName(), "Intro");
    ardentis::testing::QtApplication().Idle().Turn();
    ASSERT_EQ(CurrentStateName(), "Intro");
    EXPECT_EQ(form_->ChangeDeviceCombo->currentIndex() != adapter, restart.ChangesAdapter);
    EXPECT_EQ(TestApp->StatusText, "");
    EXPECT_EQ(form_->ReuseAnalysisLabel->text().toStdString(), kReuseNotCountedText);
    EXPECT_TRUE(ReuseSnapshot.timed.rates.empty());
    EXPECT_TRUE(ReuseSnapshot.counted.fan.empty());
    const ardentis::app::TCurvesData& shown = curves->Data();
    EXPECT_FALSE(shown.CountingDone);
    EXPECT_TRUE(shown.Record.timed.rates.empty());
    EXPECT_EQ(shown.Record.timed.size, 0u);
    EXPECT_TRUE(shown.Record.counted.fan.empty());
    EXPECT_TRUE(shown.Record.counted.staircase.empty());
    EXPECT_TRUE(shown.PredictedFan.empty());
    EXPECT_TRUE(shown.PredictedStaircase.empty());
    EXPECT_TRUE(curves->View()->Heading()->text().contains("no cache size yet; not counted yet"));
    const std::string detected = restart.ChangesAdapter ? kDetectingText : "Yes [FIFO]";
    const std::string detectedSize = restart.ChangesAdapter ? kDetectingText : "16";
    EXPECT_EQ(form_->DetectedVCacheLabel->text().toStdString(), detected);
    EXPECT_EQ(form_->DetectedVCacheSizeLabel->text().toStdString(), detectedSize);
  }
}

TEST_F(QuickDetectionFormTest, AMinimisedWindowDrawsNothingAndTheDetectionGoesOnWhenRestored) {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const auto& sweep = *static_cast<const TVCacheStartTestingState*>(
      TestApp->StateManager->FindState("StartTesting"));
  // In the middle of the window for 12 vertices.
  for (int frames = 0;
       frames < 100000 && !(CurrentStateName() == "StartTesting" && TestApp->FanVertexCount == 12 &&
                            sweep.Window.FrameCount == 3);
       ++frames) {
    RunFrames(1);
  }
  ASSERT_EQ(sweep.Window.FrameCount, 3);

  form_->showMinimized();
  QTRY_VERIFY_WITH_TIMEOUT(form_->isMinimized(), 5000);
  EXPECT_FALSE(TestApp->Active);
  const int shown = form_->Panel2->FramesShown();
  const float sceneTime = TestApp->SceneTime;
  for (int i = 0; i < 5; ++i) {
    bool done = true;
    form_->ApplicationIdle(done);
    // No frame, and the loop waits for the next event instead of turning at once.
    EXPECT_TRUE(done);
  }
  EXPECT_EQ(form_->Panel2->FramesShown(), shown);
  EXPECT_EQ(TestApp->SceneTime, sceneTime);
  ardentis::platform::AdvanceProcessClock(20'000'000'000ull);  // twenty seconds away

  form_->showNormal();
  QTRY_VERIFY_WITH_TIMEOUT(!form_->isMinimized(), 5000);
  EXPECT_TRUE(TestApp->Active);
  RunFrames(1);
  EXPECT_EQ(form_->Panel2->FramesShown(), shown + 1);
  // The window that the pause came into is measured anew, so the time away is no slow size.
  RunToDemo();
  EXPECT_EQ(TestApp->DetectedCacheSize, 16);
  EXPECT_EQ(form_->DetectedVCacheLabel->text().toStdString(), "Yes [FIFO]");
}

TEST_F(CreatedFormTest, TheMouseWheelOverTheAdapterListChangesNothing) {
  const IDirect3DDevice8* device = TestApp->Device.Get();
  QComboBox* list = form_->ChangeDeviceCombo;
  auto turnWheel = [list](int delta) {
    const QPointF inside(10, 10);
    QWheelEvent wheel(inside, list->mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
  };
  form_->show();
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  // Neither over the list without focus nor with the focus on it.
  for (bool focused : {false, true}) {
    if (focused) {
      list->setFocus();
    }
    for (int delta : {-120, -120, 120, -120}) {
      turnWheel(delta);
    }
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->hasFocus(), focused);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(TestApp->CurrentAdapter, 0u);
  EXPECT_EQ(TestApp->Device.Get(), device);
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

// The Curves window, opened and closed as a user would, fifty times: one window at a time,
// following the detection while open, and nothing of it left once closed (the leak checker
// looks at the rest when the test program ends).
TEST_F(CreatedFormTest, CurvesWindowOpensOnceAndLeavesNothingWhenClosed) {
  form_->VCachePageControl->setCurrentWidget(form_->TabSheet2);
  for (int i = 0; i < 50; ++i) {
    form_->CurvesButton->click();
    ardentis::app::TCurvesWindow* curves = form_->Curves();
    ASSERT_NE(curves, nullptr);
    EXPECT_TRUE(curves->isVisible());
    form_->CurvesButton->click();
    EXPECT_EQ(form_->Curves(), curves);
    EXPECT_EQ(ardentis::app::TCurvesWindow::Alive(), 1);
    // Turns of the installed idle handler: a frame each, then the curves follow.
    ardentis::testing::QtApplication().Idle().Turn();
    ardentis::testing::QtApplication().Idle().Turn();
    EXPECT_EQ(curves->Data().Adapter, form_->CurvesData().Adapter);
    EXPECT_FALSE(curves->Data().Adapter.empty());
    curves->CloseButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form_->Curves(), nullptr);
    EXPECT_EQ(ardentis::app::TCurvesWindow::Alive(), 0);
  }
  EXPECT_TRUE(form_->findChildren<ardentis::app::TCurvesWindow*>().isEmpty());
}

// A whole detection with the Curves window open, on the software adapter's FIFO cache of 16
// with the modeled clock and short windows: the timed curve grows as the sweep measures, one
// redraw per measured size and a few for the results, never one per frame; at the end the
// curves hold what the reuse record holds, and the predicted counts of the FIFO model match
// the counted ones. A Retest then starts the curves afresh.
TEST_F(CreatedFormTest, CurvesFollowTheDetectionOnceAMeasuredSize) {
  IntroTime = 0.2f;
  StartDistance = 100.0f;
  DesiredFPS = 1000.0f;
  AdjustEveryNFrames = 5;
  TestEveryNFrames = 5;
  form_->CurvesButton->click();
  ardentis::app::TCurvesWindow* curves = form_->Curves();
  ASSERT_NE(curves, nullptr);
  auto points = [](const QChart* chart, const char* name) {
    for (QAbstractSeries* series : chart->series()) {
      if (series->objectName() == name) {
        return qobject_cast<QXYSeries*>(series)->points();
      }
    }
    return QList<QPointF>();
  };
  auto measured = [&] { return points(curves->View()->RateChart(), "measured"); };

  const std::size_t redrawsBefore = curves->Redraws();
  int frames = 0;
  std::size_t grew = 0;
  qsizetype shownPoints = 0;
  while (CurrentStateName() != "Demo" && frames < 20000) {
    ardentis::testing::QtApplication().Idle().Turn();
    ++frames;
    if (measured().size() > shownPoints) {
      shownPoints = measured().size();
      ++grew;
    }
  }
  ASSERT_EQ(CurrentStateName(), "Demo");
  const ardentis::analysis::ReuseRecord& record = ReuseSnapshot;
  ASSERT_EQ(record.timed.size, 16u);
  const std::size_t sizes = record.timed.rates.size();
  const std::size_t redraws = curves->Redraws() - redrawsBefore;
  EXPECT_EQ(grew, sizes);  // live: a point more after each measured size
  EXPECT_GE(redraws, sizes);
  EXPECT_LE(redraws, sizes + 8);  // and a few for the results and the counts
  EXPECT_GT(frames, static_cast<int>(5 * sizes));

  const ardentis::app::TCurvesData& shown = curves->Data();
  EXPECT_TRUE(shown.CountingDone);
  EXPECT_EQ(shown.Record.timed.rates, record.timed.rates);
  EXPECT_EQ(shown.Record.counted.fan, record.counted.fan);
  EXPECT_EQ(shown.Record.counted.staircase, record.counted.staircase);
  ASSERT_EQ(record.counted.kind, ardentis::analysis::ReuseKind::Cache);
  EXPECT_EQ(shown.PredictedFan, record.counted.fan);
  // The plots hold what the JSON document of the same run holds (rates are 32-bit floats,
  // which the document writes as such).
  const std::string documentText = ReuseJsonText(ReportSnapshot, ReuseSnapshot);
  EXPECT_REUSE_JSON_VALID(documentText);
  const nlohmann::json document = nlohmann::json::parse(documentText);
  auto asFloats = [](QList<QPointF> list) {
    for (QPointF& point : list) {
      point.setY(static_cast<float>(point.y()));
    }
    return list;
  };
  auto jsonPoints = [&](const nlohmann::json& keyed) {
    QList<QPointF> list;
    for (const auto& [key, value] : keyed.items()) {
      list.append(QPointF(std::stod(key), value.get<double>()));
    }
    std::sort(list.begin(), list.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return asFloats(list);
  };
  ASSERT_EQ(measured().size(), static_cast<qsizetype>(sizes));
  EXPECT_EQ(asFloats(measured()), jsonPoints(document["timed"]["rates"]));
  EXPECT_EQ(points(curves->View()->CountChart(), "counted"),
            jsonPoints(document["counted"]["fan"]));
  EXPECT_EQ(points(curves->View()->StaircaseChart(), "counted"),
            jsonPoints(document["counted"]["staircase"]));
  EXPECT_FALSE(jsonPoints(document["counted"]["staircase"]).isEmpty());

  // The picture of the same curves: the chosen and the counted size marked at 16, and not at
  // a size beside it.
  const ardentis::app::TCurvesData data = form_->CurvesData();
  const QImage image = ardentis::app::RenderCurvesImage(data);
  const auto laidOut = ardentis::app::LayOutCurves(data);
  using ardentis::testing::ColumnShare;
  using ardentis::testing::Reddish;
  EXPECT_GT(ColumnShare(image, *laidOut, 0, 16, Reddish), 0.3);
  EXPECT_LT(ColumnShare(image, *laidOut, 0, 12, Reddish), 0.05);
  EXPECT_GT(ColumnShare(image, *laidOut, 1, 16, Reddish), 0.3);
  EXPECT_GT(ColumnShare(image, *laidOut, 0, 10, ardentis::testing::Bluish), 0.0);

  form_->RetestButton->click();
  ardentis::testing::QtApplication().Idle().Turn();
  EXPECT_FALSE(curves->Data().CountingDone);
  EXPECT_TRUE(measured().isEmpty());
  RestoreDefaultSettings();
}

// An adapter change starts the detection over: the curves name the new adapter and hold
// nothing of the one given up.
TEST_F(CreatedFormTest, CurvesFollowAnAdapterChangeFromAnEmptyStart) {
  form_->CurvesButton->click();
  ardentis::app::TCurvesWindow* curves = form_->Curves();
  ASSERT_NE(curves, nullptr);
  while (curves->Data().Record.timed.rates.empty()) {
    ardentis::testing::QtApplication().Idle().Turn();
  }

  form_->ChangeDeviceCombo->setFocus();
  QTest::keyClick(form_->ChangeDeviceCombo, Qt::Key_Down);
  ASSERT_EQ(TestApp->CurrentAdapter, 1u);
  ardentis::testing::QtApplication().Idle().Turn();
  EXPECT_TRUE(curves->Data().Record.timed.rates.empty());
  EXPECT_TRUE(curves->View()->Heading()->text().contains(
      QString::fromStdString(curves->Data().Adapter).toHtmlEscaped()));
}

// The Meshes window opens beside the main window where the screen has room, else under it
// as far as the screen allows: never at the screen's corner over the main window's controls.
TEST(MeshWindowPlaceTest, BesideTheMainWindowElseUnderIt) {
  const QSize meshes(900, 345);
  const struct {
    const char* name;
    QRect screen;
    QRect main;
    QPoint place;
  } cases[] = {
      {"beside, on a wide screen", QRect(0, 0, 1920, 1080), QRect(100, 100, 322, 467),
       QPoint(422, 100)},
      {"under, moved up to stay on the screen", QRect(0, 0, 1366, 768), QRect(522, 150, 322, 467),
       QPoint(232, 423)},
      {"under, with room below", QRect(0, 0, 1366, 1200), QRect(522, 150, 322, 467),
       QPoint(232, 617)},
      {"kept on the screen left", QRect(0, 0, 1100, 768), QRect(0, 0, 322, 467), QPoint(0, 423)},
      {"a screen smaller than the window", QRect(0, 0, 800, 300), QRect(300, 0, 322, 280),
       QPoint(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ardentis::app::MeshWindowPlace(c.main, meshes, c.screen), c.place);
  }
}

}  // namespace
