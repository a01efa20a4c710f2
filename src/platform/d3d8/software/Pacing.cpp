#include "platform/d3d8/software/Pacing.h"

#include <algorithm>
#include <ctime>

namespace ardentis::d3d8 {

namespace {

std::uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void Pacer::Reset() {
  clock_ = nullptr;
  dueAt_ = 0;
  credit_ = 0;
  remainderPicoseconds_ = 0;
}

void Pacer::Finish(platform::Clock& clock, std::uint64_t start, std::uint64_t costPicoseconds) {
  if (clock_ != &clock) {
    Reset();
    clock_ = &clock;
  }
  remainderPicoseconds_ += costPicoseconds;
  const std::uint64_t cost = remainderPicoseconds_ / 1000;
  remainderPicoseconds_ %= 1000;
  // The call's own start, moved back by the last wait's overshoot but never before the
  // previous call was due: the adapter is one queue of work.
  std::uint64_t base = start;
  if (start >= dueAt_) {
    base = std::max(dueAt_, start - std::min(credit_, start));
  }
  dueAt_ = base + cost;
  const std::uint64_t now = clock.Nanoseconds();
  if (now >= dueAt_) {
    credit_ = 0;  // the processor was the slower one: nothing is added, nothing carried
    return;
  }
  const std::uint64_t woke = WaitUntil(clock, now, dueAt_);
  credit_ = std::min(woke - std::min(woke, dueAt_), kMaxCreditNanoseconds);
}

std::uint64_t Pacer::WaitUntil(platform::Clock& clock, std::uint64_t now, std::uint64_t target) {
  const std::uint64_t wait = target - now;
  const std::uint64_t realStart = MonotonicNanoseconds();
  if (wait > kSpinNanoseconds) {
    clock.SleepFor(wait - kSpinNanoseconds);
    now = clock.Nanoseconds();
  }
  std::uint64_t last = now;
  while (now < target) {
    SpinPause();
    now = clock.Nanoseconds();
    // A clock that stands still while the wait's time has passed in real time will not
    // reach the target: give up on it.
    if (now == last && MonotonicNanoseconds() - realStart >= wait) {
      break;
    }
    last = now;
  }
  return now;
}

}  // namespace ardentis::d3d8
