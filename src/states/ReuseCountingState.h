#pragma once

// ReuseCounting, the detection state between the strategy test and the demo: it counts the
// vertices the adapter shades on a few draws (the counted analysis) and classifies its vertex
// reuse, beside what the timed sweep and strategy test found. On an adapter that cannot count
// it passes through at once, its result reading "not available".
//
//   StrategyTesting -> ReuseCounting -> Demo

#include <cstdint>
#include <string>

#include "analysis/ReuseRecord.h"
#include "states/VCacheStates.h"

inline constexpr const char* kCountingText = "Counting shaded vertices...";

// The latest detection's reuse record: a copy of the test application's ReuseData, with the
// timed results as the sweep and the strategy test published them and the counted analysis.
// Taken by ReuseCounting when it finishes; the JSON document and the window's "Reuse
// analysis" page read it.
extern ardentis::analysis::ReuseRecord ReuseSnapshot;

// The lines of the "Reuse analysis" page for a record.
std::string ReuseAnalysisText(const ardentis::analysis::ReuseRecord& record);

class TVCacheReuseCountingState : public TVCacheState {
 public:
  HRESULT RenderFrame() override;
  void Activate(bool Leaving) override;
  bool IsFinished() override;

  // Frames drawn in the state: the first shows the status line, the second counts.
  std::int32_t FrameCount = 0;
  bool Done = false;

 private:
  friend class TVCacheState;
  TVCacheReuseCountingState(TD3DStateList& list, CMyD3DApplication* app);
  void Finish(ardentis::analysis::CountedReuse counted);
};
