// The six detection states, driven through the real test application on a device that makes
// every draw call take a chosen time on a fake clock. A case picks the cost of a draw (by its
// vertex range, its triangle count or the stream it reads) and the cost of a frame beyond
// its draws, and so any frame rate it wants for any fan size or index stream.

#include "states/VCacheStates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/Assertion.h"
#include "detect/Settings.h"
#include "model/StrategyIndexGenerator.h"
#include "model/VCacheSimulator.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "results/Report.h"
#include "scene/TestApplication.h"
#include "states/ReuseCountingState.h"
#include "support/FakeMainView.h"
#include "support/TimedDirect3DDevice8.h"

namespace {

using ardentis::d3d8::ComPtr;
using ardentis::fakes::FakeMainView;
using ardentis::fakes::TimedDirect3DDevice8;
using ardentis::fakes::TimedDrawCall;
using ardentis::platform::FakeClock;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr std::uint64_t kNsPerMs = 1000000;
constexpr std::uint64_t kNsPerUs = 1000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using RepeatCounts = std::array<std::int32_t, kDiskCount>;

// What a frame costs beyond its draw calls (the overlay, the present, the display).
struct FrameCost {
  std::uint64_t FixedNs = 0;      // added after every frame
  std::uint64_t VsyncPeriod = 0;  // non-zero: a frame ends at the next multiple of it
};

// The cost of one draw of a fan or stream through a cache model: a fixed part per call and
// per triangle, and the vertices transformed (the misses of a cache flushed at each call).
class CacheCostModel {
 public:
  CacheCostModel(bool lru, std::int32_t size, const TimedDirect3DDevice8& device)
      : lru_(lru), size_(size), device_(device) {}

  std::uint64_t operator()(const TimedDrawCall& call) {
    // Index buffers are written once; a new one (which may reuse an old one's memory) is seen
    // through the device's creation count.
    if (call.Indices.data() != lastData_ || call.Indices.size() != lastSize_ ||
        device_.IndexBuffersCreated != lastGeneration_) {
      TBasicVCache cache(size_);
      cache.IsLRU = lru_;
      for (WORD index : call.Indices) {
        cache.Access(index);
      }
      lastMisses_ = static_cast<std::uint64_t>(cache.MissCount());
      lastData_ = call.Indices.data();
      lastSize_ = call.Indices.size();
      lastGeneration_ = device_.IndexBuffersCreated;
    }
    return kCallNs + kTriangleNs * call.PrimitiveCount + kMissNs * lastMisses_;
  }

 private:
  static constexpr std::uint64_t kCallNs = 2000;
  static constexpr std::uint64_t kTriangleNs = 20;
  static constexpr std::uint64_t kMissNs = 500;

  bool lru_;
  std::int32_t size_;
  const TimedDirect3DDevice8& device_;
  const WORD* lastData_ = nullptr;
  std::size_t lastSize_ = 0;
  int lastGeneration_ = -1;
  std::uint64_t lastMisses_ = 0;
};

class DetectionStatesTest : public testing::Test {
 protected:
  void SetUp() override {
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    clock_.SetMilliseconds(1000);
    ardentis::platform::InstallClock(&clock_);
    window_ = CreateWindowObject(640, 480);

    device_ = ComPtr<TimedDirect3DDevice8>::Adopt(new TimedDirect3DDevice8);
    device_->Caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    app_ = std::make_unique<CMyD3DApplication>(window_, view_);
    app_->Device = ComPtr<IDirect3DDevice8>(device_.Get());
    app_->DeviceCaps = device_->Caps;
    app_->BackBufferDesc.Width = 640;
    app_->BackBufferDesc.Height = 480;
    // As the framework's start-up does on the first device: the Calibrator is entered.
    app_->CreateDeviceResources();
    app_->RestoreDeviceResources();
    // The overlay font records its own cull mode in state blocks; only the states' count.
    device_->CullModeChanges.clear();
  }

  void TearDown() override {
    if (app_) {
      app_->ReleaseDeviceResources();
      app_->DestroyDeviceResources();
      app_.reset();
    }
    DestroyWindowObject(window_);
    ardentis::platform::InstallClock(nullptr);
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
  }

  // One frame as the framework runs it: AdvanceFrame, RenderFrame, then what the frame costs
  // beyond its draws.
  void Frame() {
    app_->AdvanceFrame();
    app_->RenderFrame();
    clock_.Advance(frameCost_.FixedNs);
    if (frameCost_.VsyncPeriod != 0) {
      const std::uint64_t now = clock_.Nanoseconds();
      clock_.SetNanoseconds((now / frameCost_.VsyncPeriod + 1) * frameCost_.VsyncPeriod);
    }
  }

  // Frames while the current state is Name, at most limit; the number run.
  int RunWhile(const std::string& Name, int limit) {
    int frames = 0;
    while (CurrentName() == Name && frames < limit) {
      Frame();
      ++frames;
    }
    return frames;
  }

  // Frames until the current state is Name, at most limit.
  void RunUntil(const std::string& Name, int limit) {
    for (int frames = 0; CurrentName() != Name && frames < limit; ++frames) {
      Frame();
    }
    ASSERT_EQ(CurrentName(), Name);
  }

  std::string CurrentName() const {
    TD3DStateInstance* current = app_->StateManager->CurrentState();
    return current == nullptr ? std::string() : current->StateName;
  }

  template <class T>
  T& State(const char* Name) {
    T* state = dynamic_cast<T*>(app_->StateManager->FindState(Name));
    EXPECT_NE(state, nullptr) << Name;
    return *state;
  }

  // Enters a state directly, the way the manager enters it from its predecessor.
  void SwitchTo(const char* Name) {
    app_->StateManager->SwitchTo(app_->StateManager->FindState(Name));
  }

  // The main window's Retest button.
  void Retest() {
    app_->StatusText.clear();
    app_->InitDisks();
    app_->StateManager->SwitchTo(app_->StateManager->FindState("Intro"));
  }

  // The condition AdjustFrameRate leaves for the sweep.
  void PrepareSweep(const RepeatCounts& counts) {
    app_->CameraDistance = TestDistance;
    app_->FanVertexCount = 3;
    app_->RebuildGeometry();
    SetRepeatCounts(counts);
  }

  void SetRepeatCounts(const RepeatCounts& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      app_->Disks[i].RepeatCount = counts[i];
    }
  }

  RepeatCounts CurrentRepeatCounts() const {
    RepeatCounts counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
      counts[i] = app_->Disks[i].RepeatCount;
    }
    return counts;
  }

  std::string Label(TMainLabel label) const { return view_.LabelCaption(label); }

  FakeClock clock_;
  ardentis::platform::HeadlessBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding bindingScope_{binding_};
  HWND window_ = nullptr;
  FakeMainView view_;
  ComPtr<TimedDirect3DDevice8> device_;
  std::unique_ptr<CMyD3DApplication> app_;
  FrameCost frameCost_;
};

