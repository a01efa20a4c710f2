// The whole detection, Calibrator to Demo, on the software adapter with the modeled clock: the
// device's post-transform cache is set by ARDENTIS_SOFTWARE_VCACHE (fifo:N, lru:N or none),
// the clock moves by the modeled cost of the device's real work, and the states must find
// that cache's size and replacement rule, also across device resets; with the batch model
// (batch:B,...) the timing finds no cache and the counted analysis the batches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SoftwareAdapterTest.h"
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
#include "states/VCacheStates.h"

namespace {

class SoftwareDetection : public ardentis::fakes::SoftwareAdapterTest {
 protected:
  void SetUp() override {
    SoftwareAdapterTest::SetUp();
    // A short intro, a lighter load target and windows of 10 frames keep the run short; the
    // software device's frames are real work. At the cache's edge the rate still falls by a
    // factor of about 5, and the two replay streams differ by a factor of about 1.8.
    IntroTime = 0.1f;
    DesiredFPS = 900.0f;
    AdjustEveryNFrames = 10;
    TestEveryNFrames = 10;
  }

  std::string Current() const {
    const TD3DStateInstance* state = app_->StateManager->CurrentState();
    return state == nullptr ? std::string() : state->StateName;
  }

  template <class T>
  T& State(const char* name) {
    return *static_cast<T*>(app_->StateManager->FindState(name));
  }

  // Frames until Demo has drawn its first frame (which takes the report snapshot);
  // beforeFrame runs before each of them.
  void RunToDemo(const std::function<void()>& beforeFrame = {}) {
    int frames = 0;
    while (Current() != "Demo" && frames < 100000) {
      if (beforeFrame) {
        beforeFrame();
      }
      ASSERT_EQ(app_->ProcessFrame(), S_OK);
      ++frames;
    }
    ASSERT_EQ(Current(), "Demo") << "after " << frames << " frames";
    ASSERT_EQ(app_->ProcessFrame(), S_OK);
  }

  // The report's "Detected vertex cache" part as a save now would write it, Debug on.
  std::vector<std::string> DetectedReportLines() const {
    const std::vector<std::string> lines =
        ReportBlockLines(ReportSnapshot, ardentis::platform::LocalDateTime{}, {}, true);
    auto from = std::find(lines.begin(), lines.end(), "--> Detected vertex cache <--");
    return from == lines.end() ? std::vector<std::string>{}
                               : std::vector<std::string>(from + 1, lines.end());
  }

