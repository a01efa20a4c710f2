#include "analysis/ModelCounters.h"

#include "reuse/ModelRun.h"

namespace ardentis::analysis {

std::optional<std::uint64_t> TReuseModelCounter::CountShaded(std::span<const std::uint32_t> indices,
                                                             TIndexLayout) {
  return reuse::CountDraw(model_, indices).shaded;
}

}  // namespace ardentis::analysis
