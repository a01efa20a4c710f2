/*
 * Answers the Windows timer calls and the program's own time queries from a single Clock object.
 * Each call goes through ProcessClock, which prefers an installed clock and otherwise builds one
 * from the environment and keeps it. Timer period requests are only counted and do not touch the
 * clock. On a modeled clock a reading also changes state, so the number and order of queries shape
 * the times that later callers see.
 */
#include "platform/win/Clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "common/EchoedValue.h"
#include "platform/win/Time.h"

namespace ardentis::platform {

namespace {

LocalDateTime SystemLocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 11 become 1999 and 12.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

// Not owned here. Clearing it brings back environmentClock with the time it had already reached.
Clock* installedClock = nullptr;
std::unique_ptr<Clock> environmentClock;
int timerPeriodRequests = 0;

Clock& EnvironmentClock() {
  if (!environmentClock) {
    ClockSelection selection;
    std::string error;
    const char* text = std::getenv("ARDENTIS_CLOCK");
    // A bad value is reported once, since the clock built below is kept, and the program goes on.
    if (!ParseClockSelection(text, selection, error)) {
      std::fprintf(stderr, "ardentis: %s; using the real clock\n", error.c_str());
      selection = ClockSelection{};
    }
    if (selection.modeled) {
      environmentClock = std::make_unique<ModeledClock>(selection.startMilliseconds);
    } else {
      environmentClock = std::make_unique<RealClock>();
    }
  }
  return *environmentClock;
}

}  // namespace

std::uint64_t RealClock::Nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint32_t RealClock::Milliseconds() {
  // The division is done in 64 bits and only then cut to 32, so 4294967296 ms reads as 0.
  return static_cast<std::uint32_t>(Nanoseconds() / 1000000u);
}

LocalDateTime RealClock::LocalNow() {
  return SystemLocalNow();
}

std::uint64_t Clock::ProcessorNanoseconds() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<std::uint64_t>(used.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(used.tv_nsec);
}

void Clock::SleepFor(std::uint64_t nanoseconds) {
  // tv_nsec must stay below one billion: 1500000000 becomes 1 s and 500000000 ns. The struct is
  // both request and remainder, so a retry waits only for the rest.
  timespec wait{static_cast<std::time_t>(nanoseconds / 1000000000u),
                static_cast<long>(nanoseconds % 1000000000u)};
  // A signal cuts the sleep short; sleep on for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
  }
}

ModeledClock::ModeledClock(std::uint32_t startMilliseconds)
    : start_(static_cast<std::uint64_t>(startMilliseconds) * 1000000u), elapsed_(0) {}

std::uint64_t ModeledClock::Nanoseconds() {
  // The cost is charged after the value is taken: starting at 5 ms, the readings are 5000000, then
  // 5001000.
  std::uint64_t now = start_ + elapsed_;
  elapsed_ += kReadCostNanoseconds;
  return now;
}

std::uint32_t ModeledClock::Milliseconds() {
  return static_cast<std::uint32_t>(Nanoseconds() / 1000000u);
}

// The date is the system's; neither the start value nor the elapsed time shifts it.
LocalDateTime ModeledClock::LocalNow() {
  return SystemLocalNow();
}

bool ParseClockSelection(const char* text, ClockSelection& selection, std::string& error) {
  selection = ClockSelection{};
  // Letter case and blanks around the value do not matter, as for the other variables.
  std::string value = text ? text : "";
  const std::size_t first = value.find_first_not_of(" \t\n\r\f\v");
  // A value of blanks alone must not reach substr, which throws for a start of npos.
  value = first == std::string::npos
              ? std::string()
              : value.substr(first, value.find_last_not_of(" \t\n\r\f\v") - first + 1);
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (value.empty() || value == "real") {
    return true;
  }
  const std::string modeled = "modeled";
  // The character after the word is checked too, so "modeledx" is refused while "modeled:250" goes
  // on.
  if (value.compare(0, modeled.size(), modeled) != 0 ||
      (value.size() > modeled.size() && value[modeled.size()] != ':')) {
    error = "ARDENTIS_CLOCK must be real or modeled[:START_MS], not '" + EchoedValue(text) + "'";
    return false;
  }
  selection.modeled = true;
  if (value.size() == modeled.size()) {
    return true;
  }
  std::string start = value.substr(modeled.size() + 1);
  // strtoull would accept a sign or leading blanks, so "modeled:-1" and "modeled: 5" are stopped
  // here, as is an empty start.
  const bool digits = !start.empty() && start.find_first_not_of("0123456789") == std::string::npos;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  unsigned long long parsed = digits ? std::strtoull(start.c_str(), &end, 10) : 0;
  if (!digits || errno == ERANGE || parsed > 0xFFFFFFFFull) {
    error = "ARDENTIS_CLOCK start must be a millisecond count from 0 to 4294967295, not '" +
            EchoedValue(start) + "'";
    // modeled is already set by now, so a failed parse has to put the defaults back.
    selection = ClockSelection{};
    return false;
  }
  selection.startMilliseconds = static_cast<std::uint32_t>(parsed);
  return true;
}

Clock& ProcessClock() {
  return installedClock ? *installedClock : EnvironmentClock();
}

void InstallClock(Clock* clock) {
  installedClock = clock;
}

void AdvanceProcessClock(std::uint64_t nanoseconds) {
  ProcessClock().Advance(nanoseconds);
}

bool ProcessClockIsVirtual() {
  return ProcessClock().IsVirtual();
}

int TimerPeriodRequests() {
  return timerPeriodRequests;
}

}  // namespace ardentis::platform

using ardentis::platform::ProcessClock;

DWORD timeGetTime() {
  return ProcessClock().Milliseconds();
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period == 0) {
    return TIMERR_NOCANDO;
  }
  ++ardentis::platform::timerPeriodRequests;
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  // Refusing an unmatched end keeps the count from going below zero. The period itself is not
  // remembered, so it need not equal the one begun.
  if (period == 0 || ardentis::platform::timerPeriodRequests == 0) {
    return TIMERR_NOCANDO;
  }
  --ardentis::platform::timerPeriodRequests;
  return TIMERR_NOERROR;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr || !ProcessClock().HasPerformanceCounter()) {
    return FALSE;
  }
  // One tick is one nanosecond, the unit QueryPerformanceCounter returns; the two have to change
  // together.
  frequency->QuadPart = 1000000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr || !ProcessClock().HasPerformanceCounter()) {
    return FALSE;
  }
  count->QuadPart = static_cast<LONGLONG>(ProcessClock().Nanoseconds());
  return TRUE;
}
