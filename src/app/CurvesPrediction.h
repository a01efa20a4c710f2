#pragma once

// The curves the classification predicts beside the counted ones: for the fan sweep, each
// counted fan size's 3333-triangle fan, the same index stream the counted analysis draws, run
// through the model the classification stands for (the FIFO or LRU cache, the batch model, or
// no reuse); for the staircase, the steps that model takes on the repeated triangle.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "analysis/ReuseRecord.h"
#include "app/CurvesCharts.h"

namespace ardentis::app {

// Fan size → predicted shaded vertices per draw; empty when the classification names no
// model (not available, a cache of another policy).
std::map<std::uint32_t, std::uint64_t> PredictedFanCounts(const analysis::CountedReuse& counted);

// The repeated triangle's shaded count against draw length under the classification, over the
// lengths the staircase counted, as the corners of a line: a cache holds the triangle's three
// vertices (3 for every length), no reuse shades every index, and batches shade the three
// once a batch (3 while a draw is reused whole, else 3 for every B indices begun). Empty where
// the classification names no model, or where its steps would be too many to draw.
std::vector<std::pair<double, double>> PredictedStaircase(const analysis::CountedReuse& counted);

// Both, into data's predicted curves, from its counted part.
void AddPredictions(TCurvesData& data);

}  // namespace ardentis::app
