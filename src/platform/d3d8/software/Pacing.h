#pragma once

// Holds a device's calls to the speed of the adapter it models when the process clock is
// real: a call returns no earlier than its start plus the modeled cost of the work it did.
// When the processor took longer than the model, nothing is added, so frame times follow
// the model wherever the model is the slower of the two.
//
// Waits are kept on one time line: each call is due at the later of its own start and the
// previous call's due time, plus its cost. The program is owed the time by which a call
// returned later than it would have had the thread kept the processor: the overshoot of a
// sleep, and the time the call's own work stood while another process had the processor.
// The next calls start that much earlier on the time line, so a frame still lasts its
// modeled time when the processor is shared, as long as the work leaves room for it. Waits
// sleep and do not spin: a spinning wait would use the processor time that sharing it
// leaves the calls' work.

#include <cstdint>

#include "platform/win/Clock.h"

namespace ardentis::d3d8::software {

class Pacer {
 public:
  // Waits up to this long spin on the clock; longer ones sleep.
  static constexpr std::uint64_t kSpinNanoseconds = 20'000;
  // The most the program can be owed: a few scheduling slices of other processes (3 ms
  // each on Linux), and a small part of a measured window of frames, into which what is
  // owed at its end may be paid back. What the processor did not give back within that is
  // lost, as when the processor is slower.
  static constexpr std::uint64_t kMaxOwedNanoseconds = 10'000'000;

  // Where a call began: the clock's reading and the thread's processor time.
  struct Mark {
    std::uint64_t start = 0;
    std::uint64_t processor = 0;
  };
  static Mark Start(platform::Clock& clock) {
    return {clock.Nanoseconds(), clock.ProcessorNanoseconds()};
  }

  // Waits on `clock` until the call's due time on the pacer's time line: its start (as
  // `mark` took it), moved back by what the program is owed, plus the cost of this call
  // (picoseconds).
  void Finish(platform::Clock& clock, const Mark& mark, std::uint64_t costPicoseconds);

  // Forgets the time line, e.g. after the process clock changed.
  void Reset();

  // Nanoseconds the program is owed now, for tests.
  std::uint64_t Owed() const { return owed_; }

 private:
  // Until `target` on `clock`: a sleep for a long wait, a spin for a short one. Returns the
  // clock's reading at the end. A clock that does not move as time passes (a test's
  // hand-set clock) ends the wait after about the real time it stood for.
  static std::uint64_t WaitUntil(platform::Clock& clock, std::uint64_t now, std::uint64_t target);

  const platform::Clock* clock_ = nullptr;  // the clock the time line is on
  std::uint64_t dueAt_ = 0;                 // nanoseconds: when the last call was due
  std::uint64_t owed_ = 0;                  // nanoseconds the last call returned late by
  std::uint64_t remainderPicoseconds_ = 0;  // cost not yet a whole nanosecond
};

}  // namespace ardentis::d3d8::software