constexpr RepeatCounts kAllOnce = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// ---------------------------------------------------------------------------------------------
// The six states and the Calibrator

TEST_F(DetectionStatesTest, TheApplicationRegistersTheStatesInTheirOrder) {
  std::vector<std::pair<std::string, std::string>> names;
  for (TD3DStateInstance* state : app_->StateManager->States) {
    names.emplace_back(state->StateName, state->NextStateName);
  }
  EXPECT_THAT(names,
              ElementsAre(std::pair<std::string, std::string>("Calibrator", "Intro"),
                          std::pair<std::string, std::string>("Intro", "AdjustFrameRate"),
                          std::pair<std::string, std::string>("AdjustFrameRate", "StartTesting"),
                          std::pair<std::string, std::string>("StartTesting", "StrategyTesting"),
                          std::pair<std::string, std::string>("StrategyTesting", "ReuseCounting"),
                          std::pair<std::string, std::string>("ReuseCounting", "Demo"),
                          std::pair<std::string, std::string>("Demo", "")));
}

TEST_F(DetectionStatesTest, TheFirstFrameLeavesTheCalibratorAndDrawsTheIntro) {
  ASSERT_EQ(CurrentName(), "Calibrator");
  std::vector<TimedDrawCall> draws;
  device_->DrawCost = [&](const TimedDrawCall& call) {
    draws.push_back(call);
    return 0;
  };
  Frame();
  EXPECT_EQ(CurrentName(), "Intro");
  // The Intro's fans of NumVertices vertices, one draw of as many triangles per disk.
  ASSERT_EQ(draws.size(), 10u);
  for (const TimedDrawCall& call : draws) {
    EXPECT_EQ(call.NumVertices, 160u);
    EXPECT_EQ(call.PrimitiveCount, 160u);
  }
}

// ---------------------------------------------------------------------------------------------
// Assertions: every state operation that drives the application needs one.

struct AssertionCase {
  const char* Name;
  std::function<void(TD3DStateList&)> Call;
  int Line;
};
void PrintTo(const AssertionCase& c, std::ostream* os) {
  *os << c.Name;
}

template <class T>
std::function<void(TD3DStateList&)> OnState(std::function<void(T&)> call) {
  return [call](TD3DStateList& list) { call(*TVCacheState::Create<T>(list, nullptr)); };
}

class StateAssertionTest : public testing::TestWithParam<AssertionCase> {};

TEST_P(StateAssertionTest, AStateWithoutApplicationFailsItsAssertion) {
  TD3DStateList list;
  try {
    GetParam().Call(list);
    FAIL() << "no assertion failure";
  } catch (const ardentis::AssertionFailure& failure) {
    EXPECT_EQ(failure.Unit(), "VCacheStates");
    EXPECT_EQ(failure.Line(), GetParam().Line);
    EXPECT_EQ(std::string(failure.what()),
              "Assertion failure (VCacheStates, line " + std::to_string(GetParam().Line) + ")");
  }
}

namespace L = VCacheStatesLine;
using Calibrator = TVCacheCalibratorState;
using Intro = TVCacheIntroState;
using Adjust = TVCacheAdjustFrameRateState;
using Sweep = TVCacheStartTestingState;
using Strategy = TVCacheStrategyTestingState;
using Demo = TVCacheDemoState;

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, StateAssertionTest,
    testing::Values(
        AssertionCase{"CalibratorEnter", OnState<Calibrator>([](auto& s) { s.Activate(false); }),
                      L::CalibratorActivate},
        AssertionCase{"CalibratorRender", OnState<Calibrator>([](auto& s) { s.RenderFrame(); }),
                      L::CalibratorRenderFrame},
        AssertionCase{"IntroLeave", OnState<Intro>([](auto& s) { s.Activate(true); }),
                      L::IntroActivate},
        AssertionCase{"IntroAdvance", OnState<Intro>([](auto& s) { s.AdvanceFrame(); }),
                      L::IntroAdvanceFrame},
        AssertionCase{"IntroRender", OnState<Intro>([](auto& s) { s.RenderFrame(); }),
                      L::IntroRenderFrame},
        AssertionCase{"IntroFinished", OnState<Intro>([](auto& s) { s.IsFinished(); }),
                      L::IntroIsFinished},
        AssertionCase{"AdjustEnter", OnState<Adjust>([](auto& s) { s.Activate(false); }),
                      L::AdjustActivate},
        AssertionCase{"AdjustRender", OnState<Adjust>([](auto& s) { s.RenderFrame(); }),
                      L::AdjustRenderFrame},
        AssertionCase{"SweepLeave", OnState<Sweep>([](auto& s) { s.Activate(true); }),
                      L::StartTestingActivate},
        AssertionCase{"SweepRender", OnState<Sweep>([](auto& s) { s.RenderFrame(); }),
                      L::StartTestingRenderFrame},
        AssertionCase{"SweepFinished", OnState<Sweep>([](auto& s) { s.IsFinished(); }),
                      L::StartTestingIsFinished},
        AssertionCase{"SweepBestDrop", OnState<Sweep>([](auto& s) { s.FindBestDrop(); }),
                      L::StartTestingFindBestDrop},
        AssertionCase{"StrategyEnter", OnState<Strategy>([](auto& s) { s.Activate(false); }),
                      L::StrategyActivate},
        AssertionCase{"StrategyRender", OnState<Strategy>([](auto& s) { s.RenderFrame(); }),
                      L::StrategyRenderFrame},
        AssertionCase{"StrategyFinished", OnState<Strategy>([](auto& s) { s.IsFinished(); }),
                      L::StrategyIsFinished},
        AssertionCase{"StrategyStream", OnState<Strategy>([](auto& s) { s.StartStream(0); }),
                      L::StrategyStartStream},
        AssertionCase{"DemoEnter", OnState<Demo>([](auto& s) { s.Activate(false); }),
                      L::DemoActivate},
        AssertionCase{"DemoRender", OnState<Demo>([](auto& s) { s.RenderFrame(); }),
                      L::DemoRenderFrame},
        AssertionCase{"DemoFinished", OnState<Demo>([](auto& s) { s.IsFinished(); }),
                      L::DemoIsFinished}),
    [](const testing::TestParamInfo<AssertionCase>& testInfo) { return testInfo.param.Name; });

TEST(StateAssertion, TheChecksThatNeedNoApplicationStillAnswer) {
  TD3DStateList list;
  EXPECT_TRUE(TVCacheState::Create<Calibrator>(list, nullptr)->IsFinished());
  // Before any window, AdjustFrameRate's rate is 1000 frames per second.
  EXPECT_FALSE(TVCacheState::Create<Adjust>(list, nullptr)->IsFinished());
}

// ---------------------------------------------------------------------------------------------
// Intro: the camera's quadratic flight and the strict end

