// The counted analysis on the software adapter: ReuseCounting, entered after the strategy
// test, counts the shaded vertices of its draws through the device's statistics and must
// classify the cache that ARDENTIS_SOFTWARE_VCACHE configures, past the 63 entries that the
// timing reaches too. A draw that fails gives "not available", never a classification.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SoftwareAdapterTest.h"
#include "analysis/CountedAnalysis.h"
#include "analysis/ModelCounters.h"
#include "detect/Settings.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "reuse/ReuseModel.h"
#include "scene/TestApplication.h"
#include "states/DeviceShadedCounter.h"
#include "states/ReuseCountingState.h"
#include "support/GridMesh.h"

namespace {

using ardentis::analysis::CachePolicy;
using ardentis::analysis::kFifoPolicy;
using ardentis::analysis::kLruPolicy;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::TIndexLayout;

class ReuseCountingOnTheSoftwareAdapter : public ardentis::fakes::SoftwareAdapterTest {
 protected:
  // Enters ReuseCounting as the strategy test hands over, and runs frames until Demo.
  int RunCounting() {
    TD3DStateManager& manager = *app_->StateManager;
    manager.SwitchTo(manager.FindState("ReuseCounting"));
    int frames = 0;
    while (manager.CurrentState()->StateName != "Demo" && frames < 10) {
      EXPECT_EQ(app_->ProcessFrame(), S_OK);
      ++frames;
    }
    EXPECT_EQ(manager.CurrentState()->StateName, "Demo");
    return frames;
  }
};

struct KnownCache {
  const char* cache;
  ReuseKind kind;
  std::uint32_t size;
  std::optional<CachePolicy> policy;
  std::optional<std::uint32_t> batchIndices{};
  std::optional<std::uint32_t> batchDistinct{};
  std::optional<std::uint32_t> wholeDrawIndices{};
};

TEST_F(ReuseCountingOnTheSoftwareAdapter, ClassifiesTheConfiguredCache) {
  const KnownCache cases[] = {
      {"fifo:16", ReuseKind::Cache, 16, kFifoPolicy},
      {"lru:24", ReuseKind::Cache, 24, kLruPolicy},
      {"fifo:63", ReuseKind::Cache, 63, kFifoPolicy},
      {"lru:64", ReuseKind::Cache, 64, kLruPolicy},
      {"fifo:100", ReuseKind::Cache, 100, kFifoPolicy},
      {"lru:256", ReuseKind::Cache, 256, kLruPolicy},
      {"fifo:4", ReuseKind::Cache, 4, kFifoPolicy},
      {"none", ReuseKind::None, 0, std::nullopt},
      // The batch model, with and without its limits on distinct vertices and whole draws.
      {"batch:96", ReuseKind::Batch, 0, std::nullopt, 96},
      {"batch:384", ReuseKind::Batch, 0, std::nullopt, 384},
      {"batch:96,distinct=32", ReuseKind::Batch, 0, std::nullopt, 96, 32},
      {"batch:1023,whole=4095", ReuseKind::Batch, 0, std::nullopt, 1023, std::nullopt, 4095},
      {"batch:384,distinct=64,whole=9000", ReuseKind::Batch, 0, std::nullopt, 384, 64, 9000},
      // Batches of one triangle reuse only inside it: (0, 0, 0) tells them from no reuse.
      {"batch:3", ReuseKind::Batch, 0, std::nullopt, 3},
  };
  for (const KnownCache& c : cases) {
    SCOPED_TRACE(c.cache);
    Start(c.cache);
    // A frame showing the status line, a frame counting, and the third frame is Demo's.
    EXPECT_EQ(RunCounting(), 3);
    const auto& counted = ReuseSnapshot.counted;
    EXPECT_EQ(counted.kind, c.kind) << counted.unavailableReason;
    EXPECT_EQ(counted.cacheSize, c.size);
    EXPECT_EQ(counted.policy, c.policy);
    EXPECT_EQ(counted.batchIndices, c.batchIndices);
    EXPECT_EQ(counted.batchDistinct, c.batchDistinct);
    EXPECT_EQ(counted.wholeDrawIndices, c.wholeDrawIndices);
    EXPECT_EQ(view_.ReuseAnalysis, ReuseAnalysisText(ReuseSnapshot));
    // The device shades the validation meshes as its own model does, and the page says so.
    EXPECT_EQ(counted.validation.size(), 24u);
    EXPECT_EQ(counted.maxError, 0.0);
    EXPECT_NE(view_.ReuseAnalysis.find("The profile predicts every validation mesh exactly"),
              std::string::npos)
        << view_.ReuseAnalysis;
    TearDown();
  }
}

// The settings that the earlier probes missed, and llvmpipe's pair, through the device: each
// layout's model is the setting's, in canonical form.
TEST_F(ReuseCountingOnTheSoftwareAdapter, ClassifiesEachLayoutOfTheSetting) {
  struct Setting {
    const char* cache;
    const char* own;
    const char* shared;
  };
  const Setting settings[] = {
      {"fifo:2", "fifo:2", "fifo:2"},
      {"lru:2", "lru:2", "lru:2"},
      {"batch:96,distinct=80,cache=direct:2", "batch:96,distinct=80,cache=direct:2",
       "batch:96,distinct=80,cache=direct:2"},
      {"batch:96,distinct=16,cache=direct:256", "batch:96,distinct=16,cache=direct:256",
       "batch:96,distinct=16,cache=direct:256"},
      {"own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range=from0,"
       "cache=direct:256",
       "batch:1023,cache=direct:256", "batch:1023,whole=4095,cache=direct:256,range=from0"},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.cache);
    Start(s.cache);
    EXPECT_EQ(RunCounting(), 3);
    const auto& counted = ReuseSnapshot.counted;
    ASSERT_TRUE(counted.own.model.has_value()) << counted.own.unavailableReason;
    ASSERT_TRUE(counted.shared.model.has_value()) << counted.shared.unavailableReason;
    EXPECT_EQ(ardentis::reuse::FormatReuseModel(*counted.own.model), s.own);
    EXPECT_EQ(ardentis::reuse::FormatReuseModel(*counted.shared.model), s.shared);
    TearDown();
  }
}

