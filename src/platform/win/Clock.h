#pragma once

// The one process clock behind the millisecond counter, the performance counter and the
// local date. It is the monotonic system clock, or a virtual clock that only moves when
// code advances it (the software device does, by the modeled cost of its work), chosen by
// ARDENTIS_CLOCK=real|modeled[:START_MS] on first use. Tests may install their own.

#include <algorithm>
#include <cstdint>
#include <string>

namespace ardentis::platform {

struct LocalDateTime {
  int Year = 0;
  int Month = 0;  // 1..12
  int Day = 0;    // 1..31
  int Hour = 0;   // 0..23
  int Minute = 0;
  int Second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Nanoseconds on a monotonic scale whose origin is the clock's own.
  virtual std::uint64_t Nanoseconds() = 0;
  // The 32-bit millisecond counter; wraps at 2^32.
  virtual std::uint32_t Milliseconds() = 0;
  virtual LocalDateTime LocalNow() = 0;
  virtual bool HasPerformanceCounter() { return true; }
  // True for a clock that moves only when advanced.
  virtual bool IsVirtual() const { return false; }
  // Moves a virtual clock on; the real clock ignores it.
  virtual void Advance(std::uint64_t nanoseconds) { (void)nanoseconds; }
  // Lets about this much time pass on this clock without using the processor (it may be
  // more). The default sleeps on the monotonic system clock; a test clock may move itself.
  virtual void SleepFor(std::uint64_t nanoseconds);
  // Nanoseconds of processor time the calling thread has had, on a scale of its own: what
  // this clock's time minus it grew by over a stretch is the time the thread waited for the
  // processor (another process had it). The default reads the thread's processor clock.
  virtual std::uint64_t ProcessorNanoseconds();
};

// The monotonic system clock; the millisecond counter counts from the system's start.
class RealClock : public Clock {
 public:
  std::uint64_t Nanoseconds() override;
  std::uint32_t Milliseconds() override;
  LocalDateTime LocalNow() override;
};

// A virtual clock. Every reading also moves it on by one microsecond, so that code that
// waits for time to pass by reading the clock always sees it pass.
class ModeledClock : public Clock {
 public:
  explicit ModeledClock(std::uint32_t startMilliseconds = 0);

  std::uint64_t Nanoseconds() override;
  std::uint32_t Milliseconds() override;
  LocalDateTime LocalNow() override;
  bool IsVirtual() const override { return true; }
  void Advance(std::uint64_t nanoseconds) override { elapsed_ += nanoseconds; }

  static constexpr std::uint64_t kReadCostNanoseconds = 1000;

 private:
  std::uint64_t start_;    // nanoseconds at the first reading
  std::uint64_t elapsed_;  // nanoseconds since then
};

// A clock that tests set by hand; it never moves by itself. The thread has the processor all
// the time unless a test stalls it.
class FakeClock : public Clock {
 public:
  std::uint64_t Nanoseconds() override { return nanoseconds_; }
  std::uint64_t ProcessorNanoseconds() override {
    return nanoseconds_ - std::min(stalled_, nanoseconds_);
  }
  std::uint32_t Milliseconds() override {
    return static_cast<std::uint32_t>(nanoseconds_ / 1000000u);
  }
  LocalDateTime LocalNow() override { return date_; }
  bool HasPerformanceCounter() override { return hasPerformanceCounter_; }
  bool IsVirtual() const override { return true; }
  void Advance(std::uint64_t nanoseconds) override { nanoseconds_ += nanoseconds; }

  void SetMilliseconds(std::uint64_t milliseconds) { nanoseconds_ = milliseconds * 1000000u; }
  void AdvanceMilliseconds(std::uint64_t milliseconds) { nanoseconds_ += milliseconds * 1000000u; }
  void SetNanoseconds(std::uint64_t nanoseconds) { nanoseconds_ = nanoseconds; }
  void SetDate(const LocalDateTime& date) { date_ = date; }
  void SetHasPerformanceCounter(bool has) { hasPerformanceCounter_ = has; }
  // Time passes while another process has the processor: the thread's processor time stands.
  void Stall(std::uint64_t nanoseconds) {
    nanoseconds_ += nanoseconds;
    stalled_ += nanoseconds;
  }

 private:
  std::uint64_t nanoseconds_ = 0;
  std::uint64_t stalled_ = 0;
  LocalDateTime date_{};
  bool hasPerformanceCounter_ = true;
};

// How ARDENTIS_CLOCK reads; false with a message for a value that is neither form.
struct ClockSelection {
  bool modeled = false;
  std::uint32_t startMilliseconds = 0;
};
bool ParseClockSelection(const char* text, ClockSelection& selection, std::string& error);

// The process clock, chosen from the environment on first use unless a test installed one.
Clock& ProcessClock();
// Installs a clock owned by the caller; nullptr goes back to the environment's choice.
void InstallClock(Clock* clock);
// Moves the process clock on when it is virtual.
void AdvanceProcessClock(std::uint64_t nanoseconds);
bool ProcessClockIsVirtual();

// Outstanding timeBeginPeriod requests, for tests.
int TimerPeriodRequests();

}  // namespace ardentis::platform
