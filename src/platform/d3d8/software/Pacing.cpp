#include "platform/d3d8/software/Pacing.h"

#include <algorithm>
#include <ctime>

namespace ardentis::d3d8::software {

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
  owed_ = 0;
  remainderPicoseconds_ = 0;
}

void Pacer::Finish(platform::Clock& clock, const Mark& mark, std::uint64_t costPicoseconds) {
  if (clock_ != &clock) {
    Reset();
    clock_ = &clock;
  }
  remainderPicoseconds_ += costPicoseconds;
  const std::uint64_t cost = remainderPicoseconds_ / 1000;
  remainderPicoseconds_ %= 1000;
  // The call's start as it would have been had the thread kept the processor, but never
  // before the previous call was due: the adapter is one queue of work.
  const std::uint64_t start = mark.start - std::min(owed_, mark.start);
  std::uint64_t base = mark.start;
  if (mark.start >= dueAt_) {
    base = std::max(dueAt_, start);
  }
  dueAt_ = base + cost;
  const std::uint64_t now = clock.Nanoseconds();
  const std::uint64_t processor = clock.ProcessorNanoseconds();
  const std::uint64_t used = processor - std::min(processor, mark.processor);
  const std::uint64_t returned = now < dueAt_ ? WaitUntil(clock, now, dueAt_) : now;
  // Without waiting for the processor the call would have returned at its due time, or,
  // when its work took longer than its cost, when that work was done: real time counts then.
  const std::uint64_t undisturbed = std::max(dueAt_, start + used);
  owed_ = std::min(returned - std::min(returned, undisturbed), kMaxOwedNanoseconds);
}

std::uint64_t Pacer::WaitUntil(platform::Clock& clock, std::uint64_t now, std::uint64_t target) {
  const std::uint64_t wait = target - now;
  const std::uint64_t realStart = MonotonicNanoseconds();
  std::uint64_t last = now;
  bool first = true;
  while (now < target) {
    // A clock that stands still while the wait's time has passed in real time will not
    // reach the target: give up on it.
    if (!first && now == last && MonotonicNanoseconds() - realStart >= wait) {
      break;
    }
    first = false;
    last = now;
    if (target - now > kSpinNanoseconds) {
      clock.SleepFor(target - now);
    } else {
      SpinPause();
    }
    now = clock.Nanoseconds();
  }
  return now;
}

}  // namespace ardentis::d3d8::software
