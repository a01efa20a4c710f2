/*
 * Answers a draw by running the stored model over it, so a count is always returned; the layout
 * reaches the model only as an own-buffer flag.
 */
#include "analysis/ModelCounters.h"

#include "reuse/ModelRun.h"

namespace ardentis::analysis {

std::optional<std::uint64_t> TReuseModelCounter::CountShaded(std::span<const std::uint32_t> indices,
                                                             TIndexLayout layout) {
  return reuse::CountDraw(model_, indices, layout == TIndexLayout::Own).shaded;
}

}  // namespace ardentis::analysis
