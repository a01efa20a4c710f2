/*
 * Checks the arithmetic of FrameTimer against a fake clock moved by hand, so the expected values
 * are sums of the steps taken. The timer keeps its state between calls and outside the fixture,
 * which is why it is reset before and after each case. ElapsedTime measures from a mark that the
 * query itself moves, so the order of the calls within a case matters.
 */
#include <gtest/gtest.h>

#include "framework/DXUtil.h"
#include "platform/win/Clock.h"

using ardentis::platform::FakeClock;
using ardentis::platform::InstallClock;

namespace {

// Each case runs once on the performance counter and once on the millisecond clock.
class FrameTimerTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    clock_.SetHasPerformanceCounter(GetParam());
    // Starts at 100 s rather than 0, so AbsoluteTime and RunningTime can't be mixed up: 101.5
    // against 1.5.
    clock_.SetMilliseconds(100000);
    InstallClock(&clock_);
    ResetFrameTimerForTesting();
  }
  void TearDown() override {
    ResetFrameTimerForTesting();
    // The clock is a member and dies with the fixture, so it must not stay installed.
    InstallClock(nullptr);
  }
  bool UsesCounter() const { return GetParam(); }

  FakeClock clock_;
};

TEST_P(FrameTimerTest, FirstStartResetsTheRunningTime) {
  EXPECT_EQ(FrameTimer(TimerCommand::Start), 0.0f);
  clock_.AdvanceMilliseconds(1500);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::RunningTime), 1.5f);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::ElapsedTime), 1.5f);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::AbsoluteTime), 101.5f);
}

TEST_P(FrameTimerTest, ElapsedTimeMeasuresFromThePreviousMark) {
  FrameTimer(TimerCommand::Start);
  clock_.AdvanceMilliseconds(20);
  EXPECT_NEAR(FrameTimer(TimerCommand::ElapsedTime), 0.020f, 1e-6f);
  EXPECT_EQ(FrameTimer(TimerCommand::ElapsedTime), 0.0f);  // no time passed
  clock_.AdvanceMilliseconds(30);
  EXPECT_NEAR(FrameTimer(TimerCommand::ElapsedTime), 0.030f, 1e-6f);
}

TEST_P(FrameTimerTest, StopFreezesRunningAndElapsedButNotAbsolute) {
  FrameTimer(TimerCommand::Start);
  clock_.AdvanceMilliseconds(1000);
  FrameTimer(TimerCommand::ElapsedTime);  // mark at 1.0 s
  clock_.AdvanceMilliseconds(250);
  FrameTimer(TimerCommand::Stop);  // stopped at 1.25 s
  clock_.AdvanceMilliseconds(5000);

  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::RunningTime), 1.25f);
  // The counter clock marks the stop; the millisecond clock still owes the span up to it.
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::ElapsedTime), UsesCounter() ? 0.0f : 0.25f);
  // The query above moved the mark, so nothing is left on either clock.
  EXPECT_EQ(FrameTimer(TimerCommand::ElapsedTime), 0.0f);
  // 100 + 1 + 0.25 + 5 s: the stop doesn't hold this one back.
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::AbsoluteTime), 106.25f);
  clock_.AdvanceMilliseconds(1000);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::RunningTime), 1.25f);
}

TEST_P(FrameTimerTest, StartAfterStopContinuesWhereTheRunningTimeStood) {
  FrameTimer(TimerCommand::Start);
  clock_.AdvanceMilliseconds(2000);
  FrameTimer(TimerCommand::Stop);
  clock_.AdvanceMilliseconds(7000);  // the window is being dragged
  FrameTimer(TimerCommand::Start);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::RunningTime), 2.0f);
  // The 7 s pause must not come out as one huge frame, so the mark can't stay where it was before
  // the stop.
  EXPECT_EQ(FrameTimer(TimerCommand::ElapsedTime), 0.0f);
  clock_.AdvanceMilliseconds(500);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::RunningTime), 2.5f);
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::ElapsedTime), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Clocks, FrameTimerTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& testInfo) {
                           return testInfo.param ? "Counter" : "Milliseconds";
                         });

}  // namespace
