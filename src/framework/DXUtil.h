#pragma once

// Small utilities of the framework. FrameTimer is the frame loop's clock: one process-wide
// timer that can be stopped (while the window is moved) and read as absolute, running and
// per-frame elapsed seconds.

#include <cstdint>

enum class TimerCommand : std::int32_t {
  Start = 1,
  Stop = 2,
  AbsoluteTime = 4,
  RunningTime = 5,
  ElapsedTime = 6,
};

float FrameTimer(TimerCommand command);

// Forgets the timer's state and its choice of clock, as at program start.
void ResetFrameTimerForTesting();