struct IntroCase {
  const char* Name;
  float StartDistance;
  float TestDistance;
  float IntroTime;
  std::int32_t NumVertices;
  // (milliseconds since entering, camera distance)
  std::vector<std::pair<DWORD, float>> Flight;
};
void PrintTo(const IntroCase& c, std::ostream* os) {
  *os << c.Name;
}

class IntroTest : public DetectionStatesTest, public testing::WithParamInterface<IntroCase> {};

TEST_P(IntroTest, TheCameraFliesOutOnAQuadraticCurveAndTheStateEndsStrictlyAfterItsTime) {
  const IntroCase& c = GetParam();
  StartDistance = c.StartDistance;
  TestDistance = c.TestDistance;
  IntroTime = c.IntroTime;
  NumVertices = c.NumVertices;
  app_->ReportData.DetectedCacheSize = 24;
  app_->DetectedCacheSize = 24;

  std::vector<TimedDrawCall> draws;
  device_->DrawCost = [&](const TimedDrawCall& call) {
    draws.push_back(call);
    return 0;
  };
  const std::uint64_t entry = clock_.Nanoseconds() / kNsPerMs;
  Frame();  // leaves the Calibrator
  ASSERT_EQ(CurrentName(), "Intro");
  EXPECT_EQ(State<Intro>("Intro").EntryTime, entry);
  // Entering clears the report's copy of the detected size (not the size itself), builds
  // the intro's fan and takes the snapshot.
  EXPECT_EQ(app_->ReportData.DetectedCacheSize, 0);
  EXPECT_EQ(app_->DetectedCacheSize, 24);
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, 0);
  EXPECT_EQ(app_->FanVertexCount, c.NumVertices);
  for (const TimedDrawCall& call : draws) {
    EXPECT_EQ(call.NumVertices, static_cast<UINT>(c.NumVertices));
    EXPECT_EQ(call.PrimitiveCount, static_cast<UINT>(c.NumVertices));
  }

  for (const auto& [t, distance] : c.Flight) {
    clock_.SetMilliseconds(entry + t);
    app_->AdvanceFrame();
    ASSERT_EQ(CurrentName(), "Intro") << "at " << t << " ms";
    EXPECT_NEAR(app_->CameraDistance, distance, 1e-4f * std::max(1.0f, std::fabs(distance)))
        << "at " << t << " ms";
  }
  const auto end = static_cast<std::uint64_t>(c.IntroTime * 1000.0f);
  clock_.SetMilliseconds(entry + end);
  app_->AdvanceFrame();
  EXPECT_EQ(CurrentName(), "Intro") << "the end is strict";
  clock_.SetMilliseconds(entry + end + 1);
  app_->AdvanceFrame();
  EXPECT_EQ(CurrentName(), "AdjustFrameRate");
}

INSTANTIATE_TEST_SUITE_P(
    Flights, IntroTest,
    testing::Values(IntroCase{"Defaults",
                              1.0f,
                              160.0f,
                              3.0f,
                              160,
                              {{0, 1.0f},
                               {750, 1.0f + 159.0f / 16},
                               {1500, 1.0f + 159.0f / 4},
                               {2250, 1.0f + 159.0f * 9 / 16},
                               {3000, 160.0f}}},
                    IntroCase{"InwardsInTwoSeconds",
                              50.0f,
                              10.0f,
                              2.0f,
                              40,
                              {{0, 50.0f}, {1000, 40.0f}, {2000, 10.0f}}},
                    IntroCase{
                        "NoFlight", 7.0f, 7.0f, 0.5f, 3, {{0, 7.0f}, {250, 7.0f}, {500, 7.0f}}}),
    [](const testing::TestParamInfo<IntroCase>& testInfo) { return testInfo.param.Name; });

TEST_F(DetectionStatesTest, LeavingTheIntroAlsoClearsTheReportedSize) {
  Frame();
  ASSERT_EQ(CurrentName(), "Intro");
  app_->ReportData.DetectedCacheSize = 16;
  SwitchTo("AdjustFrameRate");
  EXPECT_EQ(app_->ReportData.DetectedCacheSize, 0);
}

// ---------------------------------------------------------------------------------------------
// AdjustFrameRate: windows, the doubling order, capped displays, DesiredFPS above 1000

struct AdjustCase {
  const char* Name;
  std::uint64_t StartMs;  // counter value when the state is entered (may be near the wrap)
  std::uint64_t DrawNs;   // every draw call of the state
  FrameCost Frame;
  std::int32_t EveryNFrames;
  float Desired;
  int FrameLimit;
  bool Finishes;
  std::vector<std::int32_t> DoubledDisks;  // in window order
  RepeatCounts Counts;
  float FirstFps;  // the first window's rate; NaN: not checked
  float LastFps;   // NaN: not checked
};
void PrintTo(const AdjustCase& c, std::ostream* os) {
  *os << c.Name;
}

class AdjustFrameRateTest : public DetectionStatesTest,
                            public testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustFrameRateTest, TheLoadRisesOneDiskAtATimeUntilAWindowMeasuresBelowTheTarget) {
  const AdjustCase& c = GetParam();
  AdjustEveryNFrames = c.EveryNFrames;
  DesiredFPS = c.Desired;
  frameCost_ = c.Frame;
  device_->DrawCost = [&](const TimedDrawCall& call) {
    EXPECT_EQ(call.PrimitiveCount, 3333u);
    EXPECT_EQ(call.NumVertices, 3u);
    return c.DrawNs;
  };
  clock_.SetMilliseconds(c.StartMs);
  app_->InitDisks();                                // the disks' motion starts at the new time
  SetRepeatCounts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5});  // entering starts again from 1
  app_->StatusText = "old";
  view_.SetLabelCaption(TMainLabel::DetectedVCacheLabel, "Yes [FIFO]");
  view_.SetLabelCaption(TMainLabel::DetectedVCacheSizeLabel, "16");

  auto& adjust = State<Adjust>("AdjustFrameRate");
  SwitchTo("AdjustFrameRate");
  EXPECT_EQ(app_->StatusText, c.Desired > 1000.0f ? "" : "Detecting...");
  EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), "Detecting...");
  EXPECT_EQ(Label(TMainLabel::DetectedVCacheSizeLabel), "Detecting...");
  EXPECT_EQ(app_->CameraDistance, TestDistance);
  EXPECT_EQ(app_->FanVertexCount, 3);

  std::vector<std::int32_t> doubled;
  float firstFps = kNaN;
  int frames = 0;
  while (CurrentName() == "AdjustFrameRate" && frames < c.FrameLimit) {
    const RepeatCounts before = CurrentRepeatCounts();
    Frame();
    ++frames;
    const RepeatCounts after = CurrentRepeatCounts();
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (after[i] != before[i]) {
        EXPECT_EQ(after[i], 2 * before[i]);
        doubled.push_back(static_cast<std::int32_t>(i));
        if (doubled.size() == 1) {
          firstFps = adjust.MeasuredFps;
        }
      }
    }
  }
  EXPECT_EQ(CurrentName() != "AdjustFrameRate", c.Finishes);
  EXPECT_THAT(doubled, ElementsAreArray(c.DoubledDisks));
  EXPECT_THAT(CurrentRepeatCounts(), ElementsAreArray(c.Counts));
  if (!std::isnan(c.FirstFps)) {
    EXPECT_FLOAT_EQ(firstFps, c.FirstFps);
  }
  if (!std::isnan(c.LastFps)) {
    EXPECT_FLOAT_EQ(adjust.MeasuredFps, c.LastFps);
  }
}

