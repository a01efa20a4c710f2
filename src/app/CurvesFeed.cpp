#include "app/CurvesFeed.h"

#include <string>

#include "detect/Settings.h"
#include "results/Report.h"
#include "scene/TestApplication.h"
#include "states/ReuseCountingState.h"

namespace ardentis::app {

namespace {

const TD3DStateInstance* CurrentState(const CMyD3DApplication& App) {
  return App.StateManager == nullptr ? nullptr : App.StateManager->CurrentState();
}

// The current adapter's name; empty before the first device.
std::string CurrentAdapterName(const CMyD3DApplication& App) {
  if (App.CurrentAdapter >= App.AdapterCount) {
    return {};
  }
  return std::string(IdentifierText(App.Adapters[App.CurrentAdapter].Identifier.Description));
}

// This run's counted analysis has finished: the reuse record holds its counts.
bool CountingDone(const CMyD3DApplication& App) {
  const TD3DStateInstance* state = CurrentState(App);
  if (state == nullptr) {
    return false;
  }
  if (state->StateName == "Demo") {
    return true;
  }
  const auto* counting = dynamic_cast<const TVCacheReuseCountingState*>(state);
  return counting != nullptr && counting->Done;
}

// The sweep has begun in this run: before it (a Retest's intro and load adjustment) its table
// still holds the run before.
bool SweepStarted(const CMyD3DApplication& App) {
  const TD3DStateInstance* state = CurrentState(App);
  if (state == nullptr) {
    return false;
  }
  const std::string& name = state->StateName;
  return name != "Calibrator" && name != "Intro" && name != "AdjustFrameRate";
}

}  // namespace

TCurvesWatch WatchCurves(const CMyD3DApplication& App) {
  TCurvesWatch watch;
  watch.State = CurrentState(App);
  watch.FanVertexCount = App.FanVertexCount;
  watch.DetectedCacheSize = App.ReportData.DetectedCacheSize;
  watch.Adapter = App.CurrentAdapter;
  watch.CountingDone = CountingDone(App);
  watch.CountedKind = static_cast<int>(ReuseSnapshot.counted.kind);
  watch.CountedPoints = ReuseSnapshot.counted.fan.size() + ReuseSnapshot.counted.staircase.size();
  return watch;
}

TCurvesData CollectCurves(const CMyD3DApplication& App) {
  TCurvesData data;
  data.Adapter = CurrentAdapterName(App);
  data.CountingDone = CountingDone(App);
  if (data.CountingDone) {
    data.Record = ReuseSnapshot;  // what the report's JSON document holds
  } else if (SweepStarted(App)) {
    data.Record.timed = CollectTimedReuse(App);
  } else {
    data.Record.timed.threshold = Threshold;
  }
  return data;
}

}  // namespace ardentis::app
