#include "app/CurvesPrediction.h"

#include <vector>

#include "analysis/CountedAnalysis.h"
#include "analysis/ReusePrediction.h"

namespace ardentis::app {

std::map<std::uint32_t, std::uint64_t> PredictedFanCounts(const analysis::CountedReuse& counted) {
  std::map<std::uint32_t, std::uint64_t> predicted;
  const analysis::TCountedLimits limits;
  for (const auto& [size, count] : counted.fan) {
    (void)count;
    const std::vector<std::uint32_t> fan = analysis::FanStream(size, limits.fanTriangles);
    const std::optional<std::uint64_t> shaded = analysis::PredictShadedVertices(counted, fan);
    if (!shaded.has_value()) {
      return {};  // the classification names no model to run
    }
    predicted[size] = *shaded;
  }
  return predicted;
}

}  // namespace ardentis::app
