// The counted analysis on the OpenGL adapter (Mesa's llvmpipe here): the driver's pipeline
// statistics count the shaded vertices. Another Mesa may batch differently, so the test checks
// that the classification follows from the raw counts the analysis reports, not fixed numbers;
// that the timed frames after it run with counting off; and that a failing or lost device
// gives "not available".

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "analysis/CountedAnalysis.h"
#include "detect/Settings.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/gl/EglContext.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "scene/TestApplication.h"
#include "states/DeviceShadedCounter.h"
#include "states/ReuseCountingState.h"
#include "support/DeviceHarness.h"
#include "support/FakeMainView.h"
#include "support/GridMesh.h"

namespace {

using ardentis::analysis::CountedReuse;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::TIndexLayout;

class ReuseCountingOnTheGlAdapter : public testing::Test {
 protected:
  void SetUp() override {
    ARDENTIS_REQUIRE_GL();
    if (!ardentis::d3d8::gl::FindGlDisplays()[0].info.pipelineStatistics) {
      GTEST_SKIP() << "the driver offers no pipeline statistics";
    }
    setenv("ARDENTIS_ADAPTERS", "gl", 1);
    ResetFrameTimerForTesting();
    RestoreDefaultSettings();
    ReuseSnapshot = {};
    window_ = CreateWindowObject(160, 100);
    app_ = std::make_unique<CMyD3DApplication>(window_, view_);
    ASSERT_EQ(app_->Startup(nullptr), S_OK);
    ASSERT_TRUE(TDeviceShadedCounter::Available(app_->Device.Get()));
  }
  void TearDown() override {
    if (app_ != nullptr) {
      app_->TearDownEnvironment();
      app_.reset();
      DestroyWindowObject(window_);
    }
    ReuseSnapshot = {};
    ResetFrameTimerForTesting();
    unsetenv("ARDENTIS_ADAPTERS");
  }

  // Enters ReuseCounting as the strategy test hands over, and runs frames until Demo.
  void RunCounting() {
    TD3DStateManager& manager = *app_->StateManager;
    manager.SwitchTo(manager.FindState("ReuseCounting"));
    for (int frames = 0; manager.CurrentState()->StateName != "Demo" && frames < 10; ++frames) {
      ASSERT_EQ(app_->ProcessFrame(), S_OK);
    }
    ASSERT_EQ(manager.CurrentState()->StateName, "Demo");
  }

  ardentis::platform::HeadlessBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding bindingScope_{binding_};
  ardentis::fakes::FakeMainView view_;
  HWND window_ = nullptr;
  std::unique_ptr<CMyD3DApplication> app_;
};

TEST_F(ReuseCountingOnTheGlAdapter, EachLayoutIsClassified) {
  RunCounting();
  const CountedReuse& counted = ReuseSnapshot.counted;
  ASSERT_NE(counted.kind, ReuseKind::Unavailable) << counted.unavailableReason;
  std::printf("[ counted ] %s\n", ardentis::analysis::DescribeCountedReuse(counted).c_str());
  for (const auto& [length, shaded] : counted.staircase) {
    std::printf("[ staircase ] %u indices: %llu shaded\n", length,
                static_cast<unsigned long long>(shaded));
  }

  // Each layout has a model that reproduces every count made in it.
  ASSERT_TRUE(counted.own.model.has_value()) << counted.own.unavailableReason;
  ASSERT_TRUE(counted.shared.model.has_value()) << counted.shared.unavailableReason;
  std::printf("[ own ] %s\n[ shared ] %s\n",
              ardentis::reuse::FormatReuseModel(*counted.own.model).c_str(),
              ardentis::reuse::FormatReuseModel(*counted.shared.model).c_str());

  const std::string renderer = ardentis::d3d8::gl::FindGlDisplays()[0].info.renderer;
  if (renderer.find("llvmpipe") != std::string::npos) {
    // llvmpipe reuses inside batches of the index stream, through a direct-mapped cache, and
    // in a shared buffer takes its range path up to 4095 indices (past a batch from index 0).
    ASSERT_EQ(counted.kind, ReuseKind::Batch);
    EXPECT_EQ(ardentis::reuse::FormatReuseModel(*counted.own.model), "batch:1023,cache=direct:256");
    EXPECT_EQ(ardentis::reuse::FormatReuseModel(*counted.shared.model),
              "batch:1023,whole=4095,cache=direct:256,range=from0");
  }
  if (counted.kind == ReuseKind::Batch) {
    // Every repeated-triangle draw shades its three vertices once a batch: once in a draw
    // reused whole, else once for every batch of B indices begun.
    const std::uint32_t batch = *counted.batchIndices;
    const std::uint32_t whole = counted.wholeDrawIndices.value_or(0);
    for (const auto& [length, shaded] : counted.staircase) {
      const std::uint64_t batches = length <= whole ? 1 : (length + batch - 1) / batch;
      EXPECT_EQ(shaded, 3 * batches) << length << " indices";
    }
    EXPECT_EQ(counted.agreesWithTiming.has_value(), true);
  }
  EXPECT_EQ(view_.ReuseAnalysis, ReuseAnalysisText(ReuseSnapshot));
}

// The timed frames after the analysis run under no query: nothing is counted any more.
TEST_F(ReuseCountingOnTheGlAdapter, CountingIsOffForTheFramesAfterIt) {
  RunCounting();
  ardentis::d3d8::DeviceStatistics before, after;
  ASSERT_TRUE(ardentis::d3d8::GetDeviceStatistics(app_->Device.Get(), &before));
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(app_->ProcessFrame(), S_OK);
  }
  ASSERT_TRUE(ardentis::d3d8::GetDeviceStatistics(app_->Device.Get(), &after));
  EXPECT_GT(after.DrawCalls, before.DrawCalls);
  EXPECT_EQ(after.VerticesProcessed, before.VerticesProcessed);
}

