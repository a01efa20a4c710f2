#pragma once

// The curve the classification predicts beside the counted fan sweep: each counted fan size's
// 3333-triangle fan, the same index stream the counted analysis draws, run through the model the
// classification stands for (the FIFO or LRU cache, the batch model, or no reuse).

#include <cstdint>
#include <map>

#include "analysis/ReuseRecord.h"

namespace ardentis::app {

// Fan size → predicted shaded vertices per draw; empty when the classification names no
// model (not available, a cache of another policy).
std::map<std::uint32_t, std::uint64_t> PredictedFanCounts(const analysis::CountedReuse& counted);

}  // namespace ardentis::app
