/*
 * Turns a counted classification into the two curves it implies. The fan curve is simulated, one
 * index stream for each counted size, while the staircase is worked out arithmetically from the
 * model's sizes. Both read only the counted part, and an empty result means there is nothing to
 * draw.
 */
#include "app/CurvesPrediction.h"

#include <vector>

#include "analysis/CountedAnalysis.h"
#include "analysis/ReusePrediction.h"

namespace ardentis::app {

namespace {

// More steps than this are too fine to draw.
constexpr std::uint64_t kMaxPredictedSteps = 4096;

}  // namespace

std::map<std::uint32_t, std::uint64_t> PredictedFanCounts(const analysis::CountedReuse& counted) {
  std::map<std::uint32_t, std::uint64_t> predicted;
  const analysis::TCountedLimits limits;
  for (const auto& [size, count] : counted.fan) {
    (void)count;
    const std::vector<std::uint32_t> fan = analysis::FanStream(size, limits.fanTriangles);
    const std::optional<std::uint64_t> shaded = analysis::PredictShadedVertices(counted, fan);
    if (!shaded.has_value()) {
      // One size without a model discards the sizes already predicted, so the fan curve is whole
      // or absent.
      return {};  // the classification names no model to run
    }
    predicted[size] = *shaded;
  }
  return predicted;
}

std::vector<std::pair<double, double>> PredictedStaircase(const analysis::CountedReuse& counted) {
  using analysis::ReuseKind;
  if (counted.staircase.empty()) {
    return {};
  }
  const auto first = static_cast<double>(counted.staircase.begin()->first);
  const auto last = static_cast<double>(counted.staircase.rbegin()->first);
  switch (counted.kind) {
    case ReuseKind::Cache:
      // A cache of fewer than 3 entries cannot keep the triangle, so the flat line at 3 would not
      // hold.
      if (counted.cacheSize < 3 || !counted.policy.has_value()) {
        return {};
      }
      return {{first, 3}, {last, 3}};
    case ReuseKind::None:
      return {{first, first}, {last, last}};
    case ReuseKind::Batch:
      break;
    case ReuseKind::Unavailable:
      return {};
  }
  const std::uint64_t batch = counted.batchIndices.value_or(0);
  const std::uint64_t whole = counted.wholeDrawIndices.value_or(0);
  // Rejecting 0 here protects the divisions below; an absent distinct limit passes as 3.
  if (batch == 0 || counted.batchDistinct.value_or(3) < 3) {
    return {};  // a batch that cannot hold the triangle is no model to draw
  }
  auto shaded = [&](std::uint64_t length) {
    // With batch 12 and whole 30, length 30 gives 3, while 33 begins three batches and gives 9.
    return static_cast<double>(length <= whole ? 3 : 3 * ((length + batch - 1) / batch));
  };
  // The next length past `length` whose count differs: out of the whole draws, or into the
  // next batch.
  auto next = [&](std::uint64_t length) {
    return length <= whole ? whole + 3 : (length + batch - 1) / batch * batch + 3;
  };
  const auto from = static_cast<std::uint64_t>(first);
  const auto to = static_cast<std::uint64_t>(last);
  if ((to - from) / batch > kMaxPredictedSteps) {
    return {};
  }
  std::vector<std::pair<double, double>> corners{{first, shaded(from)}};
  for (std::uint64_t step = next(from); step <= to; step = next(step)) {
    // Two corners at one length draw an upright step: with batch 12 and whole 30, 33 goes from 3
    // to 9, then 39 from 9 to 12.
    corners.emplace_back(static_cast<double>(step), shaded(step - 3));
    corners.emplace_back(static_cast<double>(step), shaded(step));
  }
  corners.emplace_back(last, shaded(to));
  return corners;
}

void AddPredictions(TCurvesData& data) {
  data.PredictedFan = PredictedFanCounts(data.Record.counted);
  data.PredictedStaircase = PredictedStaircase(data.Record.counted);
}

}  // namespace ardentis::app
