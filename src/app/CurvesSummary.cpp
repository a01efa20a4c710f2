/*
 * Reduces a reuse record to values that compare cheaply: each curve becomes its number of points,
 * and some optional results become plain numbers with a fixed value for absence.
 */
#include "app/CurvesSummary.h"

namespace ardentis::app {

TCurvesSummary SummarizeCurves(const analysis::ReuseRecord& record, std::string_view adapter,
                               bool countingDone) {
  const analysis::TimedReuse& timed = record.timed;
  const analysis::CountedReuse& counted = record.counted;
  TCurvesSummary summary;
  summary.Timed.Rates = timed.rates.size();
  summary.Timed.StrategyRates = timed.strategyRates.size();
  summary.Timed.Size = timed.size;
  summary.Timed.Threshold = timed.threshold;
  summary.Timed.Strategy = timed.strategy;
  summary.Counted.Fan = counted.fan.size();
  summary.Counted.Staircase = counted.staircase.size();
  summary.Counted.Kind = static_cast<int>(counted.kind);
  summary.Counted.CacheSize = counted.cacheSize;
  summary.Counted.Policy = counted.policy;
  // Absence becomes 0 in these three, so an absent value and a counted 0 compare equal.
  summary.Counted.Batch = counted.batchIndices.value_or(0);
  summary.Counted.Distinct = counted.batchDistinct.value_or(0);
  summary.Counted.Whole = counted.wholeDrawIndices.value_or(0);
  // Three states: -1 while there is no verdict, 0 for disagreement, 1 for agreement.
  summary.Counted.Agrees =
      counted.agreesWithTiming.has_value() ? static_cast<int>(*counted.agreesWithTiming) : -1;
  summary.Adapter = adapter;
  summary.CountingDone = countingDone;
  return summary;
}

}  // namespace ardentis::app
