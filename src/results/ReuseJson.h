#pragma once

// The JSON document of `ardentis --batch --json FILE`: the adapter, the driver's cache report,
// the settings in force, the timed detection and the counted analysis, as one UTF-8 object.
//
//   adapter        {description, driver, driver_version}
//   driver_report  {supported, present, size, strip_restart}
//   settings       {intro {num_vertices, start_distance, time}, adjust {every_n_frames,
//                  desired_fps}, test {distance, every_n_frames, threshold}, general {debug}}
//   timed          {rates (fan size -> frames per second), size (0 for none), strategy ("fifo",
//                  "lru" or null), strategy_rates ({simul_lru, simul_fifo, probe} or null),
//                  threshold}
//   counted        {available, fan (fan size -> shaded), staircase (draw length -> shaded),
//                  distinct_probe (probe triangles -> shaded), kind ("cache", "batch", "none",
//                  "unavailable"), cache_size, policy ("fifo", "lru", "other"), strategy_counts
//                  ({measured, fifo, lru}), batch_indices, batch_distinct, whole_draw_indices,
//                  agrees_with_timing, description, unavailable_reason}
//
// Maps keyed by a number have its decimal text as key; values that do not apply are null.

#include <string>

#include "analysis/ReuseRecord.h"
#include "results/Report.h"

// The document, indented, ending in a newline. Text that is not valid UTF-8 (an adapter name)
// has its bad bytes replaced.
std::string ReuseJsonText(const TReportData& report, const ardentis::analysis::ReuseRecord& record);
