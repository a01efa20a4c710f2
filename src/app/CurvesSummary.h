#pragma once

// What of a reuse record the curves show, in a few numbers that are cheap to take and to
// compare: the points in each curve, the results, the adapter. The Curves window redraws when
// they change and only then gathers the record, so that a sweep redraws once per measured
// size and never per frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/ReuseRecord.h"

namespace ardentis::app {

struct TCurvesSummary {
  struct TTimed {
    std::size_t Rates = 0, StrategyRates = 0;
    std::uint32_t Size = 0;
    double Threshold = 0;
    std::optional<analysis::CachePolicy> Strategy;
    bool operator==(const TTimed&) const = default;
  };
  // What the predicted curves follow from.
  struct TCounted {
    std::size_t Fan = 0, Staircase = 0;
    int Kind = -1, Agrees = -1;
    std::optional<analysis::CachePolicy> Policy;
    std::uint32_t CacheSize = 0, Batch = 0, Distinct = 0, Whole = 0;
    bool operator==(const TCounted&) const = default;
  };
  TTimed Timed;
  TCounted Counted;
  std::string Adapter;
  bool CountingDone = false;
  bool operator==(const TCurvesSummary&) const = default;
};

TCurvesSummary SummarizeCurves(const analysis::ReuseRecord& record, std::string_view adapter,
                               bool countingDone);

}  // namespace ardentis::app
