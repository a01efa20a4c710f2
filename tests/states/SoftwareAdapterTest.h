#pragma once

// The program's test application on the software adapter with the modeled clock, for tests
// that run its states: ARDENTIS_SOFTWARE_VCACHE chooses the device's vertex reuse before
// Start creates Direct3D, the device moves the clock by the modeled cost of its work, and the
// settings and the snapshots start at their defaults.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "detect/Settings.h"
#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "results/Report.h"
#include "scene/TestApplication.h"
#include "states/ReuseCountingState.h"
#include "support/FakeMainView.h"

namespace ardentis::fakes {

class SoftwareAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime reads both variables whenever Direct3D is created.
    setenv("ARDENTIS_ADAPTERS", "software", 1);
    // What ARDENTIS_CLOCK=modeled gives the program: a clock that the device moves by the
    // modeled cost of its work, starting at 0.
    platform::InstallClock(&clock_);
    ResetFrameTimerForTesting();
    CD3DApplication::ResetFrameStatisticsForTesting();
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    ReuseSnapshot = {};
  }
  // Also called by a test between two Starts.
  void TearDown() override {
    if (app_) {
      app_->TearDownEnvironment();
      app_.reset();
    }
    if (window_ != nullptr) {
      DestroyWindowObject(window_);
      window_ = nullptr;
    }
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    ReuseSnapshot = {};
    ResetFrameTimerForTesting();
    platform::InstallClock(nullptr);
    unsetenv("ARDENTIS_SOFTWARE_VCACHE");
  }

  // The program on a software adapter with the given cache, its first device created.
  void Start(const char* cache) {
    setenv("ARDENTIS_SOFTWARE_VCACHE", cache, 1);
    // A small render panel: the measurement depends on the vertices, not on the pixels.
    window_ = CreateWindowObject(160, 100);
    app_ = std::make_unique<CMyD3DApplication>(window_, view_);
    ASSERT_EQ(app_->Startup(nullptr), S_OK);
    ASSERT_NE(d3d8::GetDeviceControl(app_->Device.Get()), nullptr) << "not the software adapter";
  }

  platform::ModeledClock clock_{0};
  platform::HeadlessBinding binding_;
  platform::ScopedWindowSystemBinding bindingScope_{binding_};
  FakeMainView view_;
  HWND window_ = nullptr;
  std::unique_ptr<CMyD3DApplication> app_;
};

}  // namespace ardentis::fakes