std::vector<std::int32_t> DiskOrder(int windows) {
  std::vector<std::int32_t> disks;
  for (int j = 0; j < windows; ++j) {
    disks.push_back(j % 10);
  }
  return disks;
}

// 100 µs a call and no other cost: a window of 20 frames with S draw calls a frame lasts
// 2 S ms, 10000 / S frames per second. S runs 10, 11, ..., 20, 22, ..., 34; at 34 the rate is
// 294 < 300, after the 18th window, whose doubling still counts.
const RepeatCounts kAfter18Windows = {4, 4, 4, 4, 4, 4, 4, 4, 2, 2};
const RepeatCounts kAfter1Window = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr std::uint64_t k100us = 100 * kNsPerUs;

INSTANTIATE_TEST_SUITE_P(
    Windows, AdjustFrameRateTest,
    testing::Values(
        AdjustCase{"LoadRisesUntilBelowTarget",
                   1000,
                   k100us,
                   {},
                   20,
                   300.0f,
                   1000,
                   true,
                   DiskOrder(18),
                   kAfter18Windows,
                   1000.0f,
                   20000.0f / 68},
        // Elapsed times are taken modulo 2^32, and the counter value 0 opens a window like
        // any other: the first window still lasts 20 ms.
        AdjustCase{"WindowAcrossTheCounterWrap",
                   4294967290ull,
                   k100us,
                   {},
                   20,
                   300.0f,
                   1000,
                   true,
                   DiskOrder(18),
                   kAfter18Windows,
                   1000.0f,
                   20000.0f / 68},
        AdjustCase{"WindowOpeningAtCounterZero",
                   4294967296ull,
                   k100us,
                   {},
                   20,
                   300.0f,
                   1000,
                   true,
                   DiskOrder(18),
                   kAfter18Windows,
                   1000.0f,
                   20000.0f / 68},
        // 20 frames of which 19 wait for the next refresh: about 63 frames per second.
        AdjustCase{"DisplayCappedAt60",
                   1000,
                   10 * kNsPerUs,
                   {0, 16666667},
                   20,
                   300.0f,
                   1000,
                   true,
                   {0},
                   kAfter1Window,
                   kNaN,
                   kNaN},
        AdjustCase{"DesiredAbove1000",
                   1000,
                   k100us,
                   {},
                   20,
                   1000.5f,
                   1000,
                   true,
                   {},
                   kAllOnce,
                   kNaN,
                   1000.0f},
        AdjustCase{"DesiredExactly1000",
                   1000,
                   10 * k100us,
                   {},
                   20,
                   1000.0f,
                   1000,
                   true,
                   {0},
                   kAfter1Window,
                   100.0f,
                   100.0f},
        AdjustCase{"NoWindowOfZeroFrames",
                   1000,
                   k100us,
                   {},
                   0,
                   300.0f,
                   500,
                   false,
                   {},
                   kAllOnce,
                   kNaN,
                   1000.0f},
        AdjustCase{"NoWindowOfNegativeFrames",
                   1000,
                   k100us,
                   {},
                   -3,
                   300.0f,
                   500,
                   false,
                   {},
                   kAllOnce,
                   kNaN,
                   1000.0f},
        // Windows too short for the counter count as infinitely fast: the load keeps rising.
        AdjustCase{"ZeroMillisecondWindows",
                   1000,
                   0,
                   {},
                   20,
                   300.0f,
                   600,
                   false,
                   DiskOrder(30),
                   {8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
                   kInf,
                   kInf}),
    [](const testing::TestParamInfo<AdjustCase>& testInfo) { return testInfo.param.Name; });

TEST_F(DetectionStatesTest, AWindowTooShortToTimeGivesWayOnceTheLoadTellsOnTheClock) {
  // 1 µs a call: 20 frames of 10 draws last 0.2 ms at first; the load doubles until windows
  // take milliseconds and then until the rate falls below 300.
  device_->DrawCost = [](const TimedDrawCall&) { return kNsPerUs; };
  auto& adjust = State<Adjust>("AdjustFrameRate");
  SwitchTo("AdjustFrameRate");
  bool sawInfinity = false;
  for (int frames = 0; CurrentName() == "AdjustFrameRate" && frames < 100000; ++frames) {
    Frame();
    sawInfinity = sawInfinity || std::isinf(adjust.MeasuredFps);
  }
  EXPECT_TRUE(sawInfinity);
  EXPECT_EQ(CurrentName(), "StartTesting");
  EXPECT_LT(adjust.MeasuredFps, 300.0f);
  EXPECT_GT(adjust.MeasuredFps, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// StartTesting: the sweep over the fan sizes

// Draw cost by fan size: the first step whose UpTo is at least the size applies.
struct CostStep {
  std::int32_t UpTo;
  std::uint64_t Ns;
};

struct SweepCase {
  const char* Name;
  float Threshold;
  std::vector<CostStep> Costs;  // a call of a fan of N vertices
  FrameCost Frame;
  std::int32_t PreviousResult;  // DetectedCacheSize before the sweep
  std::int32_t LastMeasured;
  std::int32_t Detected;
  const char* SizeLabel;
  const char* PresentLabel;
};
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.Name;
}

class SweepTest : public DetectionStatesTest, public testing::WithParamInterface<SweepCase> {};

std::uint64_t CostOf(const std::vector<CostStep>& steps, std::int32_t size) {
  for (const CostStep& step : steps) {
    if (size <= step.UpTo) {
      return step.Ns;
    }
  }
  return steps.back().Ns;
}

TEST_P(SweepTest, TheSizeAfterTheLargestRelativeDropIsTheCacheSize) {
  const SweepCase& c = GetParam();
  Threshold = c.Threshold;
  frameCost_ = c.Frame;
  device_->DrawCost = [&](const TimedDrawCall& call) {
    if (CurrentName() == "StartTesting") {
      EXPECT_EQ(call.PrimitiveCount, 3333u);
    }
    return CostOf(c.Costs, static_cast<std::int32_t>(call.NumVertices));
  };
  app_->DetectedCacheSize = c.PreviousResult;
  app_->StatusText = "Detecting...";
  PrepareSweep(kAllOnce);
  auto& sweep = State<Sweep>("StartTesting");
  SwitchTo("StartTesting");
  EXPECT_EQ(app_->StatusText, "");

  Frame();
  EXPECT_EQ(app_->StatusText, "Testing for 3 element cache");
  RunWhile("StartTesting", 5000);
  ASSERT_EQ(CurrentName(), c.Detected >= 4 ? "StrategyTesting" : "Demo");

  for (std::int32_t size = 3; size <= 64; ++size) {
    EXPECT_TRUE(std::isfinite(sweep.SizeFps[size])) << size;
    EXPECT_TRUE(std::isfinite(sweep.SizeDrop[size])) << size;
    if (size <= c.LastMeasured) {
      EXPECT_GT(sweep.SizeFps[size], 0.0f) << size;
    } else {
      EXPECT_EQ(sweep.SizeFps[size], 0.0f) << size;
    }
  }
  // The sweep leaves the fan at the size after the last one measured.
  EXPECT_EQ(app_->FanVertexCount, c.Detected >= 4 ? c.LastMeasured + 1 : NumVertices);
  EXPECT_EQ(app_->DetectedCacheSize, c.Detected);
  EXPECT_EQ(app_->ReportData.DetectedCacheSize, c.Detected);
  EXPECT_EQ(Label(TMainLabel::DetectedVCacheSizeLabel), c.SizeLabel);
  EXPECT_THAT(Label(TMainLabel::DetectedVCacheLabel), testing::StartsWith(c.PresentLabel));
}

// 10 draws a frame and 20 frames a window: a call of C ns gives 1e8 / C frames per second.
constexpr std::uint64_t kRate400 = 250 * kNsPerUs;
constexpr std::uint64_t kRate200 = 500 * kNsPerUs;
constexpr std::uint64_t kRate100 = 1000 * kNsPerUs;
constexpr std::uint64_t kRate400Over3 = 750 * kNsPerUs;
constexpr std::uint64_t kRate50 = 2000 * kNsPerUs;
constexpr std::int32_t kAll = 1000;

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SweepTest,
    testing::Values(
        // The rule holds once size 18 is measured: 3 × rate(17) = 300 < rate(16) = 400.
        SweepCase{"FallToAQuarterAfter16",
                  3.0f,
                  {{16, kRate400}, {kAll, kRate100}},
                  {},
                  0,
                  18,
                  16,
                  "16",
                  "Yes"},
        // 3 × rate(17) equals rate(16): the strict rule never holds and no cache is found.
        SweepCase{"FallToExactlyAThird",
                  3.0f,
                  {{16, kRate400}, {kAll, kRate400Over3}},
                  {},
                  24,
                  63,
                  0,
                  "0",
                  "No"},
        SweepCase{"FullSweepBelowHalfThreshold",
                  0.4f,
                  {{16, kRate400}, {kAll, kRate100}},
                  {},
                  0,
                  63,
                  16,
                  "16",
                  "Yes"},
        SweepCase{"FullSweepTakesTheLargestDrop",
                  0.4f,
                  {{16, kRate400}, {31, kRate200}, {kAll, kRate50}},
                  {},
                  0,
                  63,
                  31,
                  "31",
                  "Yes"},
        SweepCase{"FullSweepTieGoesToTheSmallerSize",
                  0.4f,
                  {{10, kRate400}, {20, kRate200}, {kAll, kRate100}},
                  {},
                  0,
                  63,
                  10,
                  "10",
                  "Yes"},
        SweepCase{"AllRatesEqualFullSweep", 0.4f, {{kAll, kRate400}}, {}, 0, 63, 3, "3", "No"},
        SweepCase{"AllRatesEqualEarlyStop", 3.0f, {{kAll, kRate400}}, {}, 16, 63, 0, "0", "No"},
        SweepCase{"RatesRisingWithTheSize",
                  0.4f,
                  {{10, kRate50}, {20, kRate100}, {kAll, kRate400}},
                  {},
                  0,
                  63,
                  3,
                  "3",
                  "No"},
        // Draws of up to 16 vertices cost nothing; only the 20 µs a frame takes beyond its
        // draws tells on the clock, so those windows go on until the counter has moved: 20
        // to 50 frames in 1 ms, finite rates far above the 100 from size 17 on.
        SweepCase{"WindowsWithinOneMillisecond",
                  3.0f,
                  {{16, 0}, {kAll, kRate100}},
                  {20 * kNsPerUs, 0},
                  0,
                  18,
                  16,
                  "16",
                  "Yes"}),
    [](const testing::TestParamInfo<SweepCase>& testInfo) { return testInfo.param.Name; });

TEST_F(DetectionStatesTest, AWindowWithinOneMillisecondIsExtendedUntilTheCounterMoves) {
  // Draws are free and a frame costs 30 µs: the 20 frames take 0.6 ms, so the window goes
  // on to the frame that crosses the next millisecond and counts all of its frames.
  device_->DrawCost = [](const TimedDrawCall&) { return 0; };
  frameCost_.FixedNs = 30 * kNsPerUs;
  PrepareSweep(kAllOnce);
  auto& sweep = State<Sweep>("StartTesting");
  SwitchTo("StartTesting");
  int frames = 0;
  while (app_->FanVertexCount == 3 && frames < 1000) {
    Frame();
    ++frames;
  }
  // The window opened at 1000 ms; frame k ends at 1000 + 0.03 (k - 1) ms, so the 35th is the
  // first to end 1 ms later: 35 frames in 1 ms.
  EXPECT_EQ(frames, 35);
  EXPECT_FLOAT_EQ(sweep.SizeFps[3], 35000.0f);
}

TEST_F(DetectionStatesTest, FindBestDropWithOneSizeMeasuredKeepsSizeThree) {
  PrepareSweep(kAllOnce);
  auto& sweep = State<Sweep>("StartTesting");
  SwitchTo("StartTesting");
  sweep.SizeFps[3] = 100.0f;
  sweep.BestDrop = 5.0f;
  sweep.FindBestDrop();
  EXPECT_EQ(sweep.BestSize, 3);
  EXPECT_EQ(sweep.BestDrop, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// StrategyTesting: three streams, the verdict

// Which of the generator's streams a draw reads.
std::optional<std::uint8_t> StreamKindOf(const TCacheStrategyIndexGenerator& generator,
                                         std::span<const WORD> indices) {
  for (std::uint8_t kind = 0; kind <= 2; ++kind) {
    const auto& stream = generator.StreamIndices(kind);
    if (indices.size() == stream.size() &&
        std::equal(indices.begin(), indices.end(), stream.begin())) {
      return kind;
    }
  }
  return std::nullopt;
}

// 10 draws a frame: a call of ceil(1e8 / rate) ns gives a window of 78 frames that lasts
// 78000 / rate ms; with 78 frames the rates 400, 390, 325, 260 and 250 are whole milliseconds.
std::uint64_t CallNsForRate(float rate) {
  return static_cast<std::uint64_t>(std::ceil(1e8 / static_cast<double>(rate)));
}

struct VerdictCase {
  const char* Name;
  float SimLRU;
  float SimFIFO;
  float Probe;
  bool IsFIFO;
};
void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.Name;
}

class StrategyVerdictTest : public DetectionStatesTest,
                            public testing::WithParamInterface<VerdictCase> {};

TEST_P(StrategyVerdictTest, TheProbeIsJudgedByTheNearerReplayStream) {
  const VerdictCase& c = GetParam();
  TestEveryNFrames = 78;
  const TCacheStrategyIndexGenerator streams(16, 100);
  std::vector<std::uint8_t> kinds;
  device_->DrawCost = [&](const TimedDrawCall& call) {
    if (CurrentName() != "StrategyTesting") {
      return std::uint64_t{0};
    }
    const std::optional<std::uint8_t> kind = StreamKindOf(streams, call.Indices);
    EXPECT_TRUE(kind.has_value());
    EXPECT_EQ(call.NumVertices, 100u);
    EXPECT_EQ(call.MinIndex, 0u);
    EXPECT_EQ(call.PrimitiveCount, 3333u);
    if (!kind) {
      return std::uint64_t{0};
    }
    if (kinds.empty() || kinds.back() != *kind) {
      kinds.push_back(*kind);
    }
    const float rates[] = {c.SimLRU, c.SimFIFO, c.Probe};
    return CallNsForRate(rates[*kind]);
  };
  app_->DetectedCacheSize = 16;
  app_->FanVertexCount = 19;  // as the sweep leaves it
  app_->RebuildGeometry();
  view_.SetLabelCaption(TMainLabel::DetectedVCacheLabel, "Yes");
  auto& strategy = State<Strategy>("StrategyTesting");

  SwitchTo("StrategyTesting");
  ASSERT_EQ(CurrentName(), "StrategyTesting");
  EXPECT_EQ(app_->StatusText, "Testing for cache replace strategy...");
  EXPECT_NE(strategy.Generator, nullptr);
  EXPECT_THAT(device_->CullModeChanges, ElementsAre(D3DCULL_NONE));
  const auto* vertices =
      static_cast<const ardentis::fakes::TimedVertexBuffer*>(app_->VertexBuffer.Get());
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertices->Data.size(), 100u * sizeof(TFanVertex));

  const int frames = RunWhile("StrategyTesting", 1000);
  // Three windows of 78 frames; the check of the next frame finishes the state.
  EXPECT_EQ(frames, 3 * 78 + 1);
  EXPECT_EQ(CurrentName(), "Demo");
  EXPECT_THAT(kinds, ElementsAre(0, 1, 2));
  EXPECT_EQ(device_->RejectedDraws, 0u);
  EXPECT_EQ(strategy.Generator, nullptr);
  EXPECT_THAT(device_->CullModeChanges, ElementsAre(D3DCULL_NONE, D3DCULL_CCW));

  EXPECT_EQ(app_->ReportData.SimLRUFps, c.SimLRU);
  EXPECT_EQ(app_->ReportData.SimFIFOFps, c.SimFIFO);
  EXPECT_EQ(app_->ReportData.HardwareFps, c.Probe);
  EXPECT_EQ(app_->ReportData.StrategyIsFIFO, c.IsFIFO);
  EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), c.IsFIFO ? "Yes [FIFO]" : "Yes [LRU]");
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, StrategyVerdictTest,
    testing::Values(VerdictCase{"ProbeNearTheLRUReplay", 400.0f, 250.0f, 390.0f, false},
                    VerdictCase{"ProbeNearTheFIFOReplay", 400.0f, 250.0f, 260.0f, true},
                    VerdictCase{"TieIsLRU", 400.0f, 250.0f, 325.0f, false},
                    VerdictCase{"FasterFIFOReplay", 250.0f, 400.0f, 390.0f, true}),
    [](const testing::TestParamInfo<VerdictCase>& testInfo) { return testInfo.param.Name; });

