// The per-frame step, the device reset and the clean-up, on a scripted device and the fake
// clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/FrameworkTestSupport.h"

namespace {

using ardentis::fakes::FrameworkFixture;
using ardentis::fakes::ScriptedAdapter;
using ardentis::fakes::ScriptedDevice;

using Log = std::vector<std::string>;

// Calls logged by a frame that runs to its end, in order. Tests compare the whole log with it, so
// an extra call, such as a Reset, fails them too.
const Log kDrawnFrame = {"TestCooperativeLevel", "AdvanceFrame", "RenderFrame", "Present"};

class FrameTest : public FrameworkFixture {
 protected:
  void SetUp() override {
    direct3D_->Adapters.push_back(ScriptedAdapter::Usable());
    StartUp();
  }
  void StartUp() {
    ASSERT_EQ(app_->Startup(nullptr), S_OK);
    // Borrowed pointer: the script keeps its own reference, so the device can still be read after
    // the application lets go of it.
    device_ = direct3D_->LastDevice();
    ASSERT_NE(device_, nullptr);
    log_.Clear();
  }
  // Clears the log, so its entries cover this frame alone. Presents and AdvancedFrames are not
  // cleared and keep adding up across frames.
  HRESULT Frame() {
    log_.Clear();
    return app_->ProcessFrame();
  }

