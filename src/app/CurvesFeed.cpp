/*
 * Takes the running application's reuse record in two forms, a summary to compare and the data to
 * draw, both naming the adapter through the same lookup.
 */
#include "app/CurvesFeed.h"

#include <string>
#include <string_view>

#include "results/Report.h"
#include "scene/TestApplication.h"
#include "states/ReuseCountingState.h"

namespace ardentis::app {

namespace {

// The current adapter's name; empty before the first device.
std::string_view CurrentAdapterName(const CMyD3DApplication& App) {
  // Guards the array index: with no adapters, 0 >= 0 holds and nothing is read.
  if (App.CurrentAdapter >= App.AdapterCount) {
    return {};
  }
  return IdentifierText(App.Adapters[App.CurrentAdapter].Identifier.Description);
}

}  // namespace

TCurvesSummary SummarizeCurves(const CMyD3DApplication& App) {
  return SummarizeCurves(App.ReuseData, CurrentAdapterName(App), App.ReuseCounted);
}

TCurvesData CollectCurves(const CMyD3DApplication& App) {
  TCurvesData data;
  data.Adapter = std::string(CurrentAdapterName(App));
  data.CountingDone = App.ReuseCounted;
  data.Record = App.ReuseData;
  return data;
}

}  // namespace ardentis::app
