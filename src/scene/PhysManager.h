#pragma once

// A fixed-time-step simulation: the entity takes steps of StepTime milliseconds to catch up
// with the clock, keeps the times of its newest steps, and draws the state between the last
// two steps.

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

class TEntity {
 public:
  // StepTime must be positive and HistoryCount at least 1.
  TEntity(std::int32_t Step, std::int32_t History);
  virtual ~TEntity() = default;
  TEntity(const TEntity&) = delete;
  TEntity& operator=(const TEntity&) = delete;

  // Computes the state of the step at Time; Slot is the step's place in the history
  // (Start runs the slots from HistoryCount - 1 down to 0, the steps that follow use 0).
  virtual void Simulate(DWORD Time, std::int32_t Slot) = 0;
  // Produces the drawn state at Fraction of the way from the step before to the newest.
  virtual void Interpolate(DWORD Time, float Fraction) = 0;
  // Records Time as the newest step time, moving the others one place back.
  virtual void PushTime(DWORD Time);
  // Restarts the history at Time and runs the initial steps; may be called again any time.
  virtual void Start(DWORD Time);
  // Takes steps until the newest step time reaches Now, then interpolates. Needs Start.
  virtual void AdvanceTo(DWORD Now);

  std::int32_t StepTime;
  std::int32_t HistoryCount;
  std::vector<DWORD> Times;  // entry 0 the newest; HistoryCount + 1 entries after Start
};
