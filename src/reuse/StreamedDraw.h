#pragma once

// One draw whose indices arrive a piece at a time, as vcachesim reads them, run on a model
// that needs the draw's length at its start: the first indices wait until the draw is known
// to be longer than the model's horizon, or until it ends.

#include <cstdint>
#include <span>
#include <vector>

#include "reuse/ModelRun.h"

namespace ardentis::reuse {

class StreamedDraw {
 public:
  // `endsAtBufferEnd`: the draw fills its index buffer to the end (see DrawShape).
  explicit StreamedDraw(const ReuseModel& model, bool endsAtBufferEnd = true);

  void Feed(std::span<const std::uint32_t> indices);

  // Ends the draw; a trailing partial triangle is left out.
  ReuseCounts Finish();

 private:
  void Begin(std::size_t indexCount);

  ModelRun run_;
  std::size_t horizon_;
  bool endsAtBufferEnd_;
  bool begun_ = false;
  std::vector<std::uint32_t> waiting_;  // indices not yet run: before the start, or a partial
                                        // triangle after it
};

}  // namespace ardentis::reuse
