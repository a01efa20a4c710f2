#pragma once

// The JSON document of `ardentis --batch --json FILE`: where it comes from, the adapter, the
// driver's cache report, the settings in force, the timed detection and the counted analysis,
// as one UTF-8 object. docs/ardentis-report.schema.json describes it for readers.
//
//   schema_version kReuseJsonSchemaVersion
//   generator      {name "ardentis", version}
//   created        when the document was made, RFC 3339 in UTC ("2025-01-31T09:05:00Z")
//   clock          "real" or "modeled": the clock the measurements ran on
//   host           {kernel, machine, cpu} as the system names them, each or null
//   adapter        {description, driver, driver_version, vendor_id, device_id (PCI ids, null
//                  where the adapter has none), vendor, renderer (the driver's own names,
//                  GL_VENDOR and GL_RENDERER, null where no driver gives them)}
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
//   meshes         the meshes of --mesh: [{file, mesh (its number in the file), name,
//                  triangles, indices, distinct, layouts {own, shared: {shaded, predicted,
//                  tuned}}}]; empty without --mesh
//
// Maps keyed by a number have its decimal text as key; values that do not apply are null,
// among them the map of an experiment that did not run.

#include <chrono>
#include <span>
#include <string>

#include "analysis/MeshCounts.h"
#include "analysis/ReuseRecord.h"
#include "platform/win/HostInfo.h"
#include "results/Report.h"

// Raised when a member changes its meaning or type or goes away; members may be added
// without it.
inline constexpr int kReuseJsonSchemaVersion = 1;

// Where and when a document was made.
struct TReuseJsonOrigin {
  std::string GeneratorVersion;
  std::chrono::system_clock::time_point Created;
  bool ModeledClock = false;
  ardentis::platform::HostInfo Host;
};

// A document made now by this program: the wall clock's time also under the modeled clock
// (it is a time stamp, not a measurement), the process clock's kind and this host.
TReuseJsonOrigin CurrentReuseJsonOrigin();

// The time in RFC 3339 form, in UTC to the second.
std::string Rfc3339Utc(std::chrono::system_clock::time_point time);

// The document, indented, ending in a newline. Text that is not valid UTF-8 (an adapter name)
// has its bad bytes replaced.
std::string ReuseJsonText(const TReportData& report, const ardentis::analysis::ReuseRecord& record,
                          const TReuseJsonOrigin& origin,
                          std::span<const ardentis::analysis::MeshCounts> meshes = {});
// The document made now (CurrentReuseJsonOrigin).
std::string ReuseJsonText(const TReportData& report, const ardentis::analysis::ReuseRecord& record,
                          std::span<const ardentis::analysis::MeshCounts> meshes = {});