TEST_F(DetectionStatesTest, StrategyWindowsWithinOneMillisecondStayFinite) {
  device_->DrawCost = [](const TimedDrawCall&) { return 0; };
  frameCost_.FixedNs = 10 * kNsPerUs;
  app_->DetectedCacheSize = 16;
  auto& strategy = State<Strategy>("StrategyTesting");
  SwitchTo("StrategyTesting");
  RunWhile("StrategyTesting", 10000);
  EXPECT_EQ(CurrentName(), "Demo");
  for (float rate : {strategy.SimLRUFps, strategy.SimFIFOFps, strategy.HardwareFps}) {
    EXPECT_TRUE(std::isfinite(rate));
    EXPECT_GT(rate, 0.0f);
  }
  EXPECT_TRUE(std::isfinite(app_->ReportData.HardwareFps));
}

// Sizes for which no streams can be built pass straight through to Demo.
struct PassThroughCase {
  std::int32_t DetectedSize;
  bool Tested;
};

class StrategySizeTest : public DetectionStatesTest,
                         public testing::WithParamInterface<PassThroughCase> {};

TEST_P(StrategySizeTest, OnlySizesTheGeneratorCanBuildAreTested) {
  const PassThroughCase& c = GetParam();
  device_->DrawCost = [](const TimedDrawCall&) { return 100 * kNsPerUs; };
  app_->DetectedCacheSize = c.DetectedSize;
  app_->StatusText = "Testing for 20 element cache";
  app_->ReportData.StrategyTested = true;  // from an earlier run
  app_->ReportData.StrategyIsFIFO = true;
  app_->ReportData.SimLRUFps = 1.0f;
  app_->ReportData.SimFIFOFps = 2.0f;
  app_->ReportData.HardwareFps = 3.0f;
  view_.SetLabelCaption(TMainLabel::DetectedVCacheLabel, "Yes");

  SwitchTo("StrategyTesting");
  if (c.Tested) {
    EXPECT_EQ(CurrentName(), "StrategyTesting");
    EXPECT_EQ(app_->StatusText, "Testing for cache replace strategy...");
    EXPECT_THAT(device_->CullModeChanges, ElementsAre(D3DCULL_NONE));
    RunWhile("StrategyTesting", 1000);
    EXPECT_EQ(CurrentName(), "Demo");
    EXPECT_THAT(Label(TMainLabel::DetectedVCacheLabel), testing::StartsWith("Yes ["));
    EXPECT_GT(app_->ReportData.HardwareFps, 0.0f);
    EXPECT_TRUE(app_->ReportData.StrategyTested);
    return;
  }
  // On the same frame in Demo, with nothing of the test done on the way.
  EXPECT_EQ(CurrentName(), "Demo");
  EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), "Yes");
  EXPECT_THAT(device_->CullModeChanges, testing::IsEmpty());
  EXPECT_EQ(State<Strategy>("StrategyTesting").Generator, nullptr);
  // The report holds no strategy of an earlier run.
  EXPECT_FALSE(app_->ReportData.StrategyTested);
  EXPECT_FALSE(app_->ReportData.StrategyIsFIFO);
  EXPECT_EQ(app_->ReportData.SimLRUFps, 0.0f);
  EXPECT_EQ(app_->ReportData.SimFIFOFps, 0.0f);
  EXPECT_EQ(app_->ReportData.HardwareFps, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StrategySizeTest,
                         testing::Values(PassThroughCase{-1, false}, PassThroughCase{0, false},
                                         PassThroughCase{3, false}, PassThroughCase{4, false},
                                         PassThroughCase{5, false}, PassThroughCase{6, true},
                                         PassThroughCase{95, true}, PassThroughCase{96, false}),
                         [](const testing::TestParamInfo<PassThroughCase>& testInfo) {
                           const std::int32_t size = testInfo.param.DetectedSize;
                           return size < 0 ? "Minus" + std::to_string(-size)
                                           : "Size" + std::to_string(size);
                         });

