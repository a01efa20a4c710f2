#pragma once

// What the Curves window shows of the running detection. The timed rates come straight from
// the sweep's table as it fills, the chosen size and the strategy from the report record, and
// the counts from the reuse record once this run's counted analysis has made them (after a
// Retest neither the earlier run's rates nor its counts are shown). The watch is a few numbers read
// after every frame; only when it changes is the record gathered and the window asked to follow.

#include <cstdint>

#include "app/CurvesCharts.h"

class CMyD3DApplication;
class TD3DStateInstance;

namespace ardentis::app {

// The few numbers that change whenever a curve can: the state, the fan size under test
// (one step per measured size), the sweep's result so far, the adapter, the reuse record.
struct TCurvesWatch {
  const TD3DStateInstance* State = nullptr;
  std::int32_t FanVertexCount = 0;
  std::int32_t DetectedCacheSize = 0;
  std::uint32_t Adapter = 0;
  bool CountingDone = false;
  int CountedKind = -1;
  std::size_t CountedPoints = 0;
  bool operator==(const TCurvesWatch&) const = default;
};

TCurvesWatch WatchCurves(const CMyD3DApplication& App);

// The curves as they stand (without the predicted curve, which the window adds).
TCurvesData CollectCurves(const CMyD3DApplication& App);

}  // namespace ardentis::app
