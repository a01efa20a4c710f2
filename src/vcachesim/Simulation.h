#pragma once

// One run of a reuse model over an index stream: a FIFO or LRU cache of N entries, or the
// batch model, with the counts vcachesim prints.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reuse/BatchReuse.h"
#include "reuse/FifoCache.h"
#include "reuse/LruCache.h"

namespace vcachesim {

struct Policy {
  enum class Kind { Fifo, Lru, Batch };
  Kind kind = Kind::Fifo;
  ardentis::reuse::BatchConfig batch;  // for Kind::Batch
};

// "fifo", "lru" (any case) or "batch:B[,distinct=D][,whole=W]"; throws UsageError.
Policy ParsePolicy(std::string_view Text);

struct Counts {
  std::uint64_t accesses = 0;
  std::uint64_t reused = 0;    // cache hits, or indices whose vertex the batch had shaded
  std::uint64_t shaded = 0;    // cache misses, or vertices the batches shaded
  std::uint64_t batches = 0;   // the batch model only
  std::uint64_t distinct = 0;  // distinct indices in the stream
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

// Feeds a stream, chunk by chunk, to the chosen model. The batch model sees the whole stream
// as one draw; with whole=W it holds back the first W + 1 indices until it knows whether the
// draw is longer than W.
class StreamSimulation {
 public:
  StreamSimulation(const Policy& Chosen, std::uint32_t CacheSize);

  void Feed(std::span<const std::uint32_t> Indices);
  // The counts; the stream must have been a whole number of triangles.
  Counts Finish();

 private:
  void FeedBatch(std::span<const std::uint32_t> Indices);

  Policy policy_;
  std::optional<ardentis::reuse::FifoCache> fifo_;
  std::optional<ardentis::reuse::LruCache> lru_;
  std::optional<ardentis::reuse::BatchReuse> batch_;
  bool drawBegun_ = false;
  std::vector<std::uint32_t> heldBack_;  // indices not yet given to the batch model
  DistinctIndices distinct_;
  std::uint64_t accesses_ = 0;
};

}  // namespace vcachesim