// ---------------------------------------------------------------------------------------------
// Demo: the glide in and the snapshot

struct DemoCase {
  const char* Name;
  float From;
  std::vector<std::pair<DWORD, float>> Glide;
};
void PrintTo(const DemoCase& c, std::ostream* os) {
  *os << c.Name;
}

class DemoTest : public DetectionStatesTest, public testing::WithParamInterface<DemoCase> {};

TEST_P(DemoTest, TheCameraGlidesLinearlyToTheDemoDistance) {
  const DemoCase& c = GetParam();
  std::vector<TimedDrawCall> draws;
  device_->DrawCost = [&](const TimedDrawCall& call) {
    draws.push_back(call);
    return 0;
  };
  app_->CameraDistance = c.From;
  app_->FanVertexCount = 19;
  SetRepeatCounts({8, 8, 8, 8, 8, 8, 8, 4, 4, 4});
  app_->ReportData.DetectedCacheSize = 16;
  app_->ReportData.StrategyIsFIFO = true;
  const std::uint64_t entry = clock_.Nanoseconds() / kNsPerMs;
  SwitchTo("Demo");
  EXPECT_EQ(app_->StatusText, "Everything is done...");
  EXPECT_THAT(CurrentRepeatCounts(), ElementsAreArray(kAllOnce));
  EXPECT_EQ(app_->FanVertexCount, NumVertices);
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, 16);
  EXPECT_TRUE(ReportSnapshot.StrategyIsFIFO);

  for (const auto& [t, distance] : c.Glide) {
    clock_.SetMilliseconds(entry + t);
    app_->ReportData.HardwareFps = static_cast<float>(t);
    draws.clear();
    Frame();
    ASSERT_EQ(CurrentName(), "Demo");
    EXPECT_NEAR(app_->CameraDistance, distance, 1e-4f * distance) << "at " << t << " ms";
    // The snapshot follows the record every frame.
    EXPECT_EQ(ReportSnapshot.HardwareFps, static_cast<float>(t));
    ASSERT_EQ(draws.size(), 10u);
    EXPECT_EQ(draws[0].PrimitiveCount, 160u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Glides, DemoTest,
    testing::Values(
        DemoCase{"From160",
                 160.0f,
                 {{0, 160.0f},
                  {1500, 87.5f},
                  {2999, 160.0f - 145.0f * 2999 / 3000},
                  {3000, 15.0f},
                  {60000, 15.0f}}},
        // The lower bound is the only one: from below, the camera is held at the
        // bound until the glide, running outwards, passes it.
        DemoCase{"FromBelow", 5.0f, {{0, 15.0f}, {1500, 15.0f}, {3000, 15.0f}, {6000, 25.0f}}}),
    [](const testing::TestParamInfo<DemoCase>& testInfo) { return testInfo.param.Name; });

// ---------------------------------------------------------------------------------------------
// Whole sequences on a modeled cache, and Retest in every state

struct SequenceCase {
  const char* Name;
  bool LRU;
  std::int32_t Size;
};
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.Name;
}

