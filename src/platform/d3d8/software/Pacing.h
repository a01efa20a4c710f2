#pragma once

// Holds a device's calls to the speed of the adapter it models when the process clock is
// real: a call returns no earlier than its start plus the modeled cost of the work it did.
// When the processor took longer than the model, nothing is added, so frame times follow
// the model wherever the model is the slower of the two.
//
// Waits are kept on one time line: each call is due at the later of its own start and the
// previous call's due time, plus its cost; the small overshoot of the previous wait counts
// against the next call, so that many short waits in a row do not each add their overshoot
// to the frame.

#include <cstdint>

#include "platform/win/Clock.h"

namespace ardentis::d3d8 {

class Pacer {
 public:
  // Waits of more than this sleep for all but this much, then spin on the clock.
  static constexpr std::uint64_t kSpinNanoseconds = 200'000;
  // The most of one wait's overshoot that is carried to the next call.
  static constexpr std::uint64_t kMaxCreditNanoseconds = 50'000;

  // Waits on `clock` until start + the cost of this call (picoseconds) on the pacer's time
  // line; `start` is the clock's reading when the call began.
  void Finish(platform::Clock& clock, std::uint64_t start, std::uint64_t costPicoseconds);

  // Forgets the time line, e.g. after the process clock changed.
  void Reset();

 private:
  // Until `target` on `clock`: a sleep for the bulk, then a spin. Returns the clock's
  // reading at the end. A clock that does not move as time passes (a test's hand-set clock)
  // ends the wait after about the real time it stood for.
  static std::uint64_t WaitUntil(platform::Clock& clock, std::uint64_t now, std::uint64_t target);

  const platform::Clock* clock_ = nullptr;  // the clock the time line is on
  std::uint64_t dueAt_ = 0;                 // nanoseconds: when the last call was due
  std::uint64_t credit_ = 0;                // nanoseconds the last wait ran past dueAt_
  std::uint64_t remainderPicoseconds_ = 0;  // cost not yet a whole nanosecond
};

}  // namespace ardentis::d3d8
