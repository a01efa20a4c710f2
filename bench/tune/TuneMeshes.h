/*
 * Builds the list of named index lists that benchmarks can loop over. MeshSet passes each
 * generated grid and sphere through AddOrders, which appends the same triangles in three orders.
 * It then appends the meshes read from model files once each, in the order the reader returns.
 */
#pragma once

// The meshes the tuner's benchmarks run on: grids and spheres in row order, shuffled and in
// meshoptimizer's order, and the OBJ and glTF models of assimp's test set where it is
// installed.

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "meshes/MeshFile.h"
#include "support/GridMesh.h"
#include "support/SphereMesh.h"

namespace tune_bench {

using Indices = std::vector<std::uint32_t>;

// The vertices member is a count, so each index has to be below it.
struct TestMesh {
  std::string name;
  Indices indices;
  std::uint32_t vertices;
};

// Only the order of triangles changes, so the output has the input's size.
inline Indices Optimised(const Indices& indices, std::uint32_t vertices) {
  Indices out(indices.size());
  meshopt_optimizeVertexCache(out.data(), indices.data(), indices.size(), vertices);
  return out;
}

inline void AddOrders(std::vector<TestMesh>& set, const std::string& name, const Indices& indices,
                      std::uint32_t vertices) {
  set.push_back({name + " rows", indices, vertices});
  // The row entry is already in the set here, so the second argument is 1 for the first mesh, 4
  // for the next, then 7. Adding a mesh earlier changes it for those that follow.
  set.push_back({name + " shuffled",
                 ardentis::testmesh::ShuffledTriangles(indices, static_cast<unsigned>(set.size())),
                 vertices});
  set.push_back({name + " meshopt", Optimised(indices, vertices), vertices});
}

inline std::vector<TestMesh> MeshSet() {
  std::vector<TestMesh> set;
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {10, 10}, {20, 20}, {30, 70}, {50, 50}, {100, 100}, {200, 200}}) {
    // A grid of 30 x 70 cells has 31 * 71 = 2201 vertices.
    AddOrders(set, "grid " + std::to_string(w) + "x" + std::to_string(h),
              ardentis::testmesh::RowGridIndices(w, h), (w + 1) * (h + 1));
  }
  for (const auto& [r, s] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {8, 16}, {16, 32}, {32, 64}, {64, 128}, {100, 200}}) {
    // Two poles and r - 1 rings of s vertices: 8 x 16 gives 2 + 7 * 16 = 114.
    AddOrders(set, "sphere " + std::to_string(r) + "x" + std::to_string(s),
              ardentis::testmesh::SphereIndices(r, s), 2 + (r - 1) * s);
  }
  const std::filesystem::path models = "/usr/share/assimp/models";
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"OBJ", "glTF2"}) {
    if (!std::filesystem::exists(models / folder)) {
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models / folder)) {
      const std::string ext = entry.path().extension().string();
      // The comparison is case-sensitive, so a file ending in .OBJ is left out.
      if (ext == ".obj" || ext == ".gltf" || ext == ".glb") {
        files.push_back(entry.path());
      }
    }
  }
  // Directory iteration has no specified order; sorting keeps the set's order the same between
  // runs.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    // The try block is inside the loop, so an unreadable model drops out alone.
    try {
      const ardentis::meshes::MeshFile file = ardentis::meshes::ReadMeshFile(path.string());
      for (const auto& mesh : file.meshes) {
        // Fewer than three indices make no triangle.
        if (mesh.indices.size() >= 3) {
          set.push_back(
              {path.lexically_relative(models).string() + "#" + std::to_string(mesh.number),
               mesh.indices, mesh.vertexCount});
        }
      }
    } catch (const ardentis::meshes::MeshError&) {
      // the invalid models of the set
    }
  }
  return set;
}

}  // namespace tune_bench