  // The probe ran at the rate of the replay stream of the device's own rule.
  void ExpectProbeNearest(bool lru) const {
    const float probe = ReportSnapshot.HardwareFps;
    const float same = lru ? ReportSnapshot.SimLRUFps : ReportSnapshot.SimFIFOFps;
    const float other = lru ? ReportSnapshot.SimFIFOFps : ReportSnapshot.SimLRUFps;
    EXPECT_GT(probe, 0.0f);
    EXPECT_LT(std::fabs(probe - same), std::fabs(probe - other));
  }
};

// ---------------------------------------------------------------------------------------------
// What the detection finds

struct SoftwareCase {
  const char* Name;
  const char* Cache;  // ARDENTIS_SOFTWARE_VCACHE
  float Threshold;    // below 0.5: the full sweep
  std::int32_t Size;  // DetectedCacheSize at the end
  const char* Present;
  std::vector<std::string> Detected;  // the report's detected part, Debug on
};

void PrintTo(const SoftwareCase& c, std::ostream* os) {
  *os << c.Name;
}

class DetectionOnTheSoftwareAdapter : public SoftwareDetection,
                                      public testing::WithParamInterface<SoftwareCase> {};

TEST_P(DetectionOnTheSoftwareAdapter, FindsTheConfiguredCacheSizeAndStrategy) {
  const SoftwareCase& expected = GetParam();
  Threshold = expected.Threshold;
  Start(expected.Cache);
  // The driver's own report names the configured cache.
  const std::string cache = expected.Cache;
  if (cache != "none") {
    EXPECT_EQ(view_.LabelCaption(TMainLabel::VCachePresentLabel), "Yes");
    EXPECT_EQ(view_.LabelCaption(TMainLabel::DriverVCacheSizeLabel),
              cache.substr(cache.find(':') + 1));
  }
  RunToDemo();

  EXPECT_EQ(app_->DetectedCacheSize, expected.Size);
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheSizeLabel), std::to_string(expected.Size));
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel), expected.Present);
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, expected.Size);
  const std::vector<std::string> detected = DetectedReportLines();
  ASSERT_GE(detected.size(), expected.Detected.size());
  EXPECT_EQ(std::vector<std::string>(
                detected.begin(),
                detected.begin() + static_cast<std::ptrdiff_t>(expected.Detected.size())),
            expected.Detected);
  const std::string present = expected.Present;
  if (present.find('[') != std::string::npos) {
    const bool lru = present.find("LRU") != std::string::npos;
    ExpectProbeNearest(lru);
    // The counted analysis between the strategy test and Demo finds the same cache, and says so.
    const auto& counted = ReuseSnapshot.counted;
    EXPECT_EQ(counted.kind, ardentis::analysis::ReuseKind::Cache) << counted.unavailableReason;
    EXPECT_EQ(counted.cacheSize, static_cast<std::uint32_t>(expected.Size));
    EXPECT_EQ(counted.policy,
              lru ? ardentis::analysis::kLruPolicy : ardentis::analysis::kFifoPolicy);
    EXPECT_EQ(counted.agreesWithTiming, true);
    EXPECT_EQ(ReuseSnapshot.timed.size, static_cast<std::uint32_t>(expected.Size));
  } else {
    // No strategy was tested: none is reported, and no rates.
    EXPECT_EQ(detected.size(), expected.Detected.size() + 1);
    EXPECT_FALSE(ReportSnapshot.StrategyTested);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Caches, DetectionOnTheSoftwareAdapter,
    testing::Values(
        SoftwareCase{"Fifo16",
                     "fifo:16",
                     3.0f,
                     16,
                     "Yes [FIFO]",
                     {" Present : Yes", " Size : 16", " Replace strategy : FIFO"}},
        SoftwareCase{"Lru24",
                     "lru:24",
                     3.0f,
                     24,
                     "Yes [LRU]",
                     {" Present : Yes", " Size : 24", " Replace strategy : LRU"}},
        // Too small for the strategy streams: the size and nothing about a strategy.
        SoftwareCase{"Fifo4", "fifo:4", 3.0f, 4, "Yes", {" Present : Yes", " Size : 4"}},
        SoftwareCase{"Lru5", "lru:5", 3.0f, 5, "Yes", {" Present : Yes", " Size : 5"}},
        // The last sizes the sweep can tell: 61 falls at 62 and 63, 62 only at 63.
        SoftwareCase{"Lru61",
                     "lru:61",
                     3.0f,
                     61,
                     "Yes [LRU]",
                     {" Present : Yes", " Size : 61", " Replace strategy : LRU"}},
        SoftwareCase{"Fifo62",
                     "fifo:62",
                     3.0f,
                     62,
                     "Yes [FIFO]",
                     {" Present : Yes", " Size : 62", " Replace strategy : FIFO"}},
        // The full sweep finds a real edge, and no cache where the rates only wobble by a
        // millisecond of a window: without a cache, and with one larger than the sweep.
        SoftwareCase{"FullSweepFifo16",
                     "fifo:16",
                     0.3f,
                     16,
                     "Yes [FIFO]",
                     {" Present : Yes", " Size : 16", " Replace strategy : FIFO"}},
        SoftwareCase{"FullSweepNoCache", "none", 0.3f, 3, "No", {" No vertex cache detected."}},
        SoftwareCase{"FullSweepLru80", "lru:80", 0.3f, 3, "No", {" No vertex cache detected."}}),
    [](const testing::TestParamInfo<SoftwareCase>& testInfo) { return testInfo.param.Name; });