class ModeledCacheTest : public DetectionStatesTest {
 protected:
  void UseCache(bool lru, std::int32_t size) {
    // Beyond its draws a frame costs 1 ms, so the intro takes some 1600 frames.
    frameCost_.FixedNs = kNsPerMs;
    device_->DrawCost = CacheCostModel(lru, size, *device_);
  }

  void ExpectResult(std::int32_t size, bool lru) {
    EXPECT_EQ(app_->DetectedCacheSize, size);
    EXPECT_EQ(app_->ReportData.DetectedCacheSize, size);
    EXPECT_EQ(app_->ReportData.StrategyIsFIFO, !lru);
    EXPECT_EQ(Label(TMainLabel::DetectedVCacheSizeLabel), std::to_string(size));
    EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), lru ? "Yes [LRU]" : "Yes [FIFO]");
    EXPECT_EQ(device_->RejectedDraws, 0u);
  }
};

class SequenceTest : public ModeledCacheTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTest, FromCalibratorToDemoTheModeledCacheIsFound) {
  const SequenceCase& c = GetParam();
  UseCache(c.LRU, c.Size);
  RunUntil("Demo", 20000);
  ExpectResult(c.Size, c.LRU);
  Frame();
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, c.Size);
  EXPECT_EQ(ReportSnapshot.StrategyIsFIFO, !c.LRU);
}

INSTANTIATE_TEST_SUITE_P(Caches, SequenceTest,
                         testing::Values(SequenceCase{"Fifo16", false, 16},
                                         SequenceCase{"Lru24", true, 24},
                                         SequenceCase{"Lru8", true, 8}),
                         [](const testing::TestParamInfo<SequenceCase>& testInfo) {
                           return testInfo.param.Name;
                         });

struct RetestCase {
  const char* State;
  int FramesInside;  // frames run in the state before Retest
};

class RetestInStateTest : public ModeledCacheTest,
                          public testing::WithParamInterface<RetestCase> {};

