#pragma once

// Shaded-vertex counters over the reuse models, each draw starting empty as on an adapter:
// a FIFO or LRU post-transform cache (TBasicVCache), the batch model, and no reuse at all.
// The analysis is tested against them; they also answer what a known adapter would count.
// None of these models depends on where a draw lies in its index buffer, so each counts both
// layouts alike; TLayoutCounter puts a model per layout together, as some drivers behave.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "analysis/ShadedVertexCounter.h"
#include "reuse/BatchReuse.h"

namespace ardentis::analysis {

class TCacheModelCounter : public TShadedVertexCounter {
 public:
  TCacheModelCounter(std::int32_t cacheSize, bool lru) : cacheSize_(cacheSize), lru_(lru) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override;

 private:
  std::int32_t cacheSize_;
  bool lru_;
};

class TBatchModelCounter : public TShadedVertexCounter {
 public:
  explicit TBatchModelCounter(const reuse::BatchConfig& config) : config_(config) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override;

 private:
  reuse::BatchConfig config_;
};

class TNoReuseCounter : public TShadedVertexCounter {
 public:
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout) override {
    return indices.size() - indices.size() % 3;
  }
};

// One counter for draws in their own buffer, another for draws in a shared one.
class TLayoutCounter : public TShadedVertexCounter {
 public:
  TLayoutCounter(std::unique_ptr<TShadedVertexCounter> own,
                 std::unique_ptr<TShadedVertexCounter> shared)
      : own_(std::move(own)), shared_(std::move(shared)) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override {
    return (layout == TIndexLayout::Own ? *own_ : *shared_).CountShaded(indices, layout);
  }

 private:
  std::unique_ptr<TShadedVertexCounter> own_;
  std::unique_ptr<TShadedVertexCounter> shared_;
};

}  // namespace ardentis::analysis
