// Pacing to the cost model on a clock that is not virtual: a paced call lasts the longer of
// its own work and its modeled cost, long waits sleep and short ones spin, the overshoot of
// one wait is not added to the next, the time a call's work stood while another process had
// the processor is paid back by the next calls, and the device paces its draws and Presents
// only on a real clock and only while pacing is on.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/software/CostModel.h"
#include "platform/d3d8/software/Pacing.h"
#include "platform/win/Clock.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::software;
using namespace ardentis::d3d8::harness;
using ardentis::platform::Clock;
using ardentis::platform::FakeClock;
using ardentis::platform::InstallClock;

namespace {

constexpr std::uint64_t kReadStep = 100;  // nanoseconds a reading of the wall clock takes

// A hand-driven clock that stands for the real one: not virtual, every reading takes a little
// processor time, and a sleep lets its time pass without the processor (plus an overshoot, as
// a kernel's timer may add).
class WallClock : public FakeClock {
 public:
  bool IsVirtual() const override { return false; }
  std::uint64_t Nanoseconds() override {
    const std::uint64_t now = FakeClock::Nanoseconds();
    SetNanoseconds(now + kReadStep);
    return now;
  }
  void Advance(std::uint64_t nanoseconds) override {
    (void)nanoseconds;
    ++advances;
  }
  void SleepFor(std::uint64_t nanoseconds) override {
    sleeps.push_back(nanoseconds);
    Stall(nanoseconds + sleepOvershoot);
  }
  // Time passing while the caller works.
  void Work(std::uint64_t nanoseconds) { SetNanoseconds(FakeClock::Nanoseconds() + nanoseconds); }
  std::uint64_t Peek() { return FakeClock::Nanoseconds(); }

  std::vector<std::uint64_t> sleeps;
  std::uint64_t sleepOvershoot = 0;
  int advances = 0;
};

// ---- The pacer on its own

struct PaceCase {
  const char* name;
  std::uint64_t work;  // nanoseconds the call's own work takes
  std::uint64_t cost;  // nanoseconds the model gives it
};

class PacerTest : public testing::TestWithParam<PaceCase> {
 protected:
  // One call: its start, its work, then the pacer; the wall time from start to return.
  std::uint64_t Call(std::uint64_t work, std::uint64_t cost) {
    const std::uint64_t start = clock.Peek();
    const Pacer::Mark mark = Pacer::Start(clock);
    clock.Work(work);
    pacer.Finish(clock, mark, cost * 1000);
    return clock.Peek() - start;
  }