TEST_P(RetestInStateTest, RetestRestartsFromTheIntroAndTheRerunFindsTheCacheAgain) {
  const RetestCase& c = GetParam();
  UseCache(false, 16);
  if (std::string(c.State) != "Calibrator") {
    RunUntil(c.State, 20000);
  }
  for (int i = 0; i < c.FramesInside && CurrentName() == c.State; ++i) {
    Frame();
  }
  ASSERT_EQ(CurrentName(), c.State);
  const std::string presentBefore = Label(TMainLabel::DetectedVCacheLabel);
  const std::int32_t sizeBefore = app_->DetectedCacheSize;
  auto& strategy = State<Strategy>("StrategyTesting");

  Retest();
  EXPECT_EQ(CurrentName(), "Intro");
  EXPECT_EQ(app_->StatusText, "");
  EXPECT_EQ(app_->FanVertexCount, NumVertices);
  EXPECT_THAT(CurrentRepeatCounts(), ElementsAreArray(kAllOnce));
  EXPECT_EQ(app_->ReportData.DetectedCacheSize, 0);
  EXPECT_EQ(ReportSnapshot.DetectedCacheSize, 0);
  // The size itself is kept until a sweep stores another.
  EXPECT_EQ(app_->DetectedCacheSize, sizeBefore);
  EXPECT_EQ(strategy.Generator, nullptr);
  EXPECT_EQ(device_->CullMode, static_cast<DWORD>(D3DCULL_CCW));
  const std::string state = c.State;
  if (state == "StartTesting") {
    // Leaving the sweep shows what DetectedCacheSize holds: nothing found yet.
    EXPECT_EQ(Label(TMainLabel::DetectedVCacheSizeLabel), "0");
    EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), "No");
  } else if (state == "StrategyTesting") {
    // The verdict from the rates measured so far: with only the LRU replay's rate, FIFO.
    EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), presentBefore + " [FIFO]");
  } else {
    EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), presentBefore);
  }

  // The rerun starts every state afresh.
  RunUntil("AdjustFrameRate", 20000);
  auto& adjust = State<Adjust>("AdjustFrameRate");
  EXPECT_EQ(adjust.DiskIndex, 0);
  EXPECT_THAT(CurrentRepeatCounts(), ElementsAreArray(kAllOnce));
  EXPECT_EQ(Label(TMainLabel::DetectedVCacheLabel), "Detecting...");
  RunUntil("StartTesting", 20000);
  auto& sweep = State<Sweep>("StartTesting");
  EXPECT_EQ(app_->FanVertexCount, 3);
  for (std::int32_t size = 3; size <= 64; ++size) {
    EXPECT_EQ(sweep.SizeFps[size], 0.0f) << size;
  }
  RunUntil("Demo", 20000);
  ExpectResult(16, false);
}

// The sweep and the strategy test publish what they measure into the application's reuse
// record as they go; a Retest starts it afresh, so the rerun shows nothing of the run before
// (no rates before its sweep, no strategy before its strategy test has finished).
TEST_F(ModeledCacheTest, TheStatesPublishTheirTimedResultsAsTheyGoAndARetestClearsThem) {
  UseCache(true, 16);
  const ardentis::analysis::TimedReuse& timed = app_->ReuseData.timed;
  auto& sweep = State<Sweep>("StartTesting");
  RunUntil("StartTesting", 20000);
  std::size_t measured = 0;
  while (CurrentName() == "StartTesting") {
    Frame();
    // Each measured size at once, as the sweep's own table has it.
    for (std::int32_t size = Sweep::FirstSize; size < app_->FanVertexCount; ++size) {
      ASSERT_EQ(timed.rates.count(static_cast<std::uint32_t>(size)), 1u) << size;
      EXPECT_EQ(timed.rates.at(static_cast<std::uint32_t>(size)), sweep.SizeFps[size]);
    }
    measured = timed.rates.size();
    if (CurrentName() == "StartTesting") {
      EXPECT_FALSE(timed.strategy.has_value());
    }
  }
  EXPECT_GT(measured, 14u);
  EXPECT_EQ(timed.size, 16u);
  RunUntil("Demo", 20000);
  EXPECT_EQ(timed.strategy, ardentis::analysis::kLruPolicy);
  EXPECT_THAT(timed.strategyRates,
              ElementsAre(app_->ReportData.SimLRUFps, app_->ReportData.SimFIFOFps,
                          app_->ReportData.HardwareFps));
  EXPECT_EQ(timed.threshold, Threshold);
  EXPECT_TRUE(app_->ReuseCounted);
  EXPECT_EQ(ReuseSnapshot.timed.rates, timed.rates);
  EXPECT_EQ(ReuseSnapshot.timed.strategy, timed.strategy);

  Retest();
  EXPECT_TRUE(timed.rates.empty());
  EXPECT_EQ(timed.size, 0u);
  EXPECT_FALSE(timed.strategy.has_value());
  EXPECT_TRUE(timed.strategyRates.empty());
  EXPECT_EQ(timed.threshold, Threshold);
  EXPECT_FALSE(app_->ReuseCounted);
  RunUntil("StrategyTesting", 20000);
  while (CurrentName() == "StrategyTesting") {
    EXPECT_FALSE(timed.strategy.has_value());
    EXPECT_TRUE(timed.strategyRates.empty());
    Frame();
  }
  EXPECT_EQ(timed.strategy, ardentis::analysis::kLruPolicy);
  ReuseSnapshot = {};
}

INSTANTIATE_TEST_SUITE_P(EveryState, RetestInStateTest,
                         testing::Values(RetestCase{"Calibrator", 0}, RetestCase{"Intro", 10},
                                         RetestCase{"AdjustFrameRate", 50},
                                         RetestCase{"StartTesting", 100},
                                         RetestCase{"StrategyTesting", 30}, RetestCase{"Demo", 10}),
                         [](const testing::TestParamInfo<RetestCase>& testInfo) {
                           return testInfo.param.State;
                         });

}  // namespace

// ---------------------------------------------------------------------------------------------
// ReuseCounting on a device that does not count

namespace {

TEST_F(DetectionStatesTest, ReuseCountingPassesThroughWithTheTimedResultsWhenNothingCounts) {
  ardentis::analysis::TimedReuse& timed = app_->ReuseData.timed;
  timed.rates = {{3, 500.0}, {17, 100.0}};
  timed.size = 16;
  timed.strategy = ardentis::analysis::kFifoPolicy;
  timed.strategyRates = {400.0, 250.0, 260.0};
  SwitchTo("ReuseCounting");
  EXPECT_EQ(CurrentName(), "Demo");  // in the same frame
  EXPECT_TRUE(app_->ReuseCounted);
  const auto& record = ReuseSnapshot;
  EXPECT_EQ(record.counted.kind, ardentis::analysis::ReuseKind::Unavailable);
  EXPECT_EQ(record.counted.agreesWithTiming, std::nullopt);
  EXPECT_EQ(view_.ReuseAnalysis,
            "Counting not available: this adapter does not count the vertices it shades.");
  EXPECT_EQ(record.timed.size, 16u);
  EXPECT_EQ(record.timed.strategy, ardentis::analysis::kFifoPolicy);
  EXPECT_THAT(record.timed.strategyRates, ElementsAre(400.0, 250.0, 260.0));
  EXPECT_THAT(record.timed.rates, ElementsAre(std::pair<const std::uint32_t, double>(3, 500.0),
                                              std::pair<const std::uint32_t, double>(17, 100.0)));
  EXPECT_EQ(app_->ReuseData.counted.kind, ardentis::analysis::ReuseKind::Unavailable);
  ReuseSnapshot = {};
}

}  // namespace
