#pragma once

// What the Curves window shows of the running detection: the test application's reuse
// record as the states publish it (the timed rates as the sweep measures them, the chosen
// size and the strategy, then this run's counts) and the adapter's name. A detection starts
// its record afresh, so after a Retest neither the earlier run's rates nor its counts are
// shown. The summary is taken after every frame; the record is gathered only when it changes.

#include "app/CurvesCharts.h"
#include "app/CurvesSummary.h"

class CMyD3DApplication;

namespace ardentis::app {

TCurvesSummary SummarizeCurves(const CMyD3DApplication& App);

// The curves as they stand (without the predicted curve, which the window adds).
TCurvesData CollectCurves(const CMyD3DApplication& App);

}  // namespace ardentis::app