  WallClock clock;
  Pacer pacer;
};

TEST_P(PacerTest, ACallLastsTheLongerOfItsWorkAndItsCost) {
  const PaceCase c = GetParam();
  clock.SetNanoseconds(5'000'000'000);
  const std::uint64_t wall = Call(c.work, c.cost);
  const std::uint64_t expected = std::max(c.work + kReadStep, c.cost);
  EXPECT_GE(wall, expected);
  EXPECT_LE(wall, expected + 2 * kReadStep);
  // A long wait is slept whole, with no spin after it: spinning would take processor time
  // from the calls' work when the processor is shared. A short one is spun.
  if (c.cost > c.work + Pacer::kSpinNanoseconds + 2 * kReadStep) {
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(clock.sleeps[0]), static_cast<double>(c.cost - c.work),
                2.0 * kReadStep);
  } else {
    EXPECT_TRUE(clock.sleeps.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacerTest,
    testing::Values(PaceCase{"NoWorkShortCost", 0, 5'000}, PaceCase{"NoWorkLongCost", 0, 2'700'000},
                    PaceCase{"WorkBelowCost", 300'000, 520'000},
                    PaceCase{"WorkJustBelowCost", 150'000, 160'000},
                    PaceCase{"WaitJustAboveASpin", 100'000,
                             100'000 + Pacer::kSpinNanoseconds + 3 * kReadStep},
                    PaceCase{"WorkAboveCost", 900'000, 520'000}, PaceCase{"ZeroCost", 1'000, 0}),
    [](const testing::TestParamInfo<PaceCase>& testInfo) {
      return std::string(testInfo.param.name);
    });

TEST(PacerTimeLine, TheOvershootOfAWaitIsNotAddedToTheNext) {
  WallClock clock;
  clock.sleepOvershoot = 60'000;  // every sleep wakes 60 µs after its target (timer slack)
  Pacer pacer;
  const std::uint64_t first = clock.Peek();
  constexpr int kCalls = 20;
  constexpr std::uint64_t kCost = 1'000'000;
  for (int i = 0; i < kCalls; ++i) {
    pacer.Finish(clock, Pacer::Start(clock), kCost * 1000);
  }
  const std::uint64_t elapsed = clock.Peek() - first;
  EXPECT_GE(elapsed, kCalls * kCost);
  EXPECT_LE(elapsed, kCalls * kCost + 60'000 + 4 * kCalls * kReadStep)
      << "one overshoot in all, not one a call";
}

TEST(PacerTimeLine, ManyShortCallsAreSpunForAndAddUpToTheirCost) {
  WallClock clock;
  Pacer pacer;
  const std::uint64_t first = clock.Peek();
  constexpr int kCalls = 1000;
  // 1.5005 µs each: the half nanoseconds are carried, not lost.
  for (int i = 0; i < kCalls; ++i) {
    pacer.Finish(clock, Pacer::Start(clock), 1'500'500);
  }
  const std::uint64_t elapsed = clock.Peek() - first;
  EXPECT_GE(elapsed, 1'500'500u);
  // Each call's own readings are its work; no wait adds to it.
  EXPECT_LE(elapsed, 1'500'500u + 2 * kCalls * kReadStep);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(PacerTimeLine, AProcessorSlowerThanTheModelIsNotPaidBackLater) {
  WallClock clock;
  Pacer pacer;
  Pacer::Mark mark = Pacer::Start(clock);
  clock.Work(2'000'000);  // twice the cost
  pacer.Finish(clock, mark, 1'000'000'000);
  EXPECT_EQ(pacer.Owed(), 0u);
  const std::uint64_t start = clock.Peek();
  pacer.Finish(clock, Pacer::Start(clock), 1'000'000'000);
  EXPECT_GE(clock.Peek() - start, 1'000'000u) << "the second call still takes its cost";
}

TEST(PacerTimeLine, AGapBetweenCallsIsNotCredited) {
  WallClock clock;
  Pacer pacer;
  pacer.Finish(clock, Pacer::Start(clock), 100'000'000);
  clock.Work(5'000'000);   // the program does other things
  clock.Stall(3'000'000);  // and waits for the processor between calls
  const std::uint64_t start = clock.Peek();
  pacer.Finish(clock, Pacer::Start(clock), 100'000'000);
  EXPECT_GE(clock.Peek() - start, 100'000u);
}

// The sweep's draw that fits the cache on a processor shared with another process: the
// work takes half the cost, and one draw's work stands for 2 ms while the other process runs.
struct StallCase {
  const char* name;
  std::uint64_t stall;     // nanoseconds the third call's work stands
  std::uint64_t lost;      // nanoseconds never paid back: beyond the most that is owed
  std::uint64_t owedLeft;  // nanoseconds still owed after the ten calls
};

class PacerStallTest : public testing::TestWithParam<StallCase> {};

TEST_P(PacerStallTest, TheNextCallsPayBackTheTimeAStalledCallLost) {
  const StallCase c = GetParam();
  constexpr std::uint64_t kWork = 250'000, kCost = 520'000;
  constexpr int kCalls = 10;
  WallClock clock;
  Pacer pacer;
  const std::uint64_t first = clock.Peek();
  for (int i = 0; i < kCalls; ++i) {
    const std::uint64_t start = clock.Peek();
    const Pacer::Mark mark = Pacer::Start(clock);
    clock.Work(kWork / 2);
    if (i == 2) {
      clock.Stall(c.stall);
    }
    clock.Work(kWork / 2);
    pacer.Finish(clock, mark, kCost * 1000);
    if (i == 2) {
      EXPECT_GE(clock.Peek() - start, kWork + c.stall) << "the stalled call itself is late";
    }
  }
  const std::uint64_t elapsed = clock.Peek() - first;
  // The calls take their cost, and what was not paid back yet or will never be.
  EXPECT_GE(elapsed, kCalls * kCost + c.lost + c.owedLeft - 4 * kCalls * kReadStep);
  EXPECT_LE(elapsed, kCalls * kCost + c.lost + c.owedLeft + 4 * kCalls * kReadStep);
  EXPECT_NEAR(static_cast<double>(pacer.Owed()), static_cast<double>(c.owedLeft),
              4.0 * kCalls * kReadStep);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, PacerStallTest,
    testing::Values(
        // 2 ms late at the third call; the seven calls after it have 270 µs of room each.
        StallCase{"PaidBackWithinTheCalls", 2'000'000, 0, 0},
        // More than the seven calls' room: what is left is still owed after them.
        StallCase{"OwedBeyondTheCalls", 3'000'000, 0, 3'000'000 + 250'000 - 520'000 - 7 * 270'000},
        // Beyond the most that is owed: the rest is lost, as on a slower processor.
        StallCase{"LostBeyondTheMostOwed", Pacer::kMaxOwedNanoseconds + 6'000'000,
                  6'000'000 + 250'000 - 520'000, Pacer::kMaxOwedNanoseconds - 7 * 270'000}),
    [](const testing::TestParamInfo<StallCase>& testInfo) {
      return std::string(testInfo.param.name);
    });

TEST(PacerTimeLine, OnASlowerProcessorOnlyTheStallIsOwed) {
  WallClock clock;
  Pacer pacer;
  const Pacer::Mark mark = Pacer::Start(clock);
  clock.Work(900'000);  // the cost is 520 µs
  clock.Stall(1'000'000);
  pacer.Finish(clock, mark, 520'000'000);
  EXPECT_NEAR(static_cast<double>(pacer.Owed()), 1'000'000.0, 2.0 * kReadStep);
}

// A test's hand-set clock that never moves: a wait still ends, after about its real time.
TEST(PacerTimeLine, AClockThatDoesNotMoveEndsTheWait) {
  class HeldClock : public FakeClock {
   public:
    bool IsVirtual() const override { return false; }
  } clock;
  Pacer pacer;
  pacer.Finish(clock, Pacer::Start(clock), 100'000'000);
  SUCCEED();
}

// ---- The device

class DevicePacingTest : public testing::Test {
 protected:
  void SetUp() override { InstallClock(&clock); }
  void TearDown() override { InstallClock(nullptr); }

  // A fan of n vertices drawn once with 3333 triangles; the wall time of the draw call.
  std::uint64_t FanDraw(int n) {
    auto vertices = harness.VertexBuffer(FlatFanVertices(n), kFanFvf);
    auto indices = harness.IndexBuffer(FanIndices(n, 9999));
    harness.BindIndexed(vertices, indices);
    EXPECT_EQ(harness.device->BeginScene(), D3D_OK);
    EXPECT_TRUE(ResetDeviceStatistics(harness.device.Get()));
    const std::uint64_t before = clock.Nanoseconds();
    EXPECT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n, 0, 3333), D3D_OK);
    const std::uint64_t after = clock.Peek();
    EXPECT_EQ(harness.device->EndScene(), D3D_OK);
    return after - before;
  }

  WallClock clock;
  DeviceHarness harness{ardentis::reuse::FifoConfig{16}};
};

TEST_F(DevicePacingTest, ADrawLastsItsModeledCost) {
  ASSERT_EQ(harness.result, D3D_OK);
  for (int n : {16, 17}) {
    const std::uint64_t wall = FanDraw(n);
    const std::uint64_t modeled = harness.Statistics().ModeledNanoseconds;
    EXPECT_GE(wall, modeled) << n;
    EXPECT_LE(wall, modeled + 4 * kReadStep) << n;
  }
  EXPECT_EQ(clock.advances, 0) << "a clock that is not virtual is not advanced";
}

TEST_F(DevicePacingTest, AFailedDrawIsNotPaced) {
  ASSERT_EQ(harness.result, D3D_OK);
  const std::uint64_t before = clock.Nanoseconds();
  EXPECT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1),
            D3DERR_INVALIDCALL);  // outside a scene
  EXPECT_LE(clock.Peek() - before, 2 * kReadStep);
}

TEST_F(DevicePacingTest, SwitchedOffTheDeviceRunsAtTheProcessorsSpeed) {
  ASSERT_EQ(harness.result, D3D_OK);
  ASSERT_TRUE(SetDevicePacing(harness.device.Get(), false));
  EXPECT_LE(FanDraw(17), kReadStep) << "not even a reading of the clock";
  ASSERT_TRUE(SetDevicePacing(harness.device.Get(), true));
  EXPECT_GE(FanDraw(17), harness.Statistics().ModeledNanoseconds);
}

// The frame sink's work stands for the processor's time in Present.
class WorkingSink : public ardentis::platform::FrameSink {
 public:
  WorkingSink(WallClock& clock, std::uint64_t work) : clock_(clock), work_(work) {}
  void ShowFrame(const ardentis::platform::PresentedFrame&) override { clock_.Work(work_); }

 private:
  WallClock& clock_;
  std::uint64_t work_;
};

class PresentPacingTest : public DevicePacingTest,
                          public testing::WithParamInterface<std::uint64_t> {};

TEST_P(PresentPacingTest, APresentLastsTheLongerOfItsWorkAndItsCost) {
  ASSERT_EQ(harness.result, D3D_OK);
  WorkingSink sink(clock, GetParam());
  SetFrameSink(harness.window, &sink);
  const std::uint64_t cost = kSoftwareCostModel.presentPicoseconds / 1000;
  const std::uint64_t before = clock.Nanoseconds();
  ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const std::uint64_t wall = clock.Peek() - before;
  const std::uint64_t expected = std::max(GetParam(), cost);
  EXPECT_GE(wall, expected);
  EXPECT_LE(wall, expected + 4 * kReadStep);
  SetFrameSink(harness.window, nullptr);
}

INSTANTIATE_TEST_SUITE_P(SinkWork, PresentPacingTest,
                         testing::Values(0u, 30'000u, 99'000u, 250'000u, 1'000'000u));

// Another process takes the processor while Present shows the frame.
class StallingSink : public ardentis::platform::FrameSink {
 public:
  StallingSink(WallClock& clock, std::uint64_t stall) : clock_(clock), stall_(stall) {}
  void ShowFrame(const ardentis::platform::PresentedFrame&) override { clock_.Stall(stall_); }

 private:
  WallClock& clock_;
  std::uint64_t stall_;
};

TEST_F(DevicePacingTest, TheNextDrawPaysBackWhatAStalledPresentLost) {
  ASSERT_EQ(harness.result, D3D_OK);
  constexpr std::uint64_t kStall = 300'000;
  StallingSink sink(clock, kStall);
  SetFrameSink(harness.window, &sink);
  const std::uint64_t before = clock.Peek();
  ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_GE(clock.Peek() - before, kStall);
  const std::uint64_t late = kStall - kSoftwareCostModel.presentPicoseconds / 1000;
  const std::uint64_t wall = FanDraw(16);
  const std::uint64_t modeled = harness.Statistics().ModeledNanoseconds;
  EXPECT_GE(wall, modeled - late);
  EXPECT_LE(wall, modeled - late + 8 * kReadStep);
  SetFrameSink(harness.window, nullptr);
}

// With a virtual clock the device moves it by the cost and never waits on it.
TEST(DevicePacingOnAVirtualClock, TheClockIsAdvancedNotWaitedOn) {
  class CountingClock : public FakeClock {
   public:
    std::uint64_t Nanoseconds() override {
      ++readings;
      return FakeClock::Nanoseconds();
    }
    void SleepFor(std::uint64_t) override { ++sleeps; }
    int readings = 0;
    int sleeps = 0;
  } clock;
  InstallClock(&clock);
  {
    DeviceHarness harness;
    ASSERT_EQ(harness.result, D3D_OK);
    ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(clock.readings, 0);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(clock.FakeClock::Nanoseconds(), kSoftwareCostModel.presentPicoseconds / 1000);
  }
  InstallClock(nullptr);
}

}  // namespace
