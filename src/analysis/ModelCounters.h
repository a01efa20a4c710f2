#pragma once

// A shaded-vertex counter over a reuse model, each draw starting afresh as on an adapter. The
// analysis is tested against it; it also answers what a known adapter would count.

#include <cstdint>
#include <optional>
#include <span>

#include "analysis/ShadedVertexCounter.h"
#include "reuse/ReuseModel.h"

namespace ardentis::analysis {

class TReuseModelCounter : public TShadedVertexCounter {
 public:
  explicit TReuseModelCounter(const reuse::ReuseModel& model) : model_(model) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices) override;

 private:
  reuse::ReuseModel model_;
};

}  // namespace ardentis::analysis
