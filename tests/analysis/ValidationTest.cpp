/*
 * Checks how a reuse profile's predictions are measured against counted draws of the fixed list of
 * validation meshes. Counters that run a known reuse model stand in for the graphics driver, so
 * the right number of shaded vertices is known beforehand. ValidateProfile draws the meshes in
 * both index layouts and fills the validation list and maxError of a CountedReuse;
 * SummarizeValidation and DescribeValidation then turn that list into a worst draw and a sentence.
 * The last tests run RunCountedAnalysis as a whole, where a validation draw that fails makes the
 * result unavailable. The mesh tests come first because the later numbers rest on those index
 * lists.
 */
#include "analysis/Validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "analysis/CountedAnalysis.h"
#include "analysis/ModelCounters.h"
#include "analysis/ValidationMeshes.h"

namespace ardentis::analysis {
namespace {

// Turns a model's text form into a model. A text that does not parse is reported as a failure with
// the parser's reason, and the test then goes on with a model without reuse, so the remaining
// checks still run.
reuse::ReuseModel Model(const char* text) {
  const reuse::ReuseModelParse parse = reuse::ParseReuseModel(text);
  EXPECT_TRUE(parse.model.has_value()) << text << ": " << parse.error;
  return parse.model.value_or(reuse::NoReuseConfig{});
}

// llvmpipe (Mesa 22) as counted: a small direct-mapped cache inside its batches, and a draw
// that ends before its buffer's end reused whole over its index range.
constexpr const char* kLlvmpipe =
    "own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range,cache=direct:256";

// Builds a profile from two model texts, one for each index layout. The kind and the batch length
// stay the same even for a text such as "fifo:16", because the predictions checked here follow the
// two models and not these fields.
CountedReuse Profile(const char* own, const char* shared) {
  CountedReuse counted;
  counted.kind = ReuseKind::Batch;
  counted.batchIndices = 1023;
  counted.own.model = Model(own);
  counted.shared.model = Model(shared);
  return counted;
}

// Collects the triangles without regard to their order in the list, so two draw orders of one mesh
// compare equal. The corners keep their order inside each triple: 0, 3, 1 and 3, 1, 0 count as
// different triangles, so a changed winding or starting corner shows up. Repeated triangles fall
// together, and indices left over after the last full three are ignored.
std::set<std::array<std::uint32_t, 3>> Triangles(const std::vector<std::uint32_t>& indices) {
  std::set<std::array<std::uint32_t, 3>> triangles;
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    triangles.insert({indices[i], indices[i + 1], indices[i + 2]});
  }
  return triangles;
}

// The name must be one from the list, spelled exactly, including the comma and the order, as in
// "grid 20x20, rows".
const TValidationMesh& Mesh(const std::string& name) {
  const auto& meshes = ValidationMeshes();
  const auto found = std::find_if(meshes.begin(), meshes.end(),
                                  [&](const TValidationMesh& m) { return m.name == name; });
  EXPECT_NE(found, meshes.end()) << name;
  return *found;
}

// ---------------------------------------------------------------------------------------------
// The meshes

TEST(ValidationMeshesTest, SmallGridsStripsAndSpheresAreTheHandWrittenLists) {
  // The second argument is the number of the first vertex. One quad has two vertices a row, so the
  // upper row is 5 and 6, the lower one 7 and 8, and the quad splits along the edge from 6 to 7.
  EXPECT_EQ(GridRows(1, 5), (std::vector<std::uint32_t>{5, 7, 6, 6, 7, 8}));
  // Two columns one quad wide: the left column top to bottom, then the right one.
  EXPECT_EQ(GridStrips(2, 1), (std::vector<std::uint32_t>{0, 3, 1, 1, 3, 4, 3, 6, 4, 4, 6, 7,
                                                          1, 4, 2, 2, 4, 5, 4, 7, 5, 5, 7, 8}));
  // One band of three segments, closed around: the last quad goes back to the first vertex.
  EXPECT_EQ(SphereRows(1, 3),
            (std::vector<std::uint32_t>{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 2, 5, 0, 0, 5, 3}));
}

// Pins the order of the list as well as its contents, since results are matched to meshes by
// position further down. A grid of n by n quads has n * n * 6 indices and (n + 1) * (n + 1)
// vertices: for 20 that is 2400 and 441. The sphere's rings close on themselves, so 16 bands of 24
// segments need 17 * 24 = 408 vertices, without a doubled seam.
TEST(ValidationMeshesTest, EachMeshHasTheLengthAndVerticesItsNameSays) {
  struct Expected {
    const char* name;
    std::size_t indices;
    std::size_t distinct;
    std::uint32_t lowest;
  };
  const Expected expected[] = {
      {"grid 3x3, rows", 54, 16, 0},
      {"grid 6x6, rows", 216, 49, 0},
      {"grid 10x10, shuffled", 600, 121, 0},
      {"grid 20x20, rows", 2400, 441, 0},
      {"grid 20x20, rows from index 1", 2400, 441, 1},
      {"grid 20x20, shuffled", 2400, 441, 0},
      {"grid 20x20, strips 4 quads wide", 2400, 441, 0},
      {"sphere 16x24, rows", 2304, 408, 0},
      {"sphere 16x24, shuffled", 2304, 408, 0},
      {"grid 40x40, rows", 9600, 1681, 0},
      {"grid 40x40, shuffled", 9600, 1681, 0},
      {"grid 40x40, strips 4 quads wide", 9600, 1681, 0},
  };
  // Stops here if the lengths differ, because the loop reads both lists with the same position.
  ASSERT_EQ(ValidationMeshes().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const TValidationMesh& mesh = ValidationMeshes()[i];
    EXPECT_EQ(mesh.name, expected[i].name);
    EXPECT_EQ(mesh.indices.size(), expected[i].indices) << mesh.name;
    const std::set<std::uint32_t> distinct(mesh.indices.begin(), mesh.indices.end());
    EXPECT_EQ(distinct.size(), expected[i].distinct) << mesh.name;
    EXPECT_EQ(*distinct.begin(), expected[i].lowest) << mesh.name;
    // Numbered without gaps, as a mesh's vertex buffer holds them.
    EXPECT_EQ(*distinct.rbegin(), expected[i].lowest + expected[i].distinct - 1) << mesh.name;
    // A triangle that names a vertex twice covers no area, and its repeated index would be reuse
    // that comes from the mesh rather than from its order.
    for (const auto& t : Triangles(mesh.indices)) {
      EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << mesh.name;
    }
  }
}

// Draws of the same triangles in another order differ only in how well vertices are reused, which
// is what makes their counts comparable. The lists must differ as sequences and agree as sets; a
// shuffle that changed nothing would fail the first check, one that lost a triangle the second.
TEST(ValidationMeshesTest, OtherOrdersKeepTheTrianglesOfTheRowOrder) {
  const std::pair<const char*, const char*> orders[] = {
      {"grid 20x20, shuffled", "grid 20x20, rows"},
      {"grid 20x20, strips 4 quads wide", "grid 20x20, rows"},
      {"sphere 16x24, shuffled", "sphere 16x24, rows"},
      {"grid 40x40, shuffled", "grid 40x40, rows"},
  };
  for (const auto& [other, rows] : orders) {
    EXPECT_NE(Mesh(other).indices, Mesh(rows).indices) << other;
    EXPECT_EQ(Triangles(Mesh(other).indices), Triangles(Mesh(rows).indices)) << other;
  }
}

// ---------------------------------------------------------------------------------------------
// Validating a profile

// Counts draws, and fails the ones `fails` picks.
class TWatchedCounter : public TShadedVertexCounter {
 public:
  // Without a second argument the function object is empty, and no draw is made to fail.
  TWatchedCounter(std::unique_ptr<TShadedVertexCounter> inner,
                  std::function<bool(std::span<const std::uint32_t>, TIndexLayout)> fails = {})
      : inner_(std::move(inner)), fails_(std::move(fails)) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override {
    // Counted before the failure check, so a draw that is made to fail counts too, and zero means
    // that the counter was never asked.
    ++draws;
    if (fails_ && fails_(indices, layout)) {
      return std::nullopt;
    }
    return inner_->CountShaded(indices, layout);
  }
  int draws = 0;

