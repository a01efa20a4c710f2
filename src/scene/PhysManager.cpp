#include "scene/PhysManager.h"

#include "common/Assertion.h"

namespace {
constexpr const char* kUnit = "PhysManager";
}

TEntity::TEntity(std::int32_t Step, std::int32_t History) : StepTime(Step), HistoryCount(History) {
  // A step of no time (or a negative one) would never catch up with the clock.
  ARDENTIS_ASSERT(StepTime > 0, kUnit, 31);
  ARDENTIS_ASSERT(HistoryCount > 0, kUnit, 32);
}

void TEntity::PushTime(DWORD Time) {
  for (std::int32_t k = HistoryCount - 1; k >= 1; --k) {
    Times[k] = Times[k - 1];
  }
  Times[0] = Time;
}

void TEntity::Start(DWORD Time) {
  Times.assign(static_cast<std::size_t>(HistoryCount) + 1, 0);
  for (std::int32_t k = 0; k <= HistoryCount; ++k) {
    Times[k] = Time - static_cast<DWORD>(k) * static_cast<DWORD>(StepTime);
  }
  for (std::int32_t j = HistoryCount - 1; j >= 0; --j) {
    Simulate(Times[j], j);
  }
}

void TEntity::AdvanceTo(DWORD Now) {
  ARDENTIS_ASSERT(!Times.empty(), kUnit, 58);
  // Compared modulo 2^32, so the steps go on across a wrap of the millisecond counter.
  while (static_cast<std::int32_t>(Now - Times[0]) > 0) {
    const DWORD t = Times[0] + static_cast<DWORD>(StepTime);
    PushTime(t);
    Simulate(t, 0);
  }
  const float Fraction =
      static_cast<float>(static_cast<double>(Now - Times[1]) / (Times[0] - Times[1]));
  Interpolate(Now, Fraction);
}