// ---------------------------------------------------------------------------------------------
// Batch reuse: no classic cache for the timing to find, and the counted analysis names the
// batches

struct BatchCase {
  const char* Name;
  const char* Cache;
  std::uint32_t Indices;
  std::optional<std::uint32_t> Distinct;
  std::optional<std::uint32_t> Whole;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.Name;
}

class BatchReuseOnTheSoftwareAdapter : public SoftwareDetection,
                                       public testing::WithParamInterface<BatchCase> {};

TEST_P(BatchReuseOnTheSoftwareAdapter, TheTimingFindsNoCacheAndTheCountFindsTheBatches) {
  const BatchCase& c = GetParam();
  Start(c.Cache);
  // The driver answers no vertex-cache request, as current drivers do.
  D3DDEVINFO_VCACHE info{};
  EXPECT_EQ(app_->Device->GetInfo(D3DDEVINFOID_VCACHE, &info, sizeof info), D3DERR_NOTAVAILABLE);
  RunToDemo();

  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel), "No");
  EXPECT_EQ(DetectedReportLines(), (std::vector<std::string>{" No vertex cache detected.", ""}));
  EXPECT_EQ(ReuseSnapshot.timed.size, 0u);
  const auto& counted = ReuseSnapshot.counted;
  EXPECT_EQ(counted.kind, ardentis::analysis::ReuseKind::Batch) << counted.unavailableReason;
  EXPECT_EQ(counted.batchIndices, c.Indices);
  EXPECT_EQ(counted.batchDistinct, c.Distinct);
  EXPECT_EQ(counted.wholeDrawIndices, c.Whole);
  EXPECT_EQ(counted.agreesWithTiming, true);
  EXPECT_EQ(view_.ReuseAnalysis, ReuseAnalysisText(ReuseSnapshot));
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchReuseOnTheSoftwareAdapter,
    testing::Values(BatchCase{"Batch96", "batch:96", 96, std::nullopt, std::nullopt},
                    BatchCase{"Batch384", "batch:384", 384, std::nullopt, std::nullopt},
                    BatchCase{"Batch96Distinct32", "batch:96,distinct=32", 96, 32, std::nullopt},
                    BatchCase{"Batch1023Whole4095", "batch:1023,whole=4095", 1023, std::nullopt,
                              4095}),
    [](const testing::TestParamInfo<BatchCase>& testInfo) { return testInfo.param.Name; });

// ---------------------------------------------------------------------------------------------
// Device resets in the middle of a measurement

using Strategy = TVCacheStrategyTestingState;
using Sweep = TVCacheStartTestingState;

// The device asks for a reset at the next frame; the next `failedCreations` resources created
// after it fail (the overlay font's vertex buffer, the fan's vertex buffer, the fan's index
// buffer, then the state's own).
void ResetDeviceAtNextFrame(IDirect3DDevice8* device, unsigned failedCreations) {
  ASSERT_TRUE(ardentis::d3d8::InjectFault(device, ardentis::d3d8::FaultPoint::TestCooperativeLevel,
                                          D3DERR_DEVICENOTRESET, 1));
  if (failedCreations > 0) {
    ASSERT_TRUE(ardentis::d3d8::InjectFault(device, ardentis::d3d8::FaultPoint::CreateResource,
                                            E_OUTOFMEMORY, failedCreations));
  }
}

struct ResetCase {
  const char* Name;
  const char* Cache;
  std::uint8_t Stream;       // the stream being measured when the device is reset
  unsigned FailedCreations;  // resources that fail to build after the reset
};

void PrintTo(const ResetCase& c, std::ostream* os) {
  *os << c.Name;
}

class ResetDuringTheStrategyTest : public SoftwareDetection,
                                   public testing::WithParamInterface<ResetCase> {};

