/*
 * Draws the built-in meshes through a counter, sets each count beside the profile's prediction,
 * and turns the result into a summary and sentences. ValidateProfile must run first, since it
 * fills the validation list that SummarizeValidation reads; DescribeValidation words that summary
 * and DescribeProfile appends it to the classification. Errors are kept as integer counts for
 * ranking and for the text, and as a double only for maxError.
 */
#include "analysis/Validation.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "analysis/CountedAnalysis.h"
#include "analysis/ReusePrediction.h"
#include "analysis/ValidationMeshes.h"

namespace ardentis::analysis {

namespace {

constexpr TIndexLayout kLayouts[] = {TIndexLayout::Own, TIndexLayout::Shared};

// Subtracts the smaller count from the larger, as the unsigned difference would otherwise wrap.
std::uint64_t Difference(const ValidationDraw& draw) {
  return draw.predicted > draw.shaded ? draw.predicted - draw.shaded : draw.shaded - draw.predicted;
}

// A draw that shaded nothing is measured against one vertex, so that its error stays finite.
std::uint64_t Reference(const ValidationDraw& draw) {
  return std::max<std::uint64_t>(draw.shaded, 1);
}

double RelativeError(const ValidationDraw& draw) {
  return static_cast<double>(Difference(draw)) / static_cast<double>(Reference(draw));
}

// The error in tenths of a percent, rounded up, from the counts themselves.
std::uint64_t ErrorTenthsOfPercent(const ValidationDraw& draw) {
  // Adding Reference - 1 before dividing rounds up: 1 off in 3000 gives 3999 / 3000 = 1, shown as
  // 0.1 %, and 1 off in 8 gives 125, shown as 12.5 %.
  return (1000 * Difference(draw) + Reference(draw) - 1) / Reference(draw);
}

std::string CountText(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string PercentText(std::uint64_t tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " %";
}

}  // namespace

bool ValidateProfile(TShadedVertexCounter& counter, CountedReuse& counted) {
  // Old results go first, so an early return cannot leave those of an earlier profile behind.
  counted.validation.clear();
  counted.maxError.reset();
  if (!ProfileModel(counted).has_value()) {
    return true;
  }
  // Results gather in locals and reach counted only after the last draw, which keeps a failed run
  // from leaving a partial list.
  std::vector<ValidationDraw> draws;
  double maxError = 0;
  for (const TValidationMesh& mesh : ValidationMeshes()) {
    for (const TIndexLayout layout : kLayouts) {
      const std::optional<std::uint64_t> shaded = counter.CountShaded(mesh.indices, layout);
      const std::optional<std::uint64_t> predicted = PredictShaded(counted, mesh.indices, layout);
      if (!shaded.has_value() || !predicted.has_value()) {
        return false;
      }
      ValidationDraw draw{mesh.name, layout, mesh.indices.size(), *shaded, *predicted};
      maxError = std::max(maxError, RelativeError(draw));
      draws.push_back(std::move(draw));
    }
  }
  counted.validation = std::move(draws);
  // Set even when every draw is exact: 0 then means no error, while an empty value means nothing
  // was validated.
  counted.maxError = maxError;
  return true;
}

std::optional<TValidationSummary> SummarizeValidation(const CountedReuse& counted) {
  if (counted.validation.empty()) {
    return std::nullopt;
  }
  TValidationSummary summary;
  std::set<std::string> meshes;
  std::set<TIndexLayout> layouts;
  std::uint64_t worstTenths = 0;
  for (const ValidationDraw& draw : counted.validation) {
    meshes.insert(draw.mesh);
    layouts.insert(draw.layout);
    // Exact draws never become the worst, so a null worst after the loop means that all of them
    // matched.
    if (Difference(draw) == 0) {
      continue;
    }
    // Compared by the counts, not by rounded percents, so that the worst is the worst.
    if (summary.worst == nullptr || Difference(draw) * Reference(*summary.worst) >
                                        Difference(*summary.worst) * Reference(draw)) {
      // The test cross-multiplies the two fractions: 3 off in 30 beats 5 off in 100, as 3 * 100 >
      // 5 * 30. On a tie the earlier draw stays. The pointer refers into counted.validation, so
      // the summary must not outlive that list or a change to it.
      summary.worst = &draw;
      worstTenths = ErrorTenthsOfPercent(draw);
    }
  }
  // Meshes are told apart by name, so each needs a distinct one to be counted here.
  summary.meshes = meshes.size();
  summary.layouts = layouts.size();
  summary.maxErrorText = PercentText(worstTenths);
  summary.scope = CountText(summary.meshes, "mesh", "meshes") + " in " +
                  CountText(summary.layouts, "layout", "layouts");
  return summary;
}

std::string DescribeValidation(const CountedReuse& counted) {
  const std::optional<TValidationSummary> summary = SummarizeValidation(counted);
  if (!summary.has_value()) {
    return {};
  }
  if (summary->worst == nullptr) {
    return "The profile predicts every validation mesh exactly (" + summary->scope + ").";
  }
  const ValidationDraw& worst = *summary->worst;
  return "The profile is approximate: off by up to " + summary->maxErrorText +
         " on the validation meshes (worst: " + worst.mesh + ", " + IndexLayoutName(worst.layout) +
         " layout, " + std::to_string(worst.shaded) + " shaded, " +
         std::to_string(worst.predicted) + " predicted).";
}

std::string DescribeProfile(const CountedReuse& counted) {
  const std::string validation = DescribeValidation(counted);
  const std::string classification = DescribeCountedReuse(counted);
  // Without a validation the classification stands alone, with no trailing space.
  return validation.empty() ? classification : classification + " " + validation;
}

}  // namespace ardentis::analysis