TEST_F(ReuseCountingOnTheSoftwareAdapter, AFailingDeviceGivesNotAvailable) {
  using ardentis::d3d8::FaultPoint;
  for (const FaultPoint fault : {FaultPoint::CreateResource, FaultPoint::Lock}) {
    Start("fifo:16");
    TD3DStateManager& manager = *app_->StateManager;
    manager.SwitchTo(manager.FindState("ReuseCounting"));
    ASSERT_EQ(app_->ProcessFrame(), S_OK);  // the status line
    // From the counting frame on, every buffer creation (or lock) fails.
    ardentis::d3d8::InjectFault(app_->Device.Get(), fault, E_OUTOFMEMORY, 1000);
    ASSERT_EQ(app_->ProcessFrame(), S_OK);
    ardentis::d3d8::ClearFaults(app_->Device.Get());
    EXPECT_EQ(ReuseSnapshot.counted.kind, ReuseKind::Unavailable);
    EXPECT_EQ(ReuseSnapshot.counted.unavailableReason, "a counted draw failed");
    EXPECT_EQ(ReuseSnapshot.counted.agreesWithTiming, std::nullopt);
    TearDown();
  }
}

TEST_F(ReuseCountingOnTheSoftwareAdapter, ADeviceLostMidwayStopsTheCount) {
  Start("fifo:16");
  IDirect3DDevice8* device = app_->Device.Get();
  ASSERT_EQ(device->BeginScene(), S_OK);
  TDeviceShadedCounter counter(device);
  const std::vector<std::uint32_t> fan = ardentis::analysis::FanStream(17, 3333);
  EXPECT_EQ(counter.CountShaded(fan, TIndexLayout::Shared),
            3543u);  // a FIFO cache of 16 on a fan of 17
  ardentis::d3d8::InjectFault(device, ardentis::d3d8::FaultPoint::TestCooperativeLevel,
                              D3DERR_DEVICELOST, 1);
  EXPECT_EQ(counter.CountShaded(fan, TIndexLayout::Shared), std::nullopt);
  device->EndScene();
}

// The software adapter reuses alike wherever a draw lies in its buffer; in 32-bit indices above
// 65535 it shades what its cache model shades.
TEST_F(ReuseCountingOnTheSoftwareAdapter, CountsBothLayoutsAndIndicesAbove65535) {
  using ardentis::testmesh::GridIndices;
  Start("fifo:16");
  IDirect3DDevice8* device = app_->Device.Get();
  ASSERT_EQ(device->BeginScene(), S_OK);
  TDeviceShadedCounter counter(device);
  ardentis::analysis::TReuseModelCounter model(ardentis::reuse::FifoConfig{16});
  for (const std::uint32_t first : {0u, 70000u}) {
    const std::vector<std::uint32_t> grid = GridIndices(20, first);
    const std::optional<std::uint64_t> expected = model.CountShaded(grid, TIndexLayout::Own);
    ASSERT_TRUE(expected.has_value());
    EXPECT_GT(*expected, 441u);
    for (const TIndexLayout layout : {TIndexLayout::Own, TIndexLayout::Shared}) {
      EXPECT_EQ(counter.CountShaded(grid, layout), expected) << first;
    }
  }
  device->EndScene();
}

}  // namespace
