/*
 * Checks the parsing of a clock choice, the clock classes, and the Windows time functions that
 * read the installed clock. The modeled and fake clocks move by set amounts, so their tests
 * compare exact numbers; the real clock's tests can only hold bounds. The installed clock is state
 * shared by the whole process, so the test that installs a local fake takes it out again at its
 * end. Timer period requests are shared too and are counted relative to where they stood.
 */
#include <gtest/gtest.h>

#include "platform/win/Clock.h"
#include "platform/win/Time.h"

using namespace ardentis::platform;

namespace {

// One text and what parsing must yield. Refused texts carry false and 0, since a failed parse may
// not leave a half-read choice such as modeled set.
struct ClockSelectionCase {
  const char* text;
  bool valid;
  bool modeled;
  std::uint32_t start;
};

class ClockSelectionTest : public testing::TestWithParam<ClockSelectionCase> {};

TEST_P(ClockSelectionTest, Parses) {
  const ClockSelectionCase& c = GetParam();
  ClockSelection selection;
  std::string error;
  EXPECT_EQ(ParseClockSelection(c.text, selection, error), c.valid) << error;
  EXPECT_EQ(selection.modeled, c.modeled);
  EXPECT_EQ(selection.startMilliseconds, c.start);
  // The error is filled exactly when the text is refused.
  EXPECT_EQ(error.empty(), c.valid);
}

// The start has to fit 32 bits: 4294967296 is 2^32 and is refused, not wrapped to 0. Only digits
// may follow the colon, so a sign, a blank or a trailing letter fails, and so does no digit at
// all. A null or empty text selects the real clock.
INSTANTIATE_TEST_SUITE_P(Values, ClockSelectionTest,
                         testing::Values(ClockSelectionCase{nullptr, true, false, 0},
                                         ClockSelectionCase{"", true, false, 0},
                                         ClockSelectionCase{"real", true, false, 0},
                                         ClockSelectionCase{"modeled", true, true, 0},
                                         ClockSelectionCase{"modeled:4294967000", true, true,
                                                            4294967000u},
                                         ClockSelectionCase{"modeled:4294967296", false, false, 0},
                                         ClockSelectionCase{"modeled:", false, false, 0},
                                         ClockSelectionCase{"modeled:-1", false, false, 0},
                                         ClockSelectionCase{"modeled:12x", false, false, 0},
                                         ClockSelectionCase{"modeledx", false, false, 0},
                                         ClockSelectionCase{"fake", false, false, 0},
                                         // Letter case and blanks around do not matter.
                                         ClockSelectionCase{"REAL", true, false, 0},
                                         ClockSelectionCase{" Modeled ", true, true, 0},
                                         ClockSelectionCase{"MODELED:25", true, true, 25},
                                         ClockSelectionCase{"modeled: 25", false, false, 0},
                                         ClockSelectionCase{"modeled:+25", false, false, 0}));

// A bad value is echoed printable and cut to a sane length.
TEST(ClockSelection, ABadValueIsEchoedPrintableAndShort) {
  ClockSelection selection;
  std::string error;
  const std::string value = "fast\x1B[2J" + std::string(5000, 'x');
  EXPECT_FALSE(ParseClockSelection(value.c_str(), selection, error));
  // The cut falls after 64 input characters, counted before escaping: "fast", the escape character
  // and "[2J" make 8, leaving 56 of the x's. The escape character then prints as four characters.
  EXPECT_EQ(error, "ARDENTIS_CLOCK must be real or modeled[:START_MS], not 'fast\\x1B[2J" +
                       std::string(56, 'x') + "...'");
  EXPECT_FALSE(
      ParseClockSelection(("modeled:" + std::string(5000, '9')).c_str(), selection, error));
  // Compares lengths only: the fixed text, dots included, plus 64 of the 5000 nines.
  EXPECT_EQ(error.size(), std::string("ARDENTIS_CLOCK start must be a millisecond count from 0 to "
                                      "4294967295, not '...'")
                                  .size() +
                              64);
}

TEST(ModeledClock, StartsAtItsStartAndMovesOnlyWhenAdvancedOrRead) {
  ModeledClock clock(5000);
  EXPECT_EQ(clock.Milliseconds(), 5000u);
  clock.Advance(2500000);  // 2.5 ms
  // 5002.5 ms reads as 5002, since the fraction is cut off.
  EXPECT_EQ(clock.Milliseconds(), 5002u);
  std::uint64_t first = clock.Nanoseconds();
  std::uint64_t second = clock.Nanoseconds();
  // Each Nanoseconds read moves the clock by a fixed cost, so a loop that polls it sees time pass.
  EXPECT_EQ(second - first, ModeledClock::kReadCostNanoseconds);
}

TEST(ModeledClock, MillisecondCounterWrapsAt32Bits) {
  // Starts at 4294967294. Five milliseconds later the full count is 2^32 + 3, which reads as 3.
  ModeledClock clock(0xFFFFFFFFu - 1);
  DWORD before = clock.Milliseconds();
  clock.Advance(5000000);  // 5 ms
  DWORD after = clock.Milliseconds();
  EXPECT_LT(after, before);
  // Unsigned subtraction undoes the wrap: 3 - 4294967294 is 5 modulo 2^32.
  EXPECT_EQ(static_cast<DWORD>(after - before), 5u);
}

TEST(ProcessClock, TimeFunctionsReadTheInstalledClock) {
  FakeClock fake;
  InstallClock(&fake);
  fake.SetMilliseconds(1234);
  EXPECT_EQ(timeGetTime(), 1234u);
  LARGE_INTEGER frequency{}, counter{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_TRUE(QueryPerformanceCounter(&counter));
  // Frequency / 1000 is the number of ticks per millisecond, so the check holds without fixing the
  // frequency.
  EXPECT_EQ(counter.QuadPart / (frequency.QuadPart / 1000), 1234);
  AdvanceProcessClock(1000000);
  EXPECT_EQ(timeGetTime(), 1235u);
  EXPECT_TRUE(ProcessClockIsVirtual());

  fake.SetHasPerformanceCounter(false);
  EXPECT_FALSE(QueryPerformanceFrequency(&frequency));
  EXPECT_FALSE(QueryPerformanceCounter(&counter));
  // The fake lives on this test's stack, so the process must not keep its address past this point.
  InstallClock(nullptr);
}

TEST(RealClock, IsMonotonic) {
  RealClock clock;
  std::uint64_t a = clock.Nanoseconds();
  std::uint64_t b = clock.Nanoseconds();
  // Equal values are allowed: both reads may fall within one tick.
  EXPECT_LE(a, b);
  LocalDateTime date = clock.LocalNow();
  EXPECT_GE(date.Year, 2000);
  EXPECT_GE(date.Month, 1);
  EXPECT_LE(date.Month, 12);
}

// The thread's processor time, not the wall clock's: a sleep adds (almost) nothing to it, and
// work adds to it.
TEST(RealClock, ProcessorTimeStandsWhileTheThreadSleeps) {
  RealClock clock;
  const std::uint64_t before = clock.ProcessorNanoseconds();
  const std::uint64_t wallBefore = clock.Nanoseconds();
  clock.SleepFor(30'000'000);
  const std::uint64_t slept = clock.ProcessorNanoseconds() - before;
  EXPECT_GE(clock.Nanoseconds() - wallBefore, 30'000'000u);
  // The bound is well below the 30 ms slept but above zero, as going to sleep and waking cost some
  // processor time.
  EXPECT_LT(slept, 10'000'000u);
  const std::uint64_t busy = clock.ProcessorNanoseconds();
  const std::uint64_t wallBusy = clock.Nanoseconds();
  // Spins until 2 ms of processor time have been used. The wall clock limit of one second keeps
  // the test from hanging if that counter stands still; the check below then fails.
  while (clock.ProcessorNanoseconds() - busy < 2'000'000 &&
         clock.Nanoseconds() - wallBusy < 1'000'000'000) {
  }
  EXPECT_GE(clock.ProcessorNanoseconds() - before, slept + 2'000'000);
}

TEST(FakeClock, AStallMovesTheClockButNotTheProcessorTime) {
  FakeClock clock;
  clock.SetNanoseconds(1'000);
  EXPECT_EQ(clock.ProcessorNanoseconds(), 1'000u);
  clock.Stall(500);
  clock.Advance(200);
  // 1000 + 500 + 200 on the clock, but 1000 + 200 of processor time: Advance counts as work, Stall
  // does not.
  EXPECT_EQ(clock.Nanoseconds(), 1'700u);
  EXPECT_EQ(clock.ProcessorNanoseconds(), 1'200u);
}

TEST(TimerPeriod, CountsBalancedRequestsAndRefusesZero) {
  int before = TimerPeriodRequests();
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(TimerPeriodRequests(), before + 1);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(TimerPeriodRequests(), before);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  // The one request made above has already been ended, so a further end has nothing to match and
  // is refused.
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
}

}  // namespace
