#pragma once

// Shaded-vertex counters over the reuse models, each draw starting empty as on an adapter:
// a FIFO or LRU post-transform cache (TBasicVCache), the batch model, and no reuse at all.
// The analysis is tested against them; they also answer what a known adapter would count.

#include <cstdint>
#include <optional>
#include <span>

#include "analysis/ShadedVertexCounter.h"
#include "reuse/BatchReuse.h"

namespace ardentis::analysis {

class TCacheModelCounter : public TShadedVertexCounter {
 public:
  TCacheModelCounter(std::int32_t cacheSize, bool lru) : cacheSize_(cacheSize), lru_(lru) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices) override;

 private:
  std::int32_t cacheSize_;
  bool lru_;
};

class TBatchModelCounter : public TShadedVertexCounter {
 public:
  explicit TBatchModelCounter(const reuse::BatchConfig& config) : config_(config) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices) override;

 private:
  reuse::BatchConfig config_;
};

class TNoReuseCounter : public TShadedVertexCounter {
 public:
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices) override {
    return indices.size() - indices.size() % 3;
  }
};

}  // namespace ardentis::analysis
