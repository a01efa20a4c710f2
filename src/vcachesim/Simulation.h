#pragma once

// One run of a reuse model over an index stream, with the counts vcachesim prints.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "reuse/ReuseModel.h"
#include "reuse/StreamedDraw.h"

namespace vcachesim {

// A model as the reuse models write it ("fifo:16", "lru:8", "none", "batch:96,whole=4095"),
// in any letter case; throws UsageError.
ardentis::reuse::ReuseModel ParsePolicy(std::string_view Text);

struct Counts {
  std::uint64_t accesses = 0;
  std::uint64_t reused = 0;              // cache hits, or indices whose vertex was shaded before
  std::uint64_t shaded = 0;              // cache misses, or vertices shaded
  std::optional<std::uint64_t> batches;  // for models that cut the draw into batches
  std::uint64_t distinct = 0;            // distinct indices in the stream
};

// The distinct indices of a stream: a bit per index for small ones, and a sorted list,
// deduplicated as it grows, for the rest, so memory follows the stream and not the largest
// index.
class DistinctIndices {
 public:
  void Add(std::span<const std::uint32_t> Indices);
  std::uint64_t Count();

 private:
  void Compact();

  std::vector<std::uint64_t> bits_;
  std::uint64_t seen_ = 0;
  std::uint64_t added_ = 0;
  std::vector<std::uint32_t> large_;
  std::size_t compactedSize_ = 0;
};

// Feeds a stream, chunk by chunk, to the chosen model, as one draw; EndsAtBufferEnd: the
// draw fills its index buffer (the own layout) or the buffer goes on past it (shared).
class StreamSimulation {
 public:
  explicit StreamSimulation(const ardentis::reuse::ReuseModel& Model, bool EndsAtBufferEnd = true);

  void Feed(std::span<const std::uint32_t> Indices);
  // The counts; the stream must have been a whole number of triangles.
  Counts Finish();

 private:
  ardentis::reuse::StreamedDraw draw_;
  DistinctIndices distinct_;
  std::uint64_t accesses_ = 0;
};

}  // namespace vcachesim