 private:
  std::unique_ptr<TShadedVertexCounter> inner_;
  std::function<bool(std::span<const std::uint32_t>, TIndexLayout)> fails_;
};

// The adapter's model text holds both layouts, separated by a semicolon; the profile gets the same
// two halves as separate models. Prediction and count then come from equal rules, so a difference
// could only come from the validation itself, for example from mixing up the layouts.
TEST(ValidationTest, AProfileThatMatchesTheAdapterPredictsEveryMeshExactly) {
  TReuseModelCounter counter(Model(kLlvmpipe));
  CountedReuse counted =
      Profile("batch:1023,cache=direct:256", "batch:1023,whole=4095,range,cache=direct:256");
  ASSERT_TRUE(ValidateProfile(counter, counted));
  ASSERT_EQ(counted.validation.size(), 2 * ValidationMeshes().size());
  for (std::size_t i = 0; i < counted.validation.size(); ++i) {
    const ValidationDraw& draw = counted.validation[i];
    // Each mesh gives two entries, its own layout first and the shared one second. Entries 6 and 7
    // therefore both belong to mesh 3, and the parity of the position gives the layout.
    EXPECT_EQ(draw.mesh, ValidationMeshes()[i / 2].name);
    EXPECT_EQ(draw.layout, i % 2 == 0 ? TIndexLayout::Own : TIndexLayout::Shared);
    EXPECT_EQ(draw.indices, ValidationMeshes()[i / 2].indices.size());
    EXPECT_EQ(draw.predicted, draw.shaded) << draw.mesh;
  }
  EXPECT_EQ(counted.maxError, 0.0);
  EXPECT_EQ(DescribeValidation(counted),
            "The profile predicts every validation mesh exactly (12 meshes in 2 layouts).");
}

// The profile llvmpipe got before layouts and caches inside batches were told apart: exact on
// the probes, far off on meshes. The validation says so, and the description never calls the
// profile exact.
TEST(ValidationTest, AProfileTheMeshesContradictIsShownApproximateWithItsError) {
  TReuseModelCounter counter(Model(kLlvmpipe));
  // Both layouts get the same model, which knows neither the cache inside a batch nor the
  // difference between the layouts.
  CountedReuse counted = Profile("batch:1023,whole=4095", "batch:1023,whole=4095");
  ASSERT_TRUE(ValidateProfile(counter, counted));
  std::map<std::pair<std::string, TIndexLayout>, std::pair<std::uint64_t, std::uint64_t>> draws;
  for (const ValidationDraw& draw : counted.validation) {
    draws[{draw.mesh, draw.layout}] = {draw.shaded, draw.predicted};
  }
  // The driver's own counts of the grid in row order (shaded, predicted by the old profile):
  // its whole index range once in a shared buffer, batches in its own one.
  using Counts = std::pair<std::uint64_t, std::uint64_t>;
  // The 2400 indices fall into batches of 1023, 1023 and 354. Vertices used on both sides of a
  // batch border are shaded again, 21 at the first border and 22 at the second, which makes 441 +
  // 43 = 484. The old profile takes the draw as reused whole and predicts each vertex once.
  EXPECT_EQ((draws[{"grid 20x20, rows", TIndexLayout::Own}]), (Counts{484, 441}));
  EXPECT_EQ((draws[{"grid 20x20, rows", TIndexLayout::Shared}]), (Counts{441, 441}));
  EXPECT_EQ((draws[{"grid 20x20, shuffled", TIndexLayout::Shared}]), (Counts{441, 441}));
  // Shuffled, its own batches miss the small cache far more often than the profile knows.
  EXPECT_GT((draws[{"grid 20x20, shuffled", TIndexLayout::Own}].first), 3 * 441u);
  EXPECT_EQ((draws[{"grid 20x20, shuffled", TIndexLayout::Own}].second), 441u);

  ASSERT_TRUE(counted.maxError.has_value());
  // The summary works out the worst draw again from the list, so the stored maxError can be
  // checked against it.
  const std::optional<TValidationSummary> summary = SummarizeValidation(counted);
  ASSERT_TRUE(summary.has_value());
  ASSERT_NE(summary->worst, nullptr);
  // The error is relative to what was shaded, not to what was predicted. With 1458 shaded and 441
  // predicted it is 1017 / 1458, about 0.698. The stored value has no sign, hence the absolute
  // value below.
  const double worst = (static_cast<double>(summary->worst->shaded) -
                        static_cast<double>(summary->worst->predicted)) /
                       static_cast<double>(summary->worst->shaded);
  EXPECT_DOUBLE_EQ(*counted.maxError, std::abs(worst));
  EXPECT_GT(*counted.maxError, 0.5);
  const std::string description = DescribeValidation(counted);
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // sentence begins with these words.
  EXPECT_EQ(description.rfind("The profile is approximate: off by up to ", 0), 0u) << description;
  EXPECT_EQ(description.find("exactly"), std::string::npos) << description;
  EXPECT_NE(description.find(summary->worst->mesh + ", own layout"), std::string::npos)
      << description;
  // The full description is the one of the counted reuse, a blank, and the validation's sentence.
  EXPECT_EQ(DescribeProfile(counted), DescribeCountedReuse(counted) + " " + description);
}

TEST(ValidationTest, EachLayoutIsPredictedByItsOwnModel) {
  // Own draws go to the first counter and shared ones to the second. Each call makes a fresh
  // counter, so the second validation cannot be touched by anything left from the first.
  auto counter = [] {
    return TLayoutCounter(std::make_unique<TReuseModelCounter>(reuse::NoReuseConfig{}),
                          std::make_unique<TReuseModelCounter>(reuse::FifoConfig{16}));
  };
  TLayoutCounter matching = counter();
  CountedReuse right = Profile("none", "fifo:16");
  ASSERT_TRUE(ValidateProfile(matching, right));
  EXPECT_EQ(right.maxError, 0.0);

  TLayoutCounter swappedCounter = counter();
  // The models are exchanged while the adapter stays as it was. If the validation used one model
  // for both layouts, or ignored the layout, the matching profile above could not come out at 0
  // and this one above it.
  CountedReuse swapped = Profile("fifo:16", "none");
  ASSERT_TRUE(ValidateProfile(swappedCounter, swapped));
  // A missing error counts as 0 here and so fails the check instead of being read.
  EXPECT_GT(swapped.maxError.value_or(0), 0.0);
  for (const ValidationDraw& draw : swapped.validation) {
    // No reuse shades every index.
    EXPECT_EQ(draw.layout == TIndexLayout::Own ? draw.shaded : draw.predicted, draw.indices)
        << draw.mesh;
  }
}

// Having no profile is not an error: the validation reports success, draws nothing and removes
// earlier results. Both models are needed, so one missing model is enough to skip all draws.
TEST(ValidationTest, WithoutAProfileNothingIsDrawnOrClaimed) {
  const std::pair<const char*, std::function<void(CountedReuse&)>> cases[] = {
      {"not available", [](CountedReuse& c) { c = CountedReuse{}; }},
      {"no own model", [](CountedReuse& c) { c.own.model.reset(); }},
      {"no shared model", [](CountedReuse& c) { c.shared.model.reset(); }},
  };
  for (const auto& [name, change] : cases) {
    TWatchedCounter counter(std::make_unique<TReuseModelCounter>(reuse::FifoConfig{16}));
    CountedReuse counted = Profile("fifo:16", "fifo:16");
    // An old result that must not survive. The first case replaces the whole object and drops it
    // that way, so it is the two cases with a missing model that show the validation clearing it.
    counted.validation = {{"stale", TIndexLayout::Own, 3, 3, 3}};
    counted.maxError = 0.5;
    change(counted);
    EXPECT_TRUE(ValidateProfile(counter, counted)) << name;
    EXPECT_EQ(counter.draws, 0) << name;
    EXPECT_TRUE(counted.validation.empty()) << name;
    EXPECT_FALSE(counted.maxError.has_value()) << name;
    EXPECT_EQ(DescribeValidation(counted), "") << name;
    EXPECT_EQ(DescribeProfile(counted), DescribeCountedReuse(counted)) << name;
  }
}

TEST(ValidationTest, AFailedDrawLeavesNoPartialValidation) {
  // Results are listed mesh by mesh, and three smaller meshes stand before the first one with 2400
  // indices. Entries could therefore be left over from draws that succeeded; the caller must find
  // an empty list and no error instead, since a partial list would look like a complete
  // validation.
  TWatchedCounter counter(std::make_unique<TReuseModelCounter>(reuse::FifoConfig{16}),
                          [](std::span<const std::uint32_t> indices, TIndexLayout layout) {
                            return indices.size() == 2400 && layout == TIndexLayout::Shared;
                          });
  CountedReuse counted = Profile("fifo:16", "fifo:16");
  EXPECT_FALSE(ValidateProfile(counter, counted));
  EXPECT_TRUE(counted.validation.empty());
  EXPECT_FALSE(counted.maxError.has_value());
}

// ---------------------------------------------------------------------------------------------
// The error in words

TEST(ValidationTest, TheLargestErrorIsRoundedUpAndTheWorstDrawNamed) {
  struct Case {
    const char* name;
    std::vector<ValidationDraw> draws;
    const char* maxErrorText;
    const char* worstMesh;  // nullptr: all exact
  };
  // Each draw lists mesh, layout, indices, shaded and predicted, in that order. The error is the
  // difference divided by the shaded count and is rounded up to tenths of a percent: 1 in 1000
  // stays 0.1 %, and 1017 in 1458 is 69.75 %, written as 69.8 %. In the ratio case 50 in 100 beats
  // 2000 in 10000, though the second difference is larger.
  const Case cases[] = {
      {"exact",
       {{"a", TIndexLayout::Own, 6, 4, 4}, {"a", TIndexLayout::Shared, 6, 4, 4}},
       "0.0 %",
       nullptr},
      {"a tenth", {{"a", TIndexLayout::Own, 3000, 1000, 1001}}, "0.1 %", "a"},
      // 1 in 3000 is 0.033 %: never written as an exact-looking 0.0 %.
      {"under a tenth", {{"a", TIndexLayout::Own, 9000, 3000, 3001}}, "0.1 %", "a"},
      {"predicted too few", {{"a", TIndexLayout::Own, 2400, 1458, 441}}, "69.8 %", "a"},
      // The worst by ratio, not by the difference of counts.
      {"ratio decides",
       {{"small", TIndexLayout::Own, 300, 100, 150},
        {"large", TIndexLayout::Shared, 30000, 10000, 12000}},
       "50.0 %",
       "small"},
      // A draw that shaded nothing is measured against one vertex.
      {"nothing shaded", {{"a", TIndexLayout::Own, 3, 0, 3}}, "300.0 %", "a"},
  };
  for (const Case& c : cases) {
    // Only the list is filled in; the summary must not depend on maxError having been set.
    CountedReuse counted;
    counted.validation = c.draws;
    const std::optional<TValidationSummary> summary = SummarizeValidation(counted);
    ASSERT_TRUE(summary.has_value()) << c.name;
    EXPECT_EQ(summary->maxErrorText, c.maxErrorText) << c.name;
    if (c.worstMesh == nullptr) {
      EXPECT_EQ(summary->worst, nullptr) << c.name;
    } else {
      ASSERT_NE(summary->worst, nullptr) << c.name;
      EXPECT_EQ(summary->worst->mesh, c.worstMesh) << c.name;
    }
  }
  CountedReuse counted;
  counted.validation = {{"grid 20x20, shuffled", TIndexLayout::Own, 2400, 1458, 441},
                        {"grid 20x20, shuffled", TIndexLayout::Shared, 2400, 441, 441}};
  EXPECT_EQ(DescribeValidation(counted),
            "The profile is approximate: off by up to 69.8 % on the validation meshes (worst: "
            "grid 20x20, shuffled, own layout, 1458 shaded, 441 predicted).");
  // An empty list gives no summary at all, which is different from an exact one.
  EXPECT_FALSE(SummarizeValidation(CountedReuse{}).has_value());
}

// ---------------------------------------------------------------------------------------------
// In the whole analysis

TEST(ValidationTest, TheAnalysisValidatesWhatItClassified) {
  // The adapter follows a batch model and the analysis has to find that out by its own draws.
  // Exact predictions afterwards show that the classified model and the validation agree from end
  // to end.
  TReuseModelCounter counter(reuse::BatchConfig{96, 32, 0});
  const CountedReuse counted = RunCountedAnalysis(counter);
  ASSERT_EQ(counted.kind, ReuseKind::Batch) << counted.unavailableReason;
  EXPECT_EQ(counted.validation.size(), 2 * ValidationMeshes().size());
  EXPECT_EQ(counted.maxError, 0.0);
  EXPECT_NE(DescribeProfile(counted).find("predicts every validation mesh exactly"),
            std::string::npos);
}

// The classification succeeds here and only a later validation draw fails, so this shows that a
// finished classification is dropped rather than handed out unvalidated.
TEST(ValidationTest, AFailedValidationDrawMakesTheAnalysisNotAvailable) {
  // The first triangle of the 20x20 grid in row order, which no experiment draws.
  TWatchedCounter counter(std::make_unique<TReuseModelCounter>(reuse::FifoConfig{16}),
                          [](std::span<const std::uint32_t> indices, TIndexLayout) {
                            // Vertex 21 lies right below vertex 0, because a row of 20 quads has
                            // 21 vertices. The layout is ignored, so the first such draw in either
                            // layout fails.
                            return indices.size() == 2400 && indices[0] == 0 && indices[1] == 21 &&
                                   indices[2] == 1;
                          });
  const CountedReuse counted = RunCountedAnalysis(counter);
  EXPECT_EQ(counted.kind, ReuseKind::Unavailable);
  EXPECT_EQ(counted.unavailableReason, "a counted draw failed");
  EXPECT_TRUE(counted.validation.empty());
}

}  // namespace
}  // namespace ardentis::analysis
