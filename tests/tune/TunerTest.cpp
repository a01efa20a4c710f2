#include "tune/Tuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "reuse/ModelRun.h"
#include "support/GridMesh.h"
#include "tune/BatchOrder.h"
#include "tune/CacheOrder.h"
#include "tune/Candidates.h"
#include "tune/TriangleOrder.h"

namespace ardentis::tune {
namespace {

using Indices = std::vector<std::uint32_t>;

// A grid of w x h quads, two triangles each, counter-clockwise, row by row.
Indices Grid(std::uint32_t w, std::uint32_t h) {
  return testmesh::RowGridIndices(w, h);
}

Indices Shuffled(const Indices& indices, unsigned seed) {
  return testmesh::ShuffledTriangles(indices, seed);
}

reuse::ReuseModel Model(const char* text) {
  return *reuse::ParseReuseModel(text).model;
}

std::uint64_t Shaded(const char* model, const Indices& indices) {
  return reuse::CountDraw(Model(model), indices).shaded;
}

TEST(MatchTriangles, AcceptsRotationsAndRepeatsButNotAFlippedOrLostTriangle) {
  const Indices original = {0, 1, 2, 2, 1, 3, 0, 1, 2};
  struct Case {
    Indices reordered;
    bool matches;
  };
  const Case cases[] = {
      {{1, 3, 2, 0, 1, 2, 2, 0, 1}, true},   // rotated, the repeat told apart
      {{0, 2, 1, 2, 1, 3, 0, 1, 2}, false},  // winding flipped
      {{0, 1, 2, 0, 1, 2, 0, 1, 2}, false},  // one triangle lost, another doubled
      {{0, 1, 2, 2, 1, 3}, false},           // one missing
  };
  for (const Case& c : cases) {
    const auto match = MatchTriangles(original, c.reordered);
    EXPECT_EQ(match.has_value(), c.matches);
    if (match) {
      EXPECT_EQ(Gather(original, *match).size(), original.size());
      Indices sorted = *match;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, (Indices{0, 1, 2}));
    }
  }
}

TEST(KeepFacesTogether, AFaceFollowsItsFirstTriangleWhole) {
  // Faces: 0 = {0, 1}, 1 = {2}, 2 = {3, 4}.
  const Indices faceOf = {0, 0, 1, 2, 2};
  EXPECT_EQ(KeepFacesTogether(Indices{4, 2, 1, 0, 3}, faceOf), (Indices{3, 4, 2, 0, 1}));
}

// Every candidate is the mesh's triangles reordered, winding kept, and the one chosen shades
// no more than any of them.
TEST(Tune, EveryCandidateIsAReorderingAndTheChosenOneIsTheFewest) {
  const struct {
    const char* model;
    Indices mesh;
    std::uint32_t vertices;
  } cases[] = {
      {"fifo:16", Shuffled(Grid(12, 9), 1), 13 * 10},
      {"lru:8", Grid(7, 7), 64},
      {"batch:96,distinct=32", Shuffled(Grid(20, 20), 2), 21 * 21},
      {"batch:384", Shuffled(Grid(30, 30), 3), 31 * 31},
      {"batch:1023", Grid(40, 40), 41 * 41},
      {"batch:96,whole=100000", Shuffled(Grid(10, 10), 4), 121},
      {"none", Grid(3, 3), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const TuneResult result = Tune({c.mesh, c.vertices, {}}, SingleModel(Model(c.model)));
    ASSERT_FALSE(result.candidates.empty());
    EXPECT_EQ(result.candidates.front().name, "input");
    EXPECT_EQ(result.candidates.front().indices, c.mesh);
    for (const Candidate& candidate : result.candidates) {
      SCOPED_TRACE(candidate.name);
      EXPECT_TRUE(MatchTriangles(c.mesh, candidate.indices));
      EXPECT_EQ(candidate.shaded, Shaded(c.model, candidate.indices));
      EXPECT_LE(result.Chosen().shaded, candidate.shaded);
    }
  }
}

// Our own order beats meshoptimizer's on batch reuse, the point of having it.
TEST(Tune, OurBatchOrderShadesFewerThanMeshoptimizersOnAGrid) {
  for (const char* model : {"batch:96,distinct=32", "batch:384", "batch:1023"}) {
    SCOPED_TRACE(model);
    const Indices grid = Grid(40, 40);
    const TuneResult result = Tune({grid, 41 * 41, {}}, SingleModel(Model(model)));
    EXPECT_TRUE(result.Chosen().name.starts_with("ardentis")) << result.Chosen().name;
    const std::uint64_t meshopt = Shaded(model, MeshoptVertexCache(grid, 41 * 41));
    EXPECT_LT(result.Chosen().shaded, meshopt) << result.Chosen().shaded;
  }
}

TEST(ImproveBatches, NeverShadesMoreAndKeepsTheTriangles) {
  for (const char* model : {"batch:96,distinct=32", "batch:384", "batch:30,distinct=12"}) {
    SCOPED_TRACE(model);
    const reuse::BatchConfig config = std::get<reuse::BatchConfig>(Model(model));
    const Indices start = Shuffled(Grid(25, 25), 7);
    const Indices improved = ImproveBatches(start, 26 * 26, config);
    EXPECT_TRUE(MatchTriangles(start, improved));
    EXPECT_LT(Shaded(model, improved), Shaded(model, start));
  }
}

TEST(Tune, KeepsAFacesTrianglesTogetherAndUnrotated) {
  // Quads of a grid as faces of two triangles.
  const Indices grid = Shuffled(Grid(10, 10), 5);
  Indices faceOf(grid.size() / 3);
  for (std::size_t t = 0; t < faceOf.size(); ++t) {
    faceOf[t] = static_cast<std::uint32_t>(t / 2);
  }
  const TuneResult result = Tune({grid, 121, faceOf}, SingleModel(Model("batch:96,distinct=32")));
  for (const Candidate& candidate : result.candidates) {
    SCOPED_TRACE(candidate.name);
    const auto triangles = MatchTriangles(grid, candidate.indices);
    ASSERT_TRUE(triangles);
    EXPECT_EQ(Gather(grid, *triangles), candidate.indices);  // corners as in the original
    for (std::size_t t = 0; t < triangles->size(); t += 2) {
      EXPECT_EQ((*triangles)[t] / 2, (*triangles)[t + 1] / 2);
      EXPECT_EQ((*triangles)[t] + 1, (*triangles)[t + 1]);
    }
  }
}

TEST(Tune, BothLayoutsAddUpAndTimeComesFromTheClock) {
  const Indices grid = Grid(8, 8);
  const TuneTarget target{{{Layout::Own, Model("batch:96")}, {Layout::Shared, Model("fifo:8")}}};
  double now = 0;
  const TuneResult result = Tune({grid, 81, {}}, target, [&] { return now += 0.5; });
  for (const Candidate& candidate : result.candidates) {
    EXPECT_EQ(candidate.shaded,
              Shaded("batch:96", candidate.indices) + Shaded("fifo:8", candidate.indices));
    EXPECT_EQ(candidate.seconds, 0.5);
  }
}

// llvmpipe's two layouts cut a mesh longer than the whole-draw limit alike, whatever the
// range rule: one set of orders, each named once.
TEST(Tune, LayoutsThatCutALongMeshAlikeShareTheirCandidates) {
  const Indices grid = Grid(40, 40);
  ASSERT_GT(grid.size(), 4095u);
  const TuneResult result =
      Tune({grid, 41 * 41, {}},
           TargetFor(Model("own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,"
                           "range=from0,cache=direct:256")));
  std::set<std::string> names;
  for (const Candidate& candidate : result.candidates) {
    EXPECT_TRUE(names.insert(candidate.name).second) << candidate.name;
  }
}

// A model per layout counts the layout asked for with that layout's model, both when none is.
TEST(TargetFor, ScoresEachLayoutWithItsOwnModel) {
  const Indices grid = Grid(12, 12);
  const reuse::ReuseModel pair = Model("own=batch:96;shared=fifo:8");
  const std::uint64_t own = Shaded("batch:96", grid);
  const std::uint64_t shared = Shaded("fifo:8", grid);
  ASSERT_NE(own, shared);
  EXPECT_EQ(TargetFor(pair, Layout::Own).Shaded(grid), own);
  EXPECT_EQ(TargetFor(pair, Layout::Shared).Shaded(grid), shared);
  EXPECT_EQ(TargetFor(pair).Shaded(grid), own + shared);
  EXPECT_EQ(TargetFor(pair).layouts.size(), 2u);
  // The pair given whole for the shared layout is drawn as a shared draw.
  EXPECT_EQ(SingleModel(pair, Layout::Shared).Shaded(grid), shared);
  EXPECT_EQ(TargetFor(Model("lru:8"), Layout::Shared).Shaded(grid), Shaded("lru:8", grid));
}

// Inside a batch, a direct-mapped cache shades a vertex again when a vertex of its slot came
// between two of its uses: 0 and 4 share a slot of four.
TEST(OrderForBatchCache, OrdersEachBatchSoThatSlotsDoNotInterleave) {
  const Indices interleaved = {0, 1, 2, 4, 5, 6, 0, 2, 3, 4, 6, 7};
  const char* model = "batch:12,cache=direct:4";
  const reuse::BatchConfig config = std::get<reuse::BatchConfig>(Model(model));
  const Indices ordered = OrderForBatchCache(interleaved, 8, config);
  EXPECT_TRUE(MatchTriangles(interleaved, ordered));
  EXPECT_EQ(Shaded(model, interleaved), 12u);
  EXPECT_EQ(Shaded(model, ordered), 8u);
}

TEST(OrderForBatchCache, NeverShadesMoreKeepsTheTrianglesAndTheCuts) {
  const struct {
    const char* model;
    Indices mesh;
    bool gains;  // false: already as good as it gets in each batch
  } cases[] = {
      {"batch:1023,cache=direct:256", Shuffled(Grid(40, 40), 8), true},
      {"batch:1023,cache=direct:256", Grid(60, 30), false},
      {"batch:96,distinct=32,cache=direct:16", Shuffled(Grid(20, 20), 9), true},
      {"batch:384,cache=fifo:16", Shuffled(Grid(20, 20), 10), true},
      {"batch:384,cache=lru:24", Grid(20, 20), false},
      {"batch:3,whole=4000,cache=direct:32", Shuffled(Grid(20, 20), 11), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const reuse::ReuseModel model = Model(c.model);
    const Indices ordered =
        OrderForBatchCache(c.mesh, 61 * 61, std::get<reuse::BatchConfig>(model));
    EXPECT_TRUE(MatchTriangles(c.mesh, ordered));
    const reuse::ReuseCounts before = reuse::CountDraw(model, c.mesh);
    const reuse::ReuseCounts after = reuse::CountDraw(model, ordered);
    EXPECT_LE(after.shaded, before.shaded);
    if (c.gains) {
      EXPECT_LT(after.shaded, before.shaded);
    }
    EXPECT_EQ(after.batches, before.batches);
  }
  // A draw whose range is shaded whole keeps its order.
  const Indices small = Shuffled(Grid(10, 10), 12);
  EXPECT_EQ(OrderForBatchCache(small, 121,
                               std::get<reuse::BatchConfig>(
                                   Model("batch:1023,whole=4095,range,cache=direct:256"))),
            small);
}

TEST(TuneTarget, AModelPerLayoutIsScoredInTheLayoutNamed) {
  const Indices grid = Grid(8, 8);
  const reuse::ReuseModel layouts = Model("own=fifo:4;shared=batch:96");
  EXPECT_EQ(SingleModel(layouts, Layout::Own).Shaded(grid), Shaded("fifo:4", grid));
  EXPECT_EQ(SingleModel(layouts, Layout::Shared).Shaded(grid), Shaded("batch:96", grid));
}

TEST(Tune, AnEmptyMeshHasTheInputAlone) {
  const TuneResult result = Tune({{}, 0, {}}, SingleModel(Model("batch:96")));
  ASSERT_FALSE(result.candidates.empty());
  EXPECT_EQ(result.Chosen().shaded, 0u);
}

}  // namespace
}  // namespace ardentis::tune
