#pragma once

// Checking a counted profile before it is claimed: the built-in validation meshes
// (ValidationMeshes.h) are drawn in both index-buffer layouts, counted, and each count is set
// beside what the profile predicts for that draw. The profile comes from the analysis's own
// probes; real meshes may take paths the probes never took, and this is where that shows.

#include <cstddef>
#include <optional>
#include <string>

#include "analysis/ReuseRecord.h"
#include "analysis/ShadedVertexCounter.h"

namespace ardentis::analysis {

// Fills counted.validation and counted.maxError: every validation mesh drawn in each layout,
// counted and predicted. Nothing is drawn, and both stay empty, when there is no profile to
// predict with (ProfileModel gives none). False when a draw failed or was not counted; the
// validation is then left empty, for a partial one would claim what was not checked.
bool ValidateProfile(TShadedVertexCounter& counter, CountedReuse& counted);

// The validation in brief, for the report and the description.
struct TValidationSummary {
  std::size_t meshes = 0;
  std::size_t layouts = 0;
  std::string scope;                      // "12 meshes in 2 layouts"
  const ValidationDraw* worst = nullptr;  // the draw furthest off; nothing when all exact
  std::string maxErrorText;  // the largest error in percent, one decimal, never rounded down
                             // to an exact-looking "0.0 %": "0.0 %", "12.5 %"
};
// Nothing when no validation was made.
std::optional<TValidationSummary> SummarizeValidation(const CountedReuse& counted);

// One sentence on what the validation showed: that the profile predicts every validation mesh
// exactly, or that it is approximate and by how much at worst. Empty when nothing was
// validated.
std::string DescribeValidation(const CountedReuse& counted);

// The classification in words (DescribeCountedReuse), followed by DescribeValidation.
std::string DescribeProfile(const CountedReuse& counted);

}  // namespace ardentis::analysis
