// A user's meshes drawn through a counter, each mesh in both layouts, beside the profile's
// prediction, and tuned for the profile: counters over known models stand in for the adapter.

#include "states/MeshMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "analysis/ModelCounters.h"
#include "reuse/ModelRun.h"
#include "support/GridMesh.h"

namespace {

using ardentis::analysis::CountedReuse;
using ardentis::analysis::TIndexLayout;
using ardentis::analysis::TLayoutCounter;
using ardentis::analysis::TReuseModelCounter;
using ardentis::analysis::TShadedVertexCounter;
using Indices = std::vector<std::uint32_t>;

ardentis::reuse::ReuseModel Model(const char* text) {
  return *ardentis::reuse::ParseReuseModel(text).model;
}

std::uint64_t Shaded(const char* model, const Indices& indices, bool own = true) {
  return ardentis::reuse::CountDraw(Model(model), indices, own).shaded;
}

Indices ShuffledTriangles(const Indices& indices, unsigned seed) {
  std::vector<std::array<std::uint32_t, 3>> triangles(indices.size() / 3);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    triangles[t] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
  }
  std::mt19937 random(seed);
  std::shuffle(triangles.begin(), triangles.end(), random);
  Indices shuffled;
  for (const auto& t : triangles) {
    shuffled.insert(shuffled.end(), t.begin(), t.end());
  }
  return shuffled;
}

// The triangles as sorted sets of corners, sorted: what a reorder must keep.
std::vector<std::array<std::uint32_t, 3>> TriangleSet(const Indices& indices) {
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::array<std::uint32_t, 3> corners = {indices[t], indices[t + 1], indices[t + 2]};
    std::sort(corners.begin(), corners.end());
    triangles.push_back(corners);
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

TMeshInput IndexListInput(std::vector<Indices> meshes) {
  TMeshInput input;
  input.Path = "meshes.txt";
  std::uint32_t number = 0;
  for (Indices& indices : meshes) {
    ardentis::meshes::Mesh mesh;
    mesh.number = ++number;
    mesh.name = "m" + std::to_string(number);
    mesh.vertexCount = *std::max_element(indices.begin(), indices.end()) + 1;
    mesh.indices = std::move(indices);
    input.Contents.meshes.push_back(std::move(mesh));
  }
  return input;
}

// An adapter that reuses by layout as llvmpipe does for short draws: own through a small
// direct-mapped cache in batches, shared through whole-draw reuse.
constexpr const char* kOwn = "batch:48,cache=direct:3";
constexpr const char* kShared = "batch:48,whole=4095";

TLayoutCounter LayoutAdapter() {
  return TLayoutCounter(std::make_unique<TReuseModelCounter>(Model(kOwn)),
                        std::make_unique<TReuseModelCounter>(Model(kShared)));
}

CountedReuse Profile(const char* own, const char* shared) {
  CountedReuse counted;
  counted.own.model = Model(own);
  counted.shared.model = Model(shared);
  return counted;
}

// Answers nothing, as an adapter that does not count.
class SilentCounter : public TShadedVertexCounter {
 public:
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t>, TIndexLayout) override {
    return std::nullopt;
  }
};

TEST(MeasureMeshFile, CountsEachMeshInBothLayoutsBesideTheProfilesPrediction) {
  const Indices grid = ardentis::testmesh::GridIndices(6);
  const Indices sparse = {0, 5, 9, 9, 5, 12};
  TLayoutCounter adapter = LayoutAdapter();
  // A profile that is right on shared draws and wrong on own ones.
  const TMeasuredMeshFile measured =
      MeasureMeshFile(IndexListInput({grid, sparse}), adapter, Profile("batch:48", kShared), false);
  ASSERT_EQ(measured.Meshes.size(), 2u);
  const auto& first = measured.Meshes[0];
  EXPECT_EQ(first.file, "meshes.txt");
  EXPECT_EQ(first.mesh, 1u);
  EXPECT_EQ(first.name, "m1");
  EXPECT_EQ(first.triangles, 72u);
  EXPECT_EQ(first.indices, 216u);
  EXPECT_EQ(first.distinct, 49u);
  EXPECT_EQ(first.own.shaded, Shaded(kOwn, grid));
  EXPECT_EQ(first.shared.shaded, Shaded(kShared, grid, false));
  EXPECT_EQ(first.own.predicted, Shaded("batch:48", grid));
  EXPECT_EQ(first.shared.predicted, first.shared.shaded);
  EXPECT_NE(first.own.shaded, first.own.predicted);  // the case tells the layouts apart
  EXPECT_FALSE(first.own.tuned.has_value());
  // The distinct vertices are those named, not the highest index.
  EXPECT_EQ(measured.Meshes[1].distinct, 4u);
  EXPECT_EQ(measured.Meshes[1].triangles, 2u);
  EXPECT_TRUE(measured.TunedOrders[0].empty());
}

TEST(MeasureMeshFile, LeavesEmptyWhatCannotBeCountedOrPredicted) {
  const Indices grid = ardentis::testmesh::GridIndices(3);
  SilentCounter silent;
  const TMeasuredMeshFile uncounted =
      MeasureMeshFile(IndexListInput({grid}), silent, Profile(kOwn, kShared), false);
  EXPECT_FALSE(uncounted.Meshes[0].own.shaded.has_value());
  EXPECT_FALSE(uncounted.Meshes[0].shared.shaded.has_value());
  EXPECT_EQ(uncounted.Meshes[0].own.predicted, Shaded(kOwn, grid));

  // A profile with one layout unclassified predicts nothing and has nothing to tune for.
  TLayoutCounter adapter = LayoutAdapter();
  CountedReuse halfProfile = Profile(kOwn, kShared);
  halfProfile.shared.model.reset();
  EXPECT_FALSE(CanTuneFor(halfProfile));
  const TMeasuredMeshFile unpredicted =
      MeasureMeshFile(IndexListInput({grid}), adapter, halfProfile, true);
  EXPECT_EQ(unpredicted.Meshes[0].own.shaded, Shaded(kOwn, grid));
  EXPECT_FALSE(unpredicted.Meshes[0].own.predicted.has_value());
  EXPECT_FALSE(unpredicted.Meshes[0].own.tuned.has_value());
  EXPECT_TRUE(unpredicted.TunedOrders[0].empty());
}

TEST(MeasureMeshFile, TunedOrderKeepsTheTrianglesAndIsCountedInBothLayouts) {
  const Indices shuffled = ShuffledTriangles(ardentis::testmesh::GridIndices(12), 7);
  TLayoutCounter adapter = LayoutAdapter();
  const TMeasuredMeshFile measured =
      MeasureMeshFile(IndexListInput({shuffled}), adapter, Profile(kOwn, kShared), true);
  const Indices& tuned = measured.TunedOrders[0];
  EXPECT_EQ(TriangleSet(tuned), TriangleSet(shuffled));
  const auto& counts = measured.Meshes[0];
  EXPECT_EQ(counts.own.tuned, Shaded(kOwn, tuned));
  EXPECT_EQ(counts.shared.tuned, Shaded(kShared, tuned, false));
  // Tuned for this very adapter, both layouts together do better than the shuffle.
  EXPECT_LT(*counts.own.tuned + *counts.shared.tuned, *counts.own.shaded + *counts.shared.shaded);
}

}  // namespace
