/*
 * Turns the record of the counted analysis into the closing section of the report. CountedReuseRan
 * decides first whether there is anything to say; after that the record yields either one line
 * with the reason for failure or three lines for the two layouts and their validation.
 */
#include "results/CountedReport.h"

#include <optional>

#include "analysis/CountedAnalysis.h"
#include "analysis/Validation.h"
#include "reuse/CanonicalModel.h"

using ardentis::analysis::CountedLayout;
using ardentis::analysis::CountedReuse;
using ardentis::analysis::ReuseKind;

namespace {

std::string LayoutText(const CountedLayout& layout) {
  if (layout.model.has_value()) {
    return ardentis::reuse::FormatCanonicalReuseModel(*layout.model);
  }
  return layout.unavailableReason.empty() ? "not classified"
                                          : "not classified (" + layout.unavailableReason + ")";
}

std::string ValidationText(const CountedReuse& counted) {
  const std::optional<ardentis::analysis::TValidationSummary> summary =
      ardentis::analysis::SummarizeValidation(counted);
  if (!summary.has_value()) {
    return "not made (no profile to predict with)";
  }
  std::string text = summary->scope + ", max error " + summary->maxErrorText;
  // Without a worst mesh the text ends after the error figure.
  if (summary->worst != nullptr) {
    text += std::string(" (") + summary->worst->mesh + ", " +
            ardentis::analysis::IndexLayoutName(summary->worst->layout) + " layout)";
  }
  return text;
}

}  // namespace

// A record counts as not run only when all four signs are missing: a kind, a reason, fan data and
// staircase data. Partial data without a kind therefore still gets a section.
bool CountedReuseRan(const CountedReuse& counted) {
  // Every finished analysis that counted nothing says why.
  return counted.kind != ReuseKind::Unavailable || !counted.unavailableReason.empty() ||
         !counted.fan.empty() || !counted.staircase.empty();
}

std::vector<std::string> CountedReuseReportLines(const CountedReuse& counted) {
  if (!CountedReuseRan(counted)) {
    return {};
  }
  std::vector<std::string> lines;
  lines.emplace_back("--> Counted vertex reuse <--");
  if (counted.kind == ReuseKind::Unavailable) {
    lines.push_back(" " + ardentis::analysis::DescribeCountedReuse(counted));
  } else {
    lines.push_back(" Own layout : " + LayoutText(counted.own));
    lines.push_back(" Shared layout : " + LayoutText(counted.shared));
    lines.push_back(" Validation : " + ValidationText(counted));
  }
  // The empty string becomes the blank line that separates this block from the next one in the
  // file.
  lines.emplace_back();
  return lines;
}
