#include "tune/LatticeOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <variant>

#include "reuse/ModelRun.h"
#include "support/GridMesh.h"
#include "support/SphereMesh.h"
#include "tune/BatchOrder.h"
#include "tune/CacheOrder.h"
#include "tune/Candidates.h"
#include "tune/TriangleOrder.h"
#include "tune/Tuner.h"

namespace ardentis::tune {
namespace {

using Indices = std::vector<std::uint32_t>;

TEST(HexagonFor, TheRoundestHexagonOfExactlyTheBatchThatFitsItsVertices) {
  struct Case {
    std::uint32_t triangles;
    std::uint32_t maxVertices;
    std::optional<LatticeHexagon> expected;
  };
  const Case cases[] = {
      {6, 7, LatticeHexagon{1, 1, 1}},      // the six triangles round a vertex
      {32, 32, LatticeHexagon{2, 2, 3}},    // 24 vertices, where a square of 4×4 quads has 25
      {128, 384, LatticeHexagon{4, 4, 6}},  // rounder than (1, 4, 12), of as many triangles
      {32, 23, std::nullopt},               // the batch holds 32 triangles but not 24 vertices
      {341, 1023, std::nullopt},            // no hexagon has an odd number of triangles
      {4, 12, std::nullopt},                // nor fewer than six
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.triangles) + " triangles, " + std::to_string(c.maxVertices));
    const std::optional<LatticeHexagon> found = HexagonFor(c.triangles, c.maxVertices);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->a, c.expected->a);
      EXPECT_EQ(found->b, c.expected->b);
      EXPECT_EQ(found->c, c.expected->c);
      EXPECT_EQ(found->Triangles(), c.triangles);
    }
  }
  EXPECT_EQ((LatticeHexagon{2, 2, 3}.Vertices()), 24u);
}

TEST(HexagonForBatch, AnOddBatchIsAHexagonFilledUpWithUpToThreeTriangles) {
  struct Case {
    reuse::BatchConfig config;
    std::optional<LatticeHexagon> expected;
  };
  const Case cases[] = {
      {reuse::BatchConfig(96, 32), LatticeHexagon{2, 2, 3}},  // exactly a batch
      {reuse::BatchConfig(1023), LatticeHexagon{5, 8, 10}},   // 340 triangles and one more
      {reuse::BatchConfig(21), LatticeHexagon{1, 1, 1}},      // 6 and one more
      {reuse::BatchConfig(21, 9), std::nullopt},  // its 7 vertices fit, not with a filler's 3
      {reuse::BatchConfig(12), std::nullopt},     // 4 triangles: less than any hexagon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.Settings());
    const std::optional<LatticeHexagon> found = HexagonForBatch(c.config);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->Triangles(), c.expected->Triangles());
      EXPECT_EQ(found->Vertices(), c.expected->Vertices());
    }
  }
}

Indices Reversed(Indices indices) {
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::swap(indices[t + 1], indices[t + 2]);
  }
  return indices;
}

// A torus of w × h quads: no border, every vertex on six triangles.
Indices Torus(std::uint32_t w, std::uint32_t h) {
  Indices out;
  auto at = [&](std::uint32_t x, std::uint32_t y) { return (y % h) * w + x % w; };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      out.insert(out.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1),
                             at(x, y + 1)});
    }
  }
  return out;
}

Indices Fan(std::uint32_t triangles) {
  Indices out;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    out.insert(out.end(), {0, t + 1, t + 2});
  }
  return out;
}

// Distinct vertices of each batch of `triangles`, cut in order.
std::vector<std::size_t> BatchSizes(const Indices& indices, std::size_t triangles) {
  std::vector<std::size_t> sizes;
  for (std::size_t first = 0; first < indices.size(); first += 3 * triangles) {
    const std::size_t end = std::min(indices.size(), first + 3 * triangles);
    sizes.push_back(std::set<std::uint32_t>(indices.begin() + first, indices.begin() + end).size());
  }
  return sizes;
}

