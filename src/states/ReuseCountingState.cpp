/*
 * Runs the counted analysis once per visit and stores the result in the application's reuse
 * record. Activate resets the state and either finishes at once, when the device cannot count, or
 * shows a status text; RenderFrame then draws that text in its first call and runs the analysis in
 * its second. Both routes end in Finish, which sets the flag that IsFinished reports. The timed
 * half of the record is only read here, to be compared with the counts.
 */
#include "states/ReuseCountingState.h"

#include <utility>

#include "analysis/CountedAnalysis.h"
#include "analysis/Validation.h"
#include "common/Assertion.h"
#include "detect/Settings.h"
#include "scene/MainView.h"
#include "scene/TestApplication.h"
#include "states/DeviceShadedCounter.h"

using ardentis::analysis::CountedReuse;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::ReuseRecord;

namespace {

constexpr int kActivateLine = 710;
constexpr int kRenderFrameLine = 711;
constexpr int kIsFinishedLine = 712;

void RequireApp(const TVCacheState& state, int line) {
  ARDENTIS_ASSERT(state.App != nullptr, kVCacheStatesUnit, line);
}

}  // namespace

std::string ReuseAnalysisText(const ReuseRecord& record) {
  std::string text = ardentis::analysis::DescribeProfile(record.counted);
  const std::string agreement = ardentis::analysis::DescribeAgreement(record.counted, record.timed);
  if (!agreement.empty()) {
    text += "\n\n" + agreement;
  }
  return text;
}

TVCacheReuseCountingState::TVCacheReuseCountingState(TD3DStateList& list, CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "ReuseCounting";
  NextStateName = "Demo";
}

void TVCacheReuseCountingState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, kActivateLine);
  // Leaving keeps the record and Done as they are; the reset below belongs to entry alone.
  if (Leaving) {
    return;
  }
  FrameCount = 0;
  Done = false;
  App->ReuseData.counted = CountedReuse{};
  App->ReuseCounted = false;
  std::string reason;
  if (!TDeviceShadedCounter::Available(Device.Get(), &reason)) {
    CountedReuse counted;
    counted.unavailableReason = reason;
    Finish(std::move(counted));
    return;
  }
  App->StatusText = kCountingText;
  App->MainView.ShowReuseAnalysis(kCountingText);
}

HRESULT TVCacheReuseCountingState::RenderFrame() {
  RequireApp(*this, kRenderFrameLine);
  if (Done) {
    return S_OK;
  }
  // The analysis runs inside a single call, so the status line needs a frame of its own before it.
  if (FrameCount++ == 0) {
    App->DrawDisks(true);  // the frame that shows the status line
    return S_OK;
  }
  CountedReuse counted;
  {
    // Scoped so that the counter is destroyed, and the device's counting off again, before the
    // result is published.
    TDeviceShadedCounter counter(Device.Get());
    counted = ardentis::analysis::RunCountedAnalysis(counter);
  }
  Finish(std::move(counted));
  return S_OK;
}

bool TVCacheReuseCountingState::IsFinished() {
  RequireApp(*this, kIsFinishedLine);
  return Done;
}

void TVCacheReuseCountingState::Finish(CountedReuse counted) {
  ReuseRecord& record = App->ReuseData;
  record.counted = std::move(counted);
  // The counts are moved into the record first, because the comparison reads them from there.
  record.counted.agreesWithTiming =
      ardentis::analysis::AgreesWithTiming(record.counted, record.timed);
  App->ReuseCounted = true;
  // Copied after the agreement is stored, so the snapshot and the page text include it.
  ReuseSnapshot = record;
  App->MainView.ShowReuseAnalysis(ReuseAnalysisText(ReuseSnapshot));
  Done = true;
}
