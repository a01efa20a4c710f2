#pragma once

// What a detection learnt about an adapter's vertex reuse: the timed sweep and strategy test,
// and the counted analysis. The report, the JSON document and the curves read it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ShadedVertexCounter.h"
#include "reuse/ReuseModel.h"

namespace ardentis::analysis {

enum class ReuseKind { Cache, Batch, None, Unavailable };

// A cache's replacement rule is the kind of its model: FIFO or LRU.
using CachePolicy = reuse::ModelKind;
inline constexpr CachePolicy kFifoPolicy = CachePolicy::Of<reuse::FifoConfig>();
inline constexpr CachePolicy kLruPolicy = CachePolicy::Of<reuse::LruConfig>();

// The timed measurement, as the sweep and the strategy test made it.
struct TimedReuse {
  std::map<std::uint32_t, double> rates;  // fan size (vertices) → frames per second
  std::uint32_t size = 0;                 // the detected cache size; 0 for none
  std::optional<CachePolicy> strategy;    // FIFO or LRU once the strategy test ran
  std::vector<double> strategyRates;      // the three streams' frames per second, when tested
                                          // (LRU-reproducing, FIFO-reproducing, probe)
  double threshold = 0;                   // the early-stop threshold in force
};

// The counted profile of one index-buffer layout: the model (of one layout, in its canonical
// form) that every count made in that layout reproduces.
struct CountedLayout {
  std::optional<reuse::ReuseModel> model;  // empty when that layout could not be classified
  std::string unavailableReason;           // why, when model is empty
};

// One validation draw: a built-in mesh drawn in one layout, counted, beside what the profile
// predicts for it.
struct ValidationDraw {
  std::string mesh;  // what it is, e.g. "grid 32x32, rows"
  TIndexLayout layout = TIndexLayout::Shared;
  std::uint64_t indices = 0;
  std::uint64_t shaded = 0;     // counted
  std::uint64_t predicted = 0;  // by the layout's model
};

// The counted analysis: vertices the adapter really shaded, draw by draw.
struct CountedReuse {
  ReuseKind kind = ReuseKind::Unavailable;
  std::string unavailableReason;                     // why, when kind is Unavailable
  std::map<std::uint32_t, std::uint64_t> fan;        // fan size → shaded per 3333-triangle draw
  std::map<std::uint32_t, std::uint64_t> staircase;  // repeated-triangle draw length → shaded
  // Distinct-vertex probe: triangles after the filler → shaded for the whole draw (the filler
  // follows from the batch length and the whole-draw length; see DistinctProbeStream).
  std::map<std::uint32_t, std::uint64_t> distinctProbe;
  std::uint32_t cacheSize = 0;        // for a cache
  std::optional<CachePolicy> policy;  // for a cache; empty when neither FIFO nor LRU
  struct StrategyCounts {
    std::uint64_t measured = 0;  // the probe stream, counted
    std::uint64_t fifo = 0;      // the same stream through a FIFO simulation of cacheSize
    std::uint64_t lru = 0;       // and through an LRU one
  };
  std::optional<StrategyCounts> strategyCounts;   // for a cache
  std::optional<std::uint32_t> batchIndices;      // for batches: the batch length in indices
  std::optional<std::uint32_t> batchDistinct;     // where a distinct-vertex limit binds first
  std::optional<std::uint32_t> wholeDrawIndices;  // the longest draw reused whole, if any
  std::optional<bool> agreesWithTiming;           // unset until compared
  // The profile per layout. The members above describe the shared layout, as before layouts
  // were told apart.
  CountedLayout own;
  CountedLayout shared;
  std::vector<ValidationDraw> validation;
  std::optional<double> maxError;  // largest |predicted - shaded| / shaded over validation
};

struct ReuseRecord {
  TimedReuse timed;
  CountedReuse counted;
};

}  // namespace ardentis::analysis