const reuse::BatchConfig kBatch96Distinct32(96, 32);

TEST(LatticeOrder, TilesRegularMeshesWithHexagonsOfOneBatch) {
  struct Case {
    const char* name;
    Indices indices;
    std::uint32_t vertices;
    double wholeShare;  // at least this share of batches are whole hexagons of 24 vertices
  };
  const Case cases[] = {
      {"shuffled grid", testmesh::ShuffledGridIndices(40, 40, 1), 41 * 41, 0.75},
      {"grid wound the other way", Reversed(testmesh::ShuffledGridIndices(40, 40, 2)), 41 * 41,
       0.75},
      {"grid, other triangles", testmesh::GridIndices(40), 41 * 41, 0.75},
      {"sphere", testmesh::SphereIndices(24, 48), 2 + 23 * 48, 0.6},
      {"torus, cut open by its seams", Torus(48, 32), 48 * 32, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Indices tiled = LatticeOrder(c.indices, c.vertices, kBatch96Distinct32);
    ASSERT_TRUE(MatchTriangles(c.indices, tiled).has_value());
    const std::vector<std::size_t> sizes = BatchSizes(tiled, 32);
    const auto whole = std::count(sizes.begin(), sizes.end(), std::size_t{24});
    EXPECT_GE(static_cast<double>(whole), c.wholeShare * static_cast<double>(sizes.size()));
    const reuse::ReuseModel model{kBatch96Distinct32};
    EXPECT_LT(reuse::CountDraw(model, tiled).shaded,
              reuse::CountDraw(model, MeshoptVertexCache(c.indices, c.vertices)).shaded);
  }
}

TEST(LatticeOrder, NothingWhereNoHexagonFillsABatchOrTheMeshIsNoLattice) {
  struct Case {
    const char* name;
    Indices indices;
    std::uint32_t vertices;
    reuse::BatchConfig config;
  };
  const Case cases[] = {
      {"a fan bends round one vertex", Fan(200), 202, kBatch96Distinct32},
      {"batches smaller than any hexagon", testmesh::GridIndices(20), 21 * 21,
       reuse::BatchConfig(12)},
      {"no hexagon of 340 triangles fits", testmesh::GridIndices(20), 21 * 21,
       reuse::BatchConfig(1023)},
      {"a draw reused whole", testmesh::GridIndices(20), 21 * 21, reuse::BatchConfig(96, 0, 4095)},
      {"fewer triangles than a batch", testmesh::GridIndices(3), 16, kBatch96Distinct32},
      {"no triangles", {}, 0, kBatch96Distinct32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(LatticeOrder(c.indices, c.vertices, c.config).empty());
  }
}

TEST(LatticeOrder, KeepsDegenerateAndStrayTrianglesAfterTheHexagons) {
  Indices mesh = testmesh::ShuffledGridIndices(30, 30, 3);
  const std::uint32_t stray = 31 * 31;
  mesh.insert(mesh.begin() + 300, {5, 5, 6});                       // degenerate
  mesh.insert(mesh.end(), {stray, stray + 1, stray + 2, 0, 1, 1});  // apart, and degenerate
  const Indices tiled = LatticeOrder(mesh, stray + 3, kBatch96Distinct32);
  EXPECT_TRUE(MatchTriangles(mesh, tiled).has_value());
}

// Grids broken at random (holes, flipped and repeated triangles, triangles across the grid,
// vertices no triangle uses): the order is always a reordering of the mesh, or nothing.
TEST(LatticeOrder, ABrokenLatticeStillGivesEveryTriangleOnce) {
  std::mt19937 random(11);
  int tiledRounds = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::uint32_t n = 16 + random() % 24;
    const std::uint32_t vertices = (n + 1) * (n + 1) + random() % 5;
    Indices mesh;
    const Indices grid = testmesh::ShuffledGridIndices(n, n, static_cast<unsigned>(round));
    for (std::size_t t = 0; t < grid.size(); t += 3) {
      const std::uint32_t dice = random() % 100;
      if (dice == 0) {
        continue;  // a hole
      }
      mesh.insert(mesh.end(),
                  {grid[t], grid[t + (dice == 1 ? 2 : 1)], grid[t + (dice == 1 ? 1 : 2)]});
      if (dice == 2) {
        mesh.insert(mesh.end(), grid.begin() + t, grid.begin() + t + 3);  // twice
      }
      if (dice == 3) {
        mesh.insert(mesh.end(), {grid[t], static_cast<std::uint32_t>(random() % vertices),
                                 static_cast<std::uint32_t>(random() % vertices)});
      }
    }
    const reuse::BatchConfig config = round % 2 == 0 ? kBatch96Distinct32 : reuse::BatchConfig(384);
    const Indices tiled = LatticeOrder(mesh, vertices, config);
    EXPECT_TRUE(tiled.empty() || MatchTriangles(mesh, tiled).has_value());
    tiledRounds += !tiled.empty();
  }
  EXPECT_GE(tiledRounds, 10);  // the rounds that tile are what this checks
}

// Batches of 341 triangles: hexagons of 340 and one triangle more, 194 vertices and at most 3
// more. Ordered for a direct-mapped cache of 256 inside each batch, where vertex v and v + 256
// share a slot, they shade as if the batch kept every vertex.
TEST(LatticeOrder, FillsOddBatchesAndTheCacheInsideThemKeepsUp) {
  const reuse::BatchConfig direct(1023, 0, 0, {reuse::BatchCacheConfig::Policy::kDirect, 256});
  const Indices grid = testmesh::ShuffledGridIndices(80, 80, 6);
  const Indices tiled = LatticeOrder(grid, 81 * 81, direct);
  ASSERT_TRUE(MatchTriangles(grid, tiled).has_value());
  const std::vector<std::size_t> sizes = BatchSizes(tiled, 341);
  const auto hexagons =
      std::count_if(sizes.begin(), sizes.end(), [](std::size_t size) { return size <= 194 + 3; });
  EXPECT_GE(static_cast<double>(hexagons), 0.6 * static_cast<double>(sizes.size()));

  const std::uint32_t vertices = 2 + 63 * 128;
  const Indices sphere = LatticeOrder(
      testmesh::ShuffledTriangles(testmesh::SphereIndices(64, 128), 7), vertices, direct);
  const reuse::BatchConfig noCache(1023);
  const std::uint64_t kept = reuse::CountDraw(reuse::ReuseModel{noCache}, sphere).shaded;
  const std::uint64_t ordered =
      reuse::CountDraw(reuse::ReuseModel{direct}, OrderForBatchCache(sphere, vertices, direct))
          .shaded;
  EXPECT_LE(static_cast<double>(ordered), 1.01 * static_cast<double>(kept));
}

TEST(Tune, TheLatticeOrderWinsOnAGridForSmallBatches) {
  const Indices mesh = testmesh::ShuffledGridIndices(48, 48, 4);
  const TuneResult result =
      Tune({mesh, 49 * 49, {}}, SingleModel(reuse::ReuseModel{kBatch96Distinct32}));
  const auto meshopt =
      std::find_if(result.candidates.begin(), result.candidates.end(),
                   [](const Candidate& c) { return c.name == "meshopt_optimizeVertexCache"; });
  ASSERT_NE(meshopt, result.candidates.end());
  EXPECT_EQ(result.Chosen().name.find("ardentis"), 0u);
  // 24 vertices a batch where the best square shades 25: over 3 % fewer.
  EXPECT_LT(static_cast<double>(result.Chosen().shaded),
            0.97 * static_cast<double>(meshopt->shaded));
}

}  // namespace
}  // namespace ardentis::tune
