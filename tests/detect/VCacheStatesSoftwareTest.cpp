// The whole detection, Calibrator to Demo, on the software adapter with the modeled clock: the
// device's post-transform cache is set by ARDENTIS_SOFTWARE_VCACHE (fifo:N or lru:N), the
// clock moves by the modeled cost of the device's real work, and the states must find that
// cache's size and replacement rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "detect/Report.h"
#include "detect/Settings.h"
#include "detect/VCacheStates.h"
#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "scene/TestApplication.h"
#include "support/FakeMainView.h"

namespace {

struct SoftwareCase {
  const char* Name;
  const char* Cache;  // ARDENTIS_SOFTWARE_VCACHE
  bool LRU;
  std::int32_t Size;
};

void PrintTo(const SoftwareCase& c, std::ostream* os) {
  *os << c.Cache;
}

class DetectionOnTheSoftwareAdapter : public testing::TestWithParam<SoftwareCase> {
 protected:
  void SetUp() override {
    // The runtime reads both variables whenever Direct3D is created.
    setenv("ARDENTIS_ADAPTERS", "software", 1);
    setenv("ARDENTIS_SOFTWARE_VCACHE", GetParam().Cache, 1);
    // What ARDENTIS_CLOCK=modeled gives the program: a clock that the device moves by the
    // modeled cost of its work, starting at 0.
    ardentis::platform::InstallClock(&clock_);
    ResetFrameTimerForTesting();
    CD3DApplication::ResetFrameStatisticsForTesting();
    RestoreDefaultSettings();
    // A short intro, a lighter load target and windows of 10 frames keep the run short; the
    // software device's frames are real work. At the cache's edge the rate still falls by a
    // factor of about 5, and the two replay streams differ by a factor of about 1.8.
    IntroTime = 0.1f;
    DesiredFPS = 900.0f;
    AdjustEveryNFrames = 10;
    TestEveryNFrames = 10;
    ReportSnapshot = TReportData{};
  }
  void TearDown() override {
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    ResetFrameTimerForTesting();
    ardentis::platform::InstallClock(nullptr);
    unsetenv("ARDENTIS_SOFTWARE_VCACHE");
  }

  ardentis::platform::ModeledClock clock_{0};
  ardentis::platform::HeadlessBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding bindingScope_{binding_};
  ardentis::fakes::FakeMainView view_;
};

TEST_P(DetectionOnTheSoftwareAdapter, FindsTheConfiguredCacheSizeAndStrategy) {
  const SoftwareCase& expected = GetParam();
  // A small render panel: the measurement depends on the vertices, not on the pixels.
  HWND window = CreateWindowObject(160, 100);
  auto app = std::make_unique<CMyD3DApplication>(window, view_);
  ASSERT_EQ(app->Startup(nullptr), S_OK);
  ASSERT_NE(ardentis::d3d8::GetDeviceControl(app->Device.Get()), nullptr)
      << "not the software adapter";
  // The driver's own report names the configured cache.
  EXPECT_EQ(view_.LabelCaption(TMainLabel::VCachePresentLabel), "Yes");
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DriverVCacheSizeLabel), std::to_string(expected.Size));

  int frames = 0;
  std::string current;
  while (current != "Demo" && frames < 100000) {
    ASSERT_EQ(app->ProcessFrame(), S_OK);
    ++frames;
    current = app->StateManager->CurrentState()->StateName;
  }
  ASSERT_EQ(current, "Demo") << "after " << frames << " frames";
  ASSERT_EQ(app->ProcessFrame(), S_OK);  // a frame of Demo takes the snapshot

  EXPECT_EQ(app->DetectedCacheSize, expected.Size);
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheSizeLabel), std::to_string(expected.Size));
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel),
            expected.LRU ? "Yes [LRU]" : "Yes [FIFO]");
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, expected.Size);
  EXPECT_EQ(ReportSnapshot.StrategyIsFIFO, !expected.LRU);
  // The probe runs at the rate of the replay stream of the device's own rule.
  const float probe = ReportSnapshot.HardwareFps;
  const float same = expected.LRU ? ReportSnapshot.SimLRUFps : ReportSnapshot.SimFIFOFps;
  const float other = expected.LRU ? ReportSnapshot.SimFIFOFps : ReportSnapshot.SimLRUFps;
  EXPECT_GT(probe, 0.0f);
  EXPECT_LT(std::fabs(probe - same), std::fabs(probe - other));

  app->TearDownEnvironment();
  app.reset();
  DestroyWindowObject(window);
}

INSTANTIATE_TEST_SUITE_P(Caches, DetectionOnTheSoftwareAdapter,
                         testing::Values(SoftwareCase{"Fifo16", "fifo:16", false, 16},
                                         SoftwareCase{"Lru24", "lru:24", true, 24}),
                         [](const testing::TestParamInfo<SoftwareCase>& testInfo) {
                           return testInfo.param.Name;
                         });

}  // namespace
