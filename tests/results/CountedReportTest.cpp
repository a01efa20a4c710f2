/*
 * Builds records of counted vertex reuse and compares the report section made from each with the
 * exact lines expected. Most cases start from one full record and change just the fields that
 * matter, so a case shows which field leads to which line. The models are parsed from text and
 * printed back in a canonical form, so the expected text can differ from the text given. One
 * parameterized test runs them all, from an exact profile to a record with nothing in it.
 */
#include "results/CountedReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "reuse/ReuseModel.h"

namespace {

using ardentis::analysis::CountedReuse;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::TIndexLayout;
using ardentis::analysis::ValidationDraw;

// Meant for texts known to parse: value() throws when there is no model, so a mistyped text fails
// the case instead of giving an empty model.
ardentis::reuse::ReuseModel Model(const char* text) {
  return ardentis::reuse::ParseReuseModel(text).model.value();
}

// llvmpipe as counted, every validation draw predicted.
CountedReuse Llvmpipe() {
  CountedReuse counted;
  counted.kind = ReuseKind::Batch;
  counted.batchIndices = 1023;
  counted.wholeDrawIndices = 4095;
  counted.staircase = {{3, 3}};
  counted.own.model = Model("batch:1023,cache=direct:256");
  // The parts are given in another order than the report prints them: the expected lines have the
  // range part last.
  counted.shared.model = Model("batch:1023,whole=4095,range,cache=direct:256");
  // Two meshes in two layouts. A 3 × 3 grid has 9 · 2 · 3 = 54 indices over 4 · 4 = 16 vertices; a
  // 20 × 20 grid has 2400 over 441.
  counted.validation = {{"grid 3x3, rows", TIndexLayout::Own, 54, 16, 16},
                        {"grid 3x3, rows", TIndexLayout::Shared, 54, 16, 16},
                        {"grid 20x20, shuffled", TIndexLayout::Own, 2400, 1458, 1458},
                        {"grid 20x20, shuffled", TIndexLayout::Shared, 2400, 441, 441}};
  counted.maxError = 0;
  return counted;
}

struct SectionCase {
  const char* name;
  // A function, so each case builds its own record when its test runs and can alter a copy of the
  // full one.
  std::function<CountedReuse()> counted;
  // Each section ends with an empty line. An empty list means that no section is written at all,
  // not even its heading.
  std::vector<std::string> lines;
};

const SectionCase kSections[] = {
    {"ExactProfile",
     Llvmpipe,
     {"--> Counted vertex reuse <--", " Own layout : batch:1023,cache=direct:256",
      " Shared layout : batch:1023,whole=4095,cache=direct:256,range",
      " Validation : 2 meshes in 2 layouts, max error 0.0 %", ""}},
    // The profile the probes alone gave llvmpipe: the meshes show how far off it is.
    {"ApproximateProfile",
     [] {
       CountedReuse counted = Llvmpipe();
       counted.own.model = counted.shared.model = Model("batch:1023,whole=4095");
       // Predicting 441 where 1458 were counted misses by 1017, and 1017 / 1458 is 69.8 %. The
       // report names the draw with that error, its mesh and its layout.
       counted.validation[2].predicted = 441;
       counted.maxError = 1017.0 / 1458.0;
       return counted;
     },
     {"--> Counted vertex reuse <--", " Own layout : batch:1023,whole=4095",
      " Shared layout : batch:1023,whole=4095",
      " Validation : 2 meshes in 2 layouts, max error 69.8 % (grid 20x20, shuffled, own layout)",
      ""}},
    // The same model for both layouts is named for each; a canonical text, as the JSON has.
    {"OneModelForBoth",
     [] {
       CountedReuse counted;
       counted.kind = ReuseKind::Cache;
       counted.cacheSize = 1;
       // Given as fifo:1 but reported as lru:1: with a single entry the two strategies behave
       // alike, so they share one canonical name.
       counted.own.model = counted.shared.model = Model("fifo:1");
       return counted;
     },
     {"--> Counted vertex reuse <--", " Own layout : lru:1", " Shared layout : lru:1",
      " Validation : not made (no profile to predict with)", ""}},
    {"OneLayoutNotClassified",
     [] {
       CountedReuse counted = Llvmpipe();
       // Without a model the line gives the reason instead. The other layout keeps its own model,
       // so one failure does not hide the other result.
       counted.own.model.reset();
       counted.own.unavailableReason = "the counts fit no reuse model";
       counted.validation.clear();
       counted.maxError.reset();
       return counted;
     },
     {"--> Counted vertex reuse <--",
      " Own layout : not classified (the counts fit no reuse model)",
      " Shared layout : batch:1023,whole=4095,cache=direct:256,range",
      " Validation : not made (no profile to predict with)", ""}},
    {"CountingNotAvailable",
     [] {
       CountedReuse counted;
       counted.unavailableReason = "this adapter does not count the vertices it shades";
       return counted;
     },
     {"--> Counted vertex reuse <--",
      " Counting not available: this adapter does not count the vertices it shades.", ""}},
    // A save while the detection has not reached the counting yet.
    {"NotCountedYet", [] { return CountedReuse{}; }, {}},
};

// GoogleTest finds this overload by the argument's type and prints the name; otherwise it would
// show the bytes of the struct.
void PrintTo(const SectionCase& c, std::ostream* out) {
  *out << c.name;
}

class CountedReportSection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(CountedReportSection, SaysWhatWasCountedInTheSeedsStyle) {
  EXPECT_EQ(CountedReuseReportLines(GetParam().counted()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Records, CountedReportSection, ::testing::ValuesIn(kSections),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
