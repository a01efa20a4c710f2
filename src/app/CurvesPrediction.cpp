#include "app/CurvesPrediction.h"

#include <vector>

#include "analysis/ReusePrediction.h"
#include "scene/DataManager.h"
#include "scene/TestApplication.h"

namespace ardentis::app {

std::map<std::uint32_t, std::uint64_t> PredictedFanCounts(const analysis::CountedReuse& counted) {
  std::map<std::uint32_t, std::uint64_t> predicted;
  std::vector<std::uint32_t> indices;
  for (const auto& [size, count] : counted.fan) {
    (void)count;
    if (size < kMinFanVertexCount || size > kMaxFanVertexCount) {
      continue;  // no such fan to draw
    }
    const std::vector<WORD> fan = FanIndices(static_cast<std::int32_t>(size), kFanIndexCount);
    indices.assign(fan.begin(), fan.end());
    const std::optional<std::uint64_t> shaded = analysis::PredictShadedVertices(counted, indices);
    if (!shaded.has_value()) {
      return {};
    }
    predicted[size] = *shaded;
  }
  return predicted;
}

}  // namespace ardentis::app