TEST_P(ResetDuringTheStrategyTest, TheStreamsAreRebuiltAndTheVerdictStands) {
  const ResetCase& c = GetParam();
  Start(c.Cache);
  const bool lru = std::string(c.Cache).starts_with("lru");
  auto& strategy = State<Strategy>("StrategyTesting");
  bool reset = false;
  RunToDemo([&] {
    if (!reset && Current() == "StrategyTesting" && strategy.StreamKind == c.Stream &&
        strategy.Window.FrameCount == 4) {
      ResetDeviceAtNextFrame(app_->Device.Get(), c.FailedCreations);
      reset = true;
    }
  });
  ASSERT_TRUE(reset);
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel), lru ? "Yes [LRU]" : "Yes [FIFO]");
  EXPECT_TRUE(ReportSnapshot.StrategyTested);
  EXPECT_EQ(ReportSnapshot.StrategyIsFIFO, !lru);
  ExpectProbeNearest(lru);
}

INSTANTIATE_TEST_SUITE_P(Streams, ResetDuringTheStrategyTest,
                         testing::Values(ResetCase{"Lru16FirstStream", "lru:16", 0, 0},
                                         ResetCase{"Lru16SecondStream", "lru:16", 1, 0},
                                         ResetCase{"Fifo16FirstStream", "fifo:16", 0, 0},
                                         ResetCase{"Fifo16SecondStream", "fifo:16", 1, 0},
                                         // The pool's buffer fails once more after the reset.
                                         ResetCase{"Lru16PoolLostOnce", "lru:16", 1, 4},
                                         ResetCase{"Fifo16PoolLostOnce", "fifo:16", 2, 4}),
                         [](const testing::TestParamInfo<ResetCase>& testInfo) {
                           return testInfo.param.Name;
                         });

TEST_F(SoftwareDetection, AFanLostInAResetDuringTheSweepIsRebuiltAndTheSizeStands) {
  Start("fifo:16");
  bool reset = false;
  RunToDemo([&] {
    if (!reset && Current() == "StartTesting" && app_->FanVertexCount == 9 &&
        State<Sweep>("StartTesting").Window.FrameCount == 1) {
      // The overlay's and the fan's vertex buffers fail: the fan draws nothing until rebuilt.
      // Counted, the rest of the window would measure size 9 several times too fast.
      ResetDeviceAtNextFrame(app_->Device.Get(), 2);
      reset = true;
    }
  });
  ASSERT_TRUE(reset);
  EXPECT_EQ(app_->DetectedCacheSize, 16);
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel), "Yes [FIFO]");
}

TEST_F(SoftwareDetection, AFanThatCannotBeBuiltEndsTheSweepWithNoCache) {
  Start("fifo:16");
  bool reset = false;
  RunToDemo([&] {
    if (!reset && Current() == "StartTesting" && app_->FanVertexCount == 9) {
      ResetDeviceAtNextFrame(app_->Device.Get(), 100000);
      reset = true;
    }
  });
  ASSERT_TRUE(reset);
  ardentis::d3d8::ClearFaults(app_->Device.Get());
  EXPECT_EQ(app_->DetectedCacheSize, 0);
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel), "No");
  EXPECT_EQ(DetectedReportLines(), (std::vector<std::string>{" No vertex cache detected.", ""}));
}

TEST_F(SoftwareDetection, StreamsThatCannotBeBuiltEndTheTestWithoutAVerdict) {
  Start("lru:16");
  bool reset = false;
  RunToDemo([&] {
    if (!reset && Current() == "StrategyTesting") {
      // From the reset on nothing can be created any more.
      ResetDeviceAtNextFrame(app_->Device.Get(), 100000);
      reset = true;
    }
  });
  ASSERT_TRUE(reset);
  ardentis::d3d8::ClearFaults(app_->Device.Get());
  EXPECT_EQ(app_->DetectedCacheSize, 16);
  EXPECT_EQ(view_.LabelCaption(TMainLabel::DetectedVCacheLabel), "Yes");
  EXPECT_FALSE(ReportSnapshot.StrategyTested);
  EXPECT_EQ(DetectedReportLines(), (std::vector<std::string>{" Present : Yes", " Size : 16", ""}));
}

}  // namespace