TEST_F(ReuseCountingOnTheGlAdapter, AFailingDeviceGivesNotAvailable) {
  using ardentis::d3d8::FaultPoint;
  TD3DStateManager& manager = *app_->StateManager;
  manager.SwitchTo(manager.FindState("ReuseCounting"));
  ASSERT_EQ(app_->ProcessFrame(), S_OK);  // the status line
  ardentis::d3d8::InjectFault(app_->Device.Get(), FaultPoint::Lock, E_OUTOFMEMORY, 1000);
  ASSERT_EQ(app_->ProcessFrame(), S_OK);
  ardentis::d3d8::ClearFaults(app_->Device.Get());
  EXPECT_EQ(ReuseSnapshot.counted.kind, ReuseKind::Unavailable);
  EXPECT_EQ(ReuseSnapshot.counted.unavailableReason, "a counted draw failed");
  EXPECT_EQ(ReuseSnapshot.counted.agreesWithTiming, std::nullopt);
}

// Where a draw lies in its index buffer changes what llvmpipe reuses: a draw that fills its own
// buffer to the last index is cut into batches of 1023 indices, each reusing through a small
// cache; one that ends before its buffer's end, in 16-bit indices from index 0, is shaded over
// its index range once (up to 4095 indices). The same grid in 32-bit indices above 65535 takes
// the batches in both layouts. Another driver only has to count each vertex at least once and
// each index at most once.
struct GridCount {
  const char* name;
  std::uint32_t
      first;  // the grid 20 × 20 in row order from this vertex: 441 vertices, 2400 indices
  TIndexLayout layout;
  std::uint64_t llvmpipe;
};

class GridLayoutOnTheGlAdapter : public ReuseCountingOnTheGlAdapter,
                                 public testing::WithParamInterface<GridCount> {};

TEST_P(GridLayoutOnTheGlAdapter, ShadesTheGridAsTheDriverReusesInThatLayout) {
  const GridCount& c = GetParam();
  const bool llvmpipe =
      ardentis::d3d8::gl::FindGlDisplays()[0].info.renderer.find("llvmpipe") != std::string::npos;
  IDirect3DDevice8* device = app_->Device.Get();
  ASSERT_EQ(device->BeginScene(), S_OK);
  {
    TDeviceShadedCounter counter(device);
    const std::optional<std::uint64_t> shaded =
        counter.CountShaded(ardentis::testmesh::GridIndices(20, c.first), c.layout);
    ASSERT_TRUE(shaded.has_value());
    std::printf("[ layout ] %s: %llu shaded\n", c.name, static_cast<unsigned long long>(*shaded));
    EXPECT_GE(*shaded, 441u);
    EXPECT_LE(*shaded, 2400u);
    if (llvmpipe) {
      EXPECT_EQ(*shaded, c.llvmpipe);
    }
  }
  device->EndScene();
}

INSTANTIATE_TEST_SUITE_P(Grids, GridLayoutOnTheGlAdapter,
                         testing::Values(GridCount{"Own16", 0, TIndexLayout::Own, 484},
                                         GridCount{"Shared16", 0, TIndexLayout::Shared, 441},
                                         GridCount{"Own32", 70000, TIndexLayout::Own, 484},
                                         GridCount{"Shared32", 70000, TIndexLayout::Shared, 484}),
                         [](const testing::TestParamInfo<GridCount>& testInfo) {
                           return testInfo.param.name;
                         });

TEST_F(ReuseCountingOnTheGlAdapter, ADeviceLostMidwayStopsTheCount) {
  IDirect3DDevice8* device = app_->Device.Get();
  ASSERT_EQ(device->BeginScene(), S_OK);
  {
    TDeviceShadedCounter counter(device);
    const std::vector<std::uint32_t> triangle = ardentis::analysis::RepeatedTriangleStream(3);
    EXPECT_EQ(counter.CountShaded(triangle, TIndexLayout::Shared), 3u);
    ardentis::d3d8::InjectFault(device, ardentis::d3d8::FaultPoint::TestCooperativeLevel,
                                D3DERR_DEVICELOST, 1);
    EXPECT_EQ(counter.CountShaded(triangle, TIndexLayout::Shared), std::nullopt);
  }
  device->EndScene();
}

}  // namespace
