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
#include "results/Report.h"
#include "states/VCacheStates.h"

inline constexpr const char* kCountingText = "Counting shaded vertices...";

// ReuseSnapshot, the copy of the reuse record that ReuseCounting takes, is declared beside the
// report snapshot (results/Report.h).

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