  ScriptedDevice* device_ = nullptr;
};

TEST_F(FrameTest, ElapsedTimeOfExactlyZeroDrawsNothingAndTheNextFrameDraws) {
  // Started just now: no time has passed since the timer's start.
  EXPECT_EQ(Frame(), S_OK);
  EXPECT_EQ(log_.Entries, Log{"TestCooperativeLevel"});
  EXPECT_EQ(device_->Presents, 0);

  clock_.AdvanceMilliseconds(20);
  EXPECT_EQ(Frame(), S_OK);
  EXPECT_EQ(log_.Entries, kDrawnFrame);
  ASSERT_EQ(app_->AdvancedFrames.size(), 1u);
  EXPECT_FLOAT_EQ(app_->AdvancedFrames[0].first, 0.020f);
  EXPECT_FLOAT_EQ(app_->AdvancedFrames[0].second, 0.020f);

  clock_.AdvanceMilliseconds(30);
  EXPECT_EQ(Frame(), S_OK);
  ASSERT_EQ(app_->AdvancedFrames.size(), 2u);
  EXPECT_FLOAT_EQ(app_->AdvancedFrames[1].first, 0.050f);
  EXPECT_FLOAT_EQ(app_->AdvancedFrames[1].second, 0.030f);
}

TEST_F(FrameTest, LostDeviceSkipsFramesSilentlyUntilItComesBack) {
  // One result for each pass of the loop. With both used up, the third frame finds the device
  // usable and draws without a Reset.
  device_->CooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICELOST};
  for (int i = 0; i < 2; ++i) {
    clock_.AdvanceMilliseconds(20);
    EXPECT_EQ(Frame(), S_OK);
    EXPECT_EQ(log_.Entries, Log{"TestCooperativeLevel"});
  }
  clock_.AdvanceMilliseconds(20);
  EXPECT_EQ(Frame(), S_OK);
  EXPECT_EQ(log_.Entries, kDrawnFrame);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FrameTest, DeviceThatNeedsAResetIsResetInTheCurrentDesktopFormat) {
  direct3D_->Adapters[0].DesktopMode.Format = D3DFMT_R5G6B5;  // the desktop changed meanwhile
  device_->CooperativeResults = {D3DERR_DEVICENOTRESET};
  direct3D_->DisplayModeQueries.clear();
  clock_.AdvanceMilliseconds(20);

  EXPECT_EQ(Frame(), S_OK);
  // The reset takes up the whole frame: neither AdvanceFrame, RenderFrame nor Present follows,
  // though 20 ms have passed.
  EXPECT_EQ(log_.Entries, (Log{"TestCooperativeLevel", "ReleaseDeviceResources", "Reset",
                               "GetBackBuffer", "RestoreDeviceResources"}));
  EXPECT_EQ(direct3D_->DisplayModeQueries, std::vector<UINT>{0});
  EXPECT_EQ(app_->Adapters[0].DesktopMode.Format, D3DFMT_R5G6B5);
  ASSERT_EQ(device_->ResetCalls.size(), 1u);
  EXPECT_EQ(device_->ResetCalls[0].BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(app_->BackBufferDesc.Format, D3DFMT_R5G6B5);
}

// The first adapter offers nothing but a 320x240 mode, and the device ends up on adapter 1. The
// reset must query that ordinal; a position counted without the dropped adapter would give 0.
TEST_F(FrameTest, DesktopModeIsReadFromTheAdaptersTrueOrdinal) {
  ScriptedAdapter dropped = ScriptedAdapter::Usable();
  dropped.Modes = {ardentis::fakes::DisplayMode(320, 240, D3DFMT_X8R8G8B8)};
  direct3D_->Adapters = {dropped, ScriptedAdapter::Usable()};
  // The fixture's application already started with the single adapter, so a new one has to go
  // through Startup to see the changed list.
  app_ = std::make_unique<ardentis::fakes::RecordingApplication>(window_, log_);
  StartUp();
  ASSERT_EQ(direct3D_->CreateCalls.back().Adapter, 1u);

  device_->CooperativeResults = {D3DERR_DEVICENOTRESET};
  direct3D_->DisplayModeQueries.clear();
  // No time has passed since Startup, yet the reset runs: the cooperative level is handled before
  // the elapsed time can end the frame.
  EXPECT_EQ(Frame(), S_OK);
  EXPECT_EQ(direct3D_->DisplayModeQueries, std::vector<UINT>{1});
}

TEST_F(FrameTest, FailingResetIsReturnedToTheHost) {
  device_->CooperativeResults = {D3DERR_DEVICENOTRESET};
  device_->ResetResults = {D3DERR_DEVICELOST};
  // The same code is swallowed when TestCooperativeLevel reports it; coming from Reset, it reaches
  // the caller.
  EXPECT_EQ(Frame(), D3DERR_DEVICELOST);
  EXPECT_TRUE(Boxes().empty()) << "the host closes without a message of its own";
}

TEST_F(FrameTest, AnyOtherCooperativeLevelFailureIsReturned) {
  device_->CooperativeResults = {D3DERR_INVALIDCALL};
  clock_.AdvanceMilliseconds(20);
  EXPECT_EQ(Frame(), D3DERR_INVALIDCALL);
  EXPECT_EQ(log_.Entries, Log{"TestCooperativeLevel"});
}

TEST_F(FrameTest, FailingHookEndsTheFrameWithoutPresenting) {
  struct Case {
    const char* hook;
    Log expected;
  };
  const Case cases[] = {
      {"AdvanceFrame", {"TestCooperativeLevel", "AdvanceFrame"}},
      {"RenderFrame", {"TestCooperativeLevel", "AdvanceFrame", "RenderFrame"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    // A single scripted result, used up by this frame. In the second case AdvanceFrame therefore
    // succeeds again and RenderFrame is reached.
    app_->Results[c.hook] = {E_OUTOFMEMORY};
    clock_.AdvanceMilliseconds(20);
    const int presents = device_->Presents;
    EXPECT_EQ(Frame(), E_OUTOFMEMORY);
    EXPECT_EQ(log_.Entries, c.expected);
    EXPECT_EQ(device_->Presents, presents);
  }
}

TEST_F(FrameTest, FrameRateIsUpdatedWhenMoreThanASecondHasPassed) {
  // The clock stands at 1 s; frames follow every 125 ms.
  clock_.AdvanceMilliseconds(125);
  ASSERT_EQ(Frame(), S_OK);
  // The first rendered frame updates at once, measured from time 0: a tiny rate.
  EXPECT_FLOAT_EQ(app_->FrameRate, 1.0f / 1.125f);

  // Eight more frames reach exactly one second after that update: not more than a second.
  for (int i = 0; i < 8; ++i) {
    // 125 ms is 1/8 s, exact in binary, so the eight steps from 1.125 s land on 2.125 s without
    // rounding and really test the limit.
    clock_.AdvanceMilliseconds(125);
    ASSERT_EQ(Frame(), S_OK);
  }
  EXPECT_FLOAT_EQ(app_->FrameRate, 1.0f / 1.125f);

  clock_.AdvanceMilliseconds(125);
  ASSERT_EQ(Frame(), S_OK);
  // Now at 2.25 s: nine frames since the update at 1.125 s, so 9 / 1.125 = 8 frames per second.
  EXPECT_FLOAT_EQ(app_->FrameRate, 9.0f / 1.125f);
}

TEST_F(FrameTest, FrameRateStatisticIsSharedByAllApplications) {
  clock_.AdvanceMilliseconds(125);
  ASSERT_EQ(Frame(), S_OK);  // updates: the statistic now starts at 1.125 s

  // A second application counts on from the same statistic; it updates only after a second
  // more, although its own FrameRate was never set.
  ardentis::fakes::RecordingApplication other(window_, log_);
  other.Device = app_->Device;
  other.Direct3D = app_->Direct3D;
  clock_.AdvanceMilliseconds(500);
  ASSERT_EQ(other.ProcessFrame(), S_OK);
  // At 1.625 s just 0.5 s has gone by since the shared update. A statistic of its own, counted
  // from 0, would have updated here.
  EXPECT_EQ(other.FrameRate, 0.0f);
  clock_.AdvanceMilliseconds(625);
  ASSERT_EQ(other.ProcessFrame(), S_OK);
  // At 2.25 s the span is 1.125 s, and both of this application's frames count.
  EXPECT_FLOAT_EQ(other.FrameRate, 2.0f / 1.125f);
}

TEST_F(FrameTest, ResetEnvironmentRunsTheHooksAroundTheReset) {
  // Only the parameters change here. The new width in BackBufferDesc afterwards shows that the
  // description is refreshed by the reset.
  app_->PresentParams.BackBufferWidth = 200;
  EXPECT_EQ(app_->ResetEnvironment(), S_OK);
  EXPECT_EQ(log_.Entries,
            (Log{"ReleaseDeviceResources", "Reset", "GetBackBuffer", "RestoreDeviceResources"}));
  EXPECT_EQ(app_->BackBufferDesc.Width, 200u);
}

TEST_F(FrameTest, ResetEnvironmentStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    const char* failingHook;  // nullptr: the device's Reset fails
    Log expected;
  };
  const Case cases[] = {
      {"release fails", "ReleaseDeviceResources", {"ReleaseDeviceResources"}},
      {"reset fails", nullptr, {"ReleaseDeviceResources", "Reset"}},
      {"restore fails",
       "RestoreDeviceResources",
       {"ReleaseDeviceResources", "Reset", "GetBackBuffer", "RestoreDeviceResources"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each failure is used up by its own run, so the next case gets past that step on the same
    // application and device.
    if (c.failingHook != nullptr) {
      app_->Results[c.failingHook] = {E_OUTOFMEMORY};
    } else {
      device_->ResetResults = {E_OUTOFMEMORY};
    }
    log_.Clear();
    EXPECT_EQ(app_->ResetEnvironment(), E_OUTOFMEMORY);
    EXPECT_EQ(log_.Entries, c.expected);
  }
}

TEST_F(FrameTest, TearDownGivesUpDeviceAndDirect3DThenShutsTheSceneDown) {
  app_->TearDownEnvironment();
  EXPECT_EQ(log_.Entries,
            (Log{"ReleaseDeviceResources", "DestroyDeviceResources", "ShutdownScene"}));
  EXPECT_EQ(app_->Active, 0);
  EXPECT_EQ(app_->Ready, 0);
  EXPECT_FALSE(app_->Device);
  EXPECT_FALSE(app_->Direct3D);
  EXPECT_EQ(device_->RefCount(), 1u) << "only the script still holds the device";
  // The reference left is the fixture's own; the creator's slot holds a plain pointer.
  EXPECT_EQ(direct3D_->RefCount(), 1u);

  // Without a device only the scene is shut down.
  log_.Clear();
  // Direct3D is back but Device is still empty, so the release and destroy hooks are skipped, and
  // this time Direct3D is not given up.
  app_->Direct3D = ardentis::d3d8::ComPtr<IDirect3D8>(direct3D_.Get());
  app_->TearDownEnvironment();
  EXPECT_EQ(log_.Entries, Log{"ShutdownScene"});
  EXPECT_TRUE(app_->Direct3D) << "kept until the application goes";
}

}  // namespace
