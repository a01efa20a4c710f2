// The tuner's result over a set of meshes, beside meshoptimizer's: for each model, the shaded
// vertices summed over every mesh per family of candidates, how far below
// meshopt_optimizeVertexCache the chosen order is, and any mesh where it is above the best of
// meshoptimizer's orders.
//
//   tune_figures [MODEL...]   (default: llvmpipe's pair, batch:96,distinct=32, batch:384)
//
// The meshes: grids and spheres in row order, shuffled and in meshoptimizer's order, and the
// OBJ and glTF models of assimp's test set where it is installed.

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "meshes/MeshFile.h"
#include "reuse/ReuseModel.h"
#include "tune/Tuner.h"

namespace {

using Indices = std::vector<std::uint32_t>;

struct TestMesh {
  std::string name;
  Indices indices;
  std::uint32_t vertices;
};

Indices Grid(std::uint32_t w, std::uint32_t h) {
  Indices out;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
      out.insert(out.end(), {a, b, d, a, d, c});
    }
  }
  return out;
}

// A UV sphere: a vertex at each pole, `rings - 1` rings of `segments` vertices.
Indices Sphere(std::uint32_t rings, std::uint32_t segments) {
  Indices out;
  const std::uint32_t south = 1 + (rings - 1) * segments;
  auto at = [&](std::uint32_t ring, std::uint32_t s) {
    return 1 + (ring - 1) * segments + s % segments;
  };
  for (std::uint32_t s = 0; s < segments; ++s) {
    out.insert(out.end(), {0, at(1, s), at(1, s + 1)});
  }
  for (std::uint32_t r = 1; r + 1 < rings; ++r) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t a = at(r, s), b = at(r, s + 1), c = at(r + 1, s), d = at(r + 1, s + 1);
      out.insert(out.end(), {a, c, d, a, d, b});
    }
  }
  for (std::uint32_t s = 0; s < segments; ++s) {
    out.insert(out.end(), {at(rings - 1, s + 1), at(rings - 1, s), south});
  }
  return out;
}

Indices Shuffled(Indices indices, unsigned seed) {
  std::vector<std::array<std::uint32_t, 3>> triangles(indices.size() / 3);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    triangles[t] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
  }
  std::mt19937 random(seed);
  std::shuffle(triangles.begin(), triangles.end(), random);
  indices.clear();
  for (const auto& t : triangles) {
    indices.insert(indices.end(), t.begin(), t.end());
  }
  return indices;
}

Indices Optimised(const Indices& indices, std::uint32_t vertices) {
  Indices out(indices.size());
  meshopt_optimizeVertexCache(out.data(), indices.data(), indices.size(), vertices);
  return out;
}

void AddOrders(std::vector<TestMesh>& set, const std::string& name, const Indices& indices,
               std::uint32_t vertices) {
  set.push_back({name + " rows", indices, vertices});
  set.push_back(
      {name + " shuffled", Shuffled(indices, static_cast<unsigned>(set.size())), vertices});
  set.push_back({name + " meshopt", Optimised(indices, vertices), vertices});
}

std::vector<TestMesh> MeshSet() {
  std::vector<TestMesh> set;
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {10, 10}, {20, 20}, {30, 70}, {50, 50}, {100, 100}, {200, 200}}) {
    AddOrders(set, "grid " + std::to_string(w) + "x" + std::to_string(h), Grid(w, h),
              (w + 1) * (h + 1));
  }
  for (const auto& [r, s] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {8, 16}, {16, 32}, {32, 64}, {64, 128}, {100, 200}}) {
    AddOrders(set, "sphere " + std::to_string(r) + "x" + std::to_string(s), Sphere(r, s),
              2 + (r - 1) * s);
  }
  const std::filesystem::path models = "/usr/share/assimp/models";
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"OBJ", "glTF2"}) {
    if (!std::filesystem::exists(models / folder)) {
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".obj" || ext == ".gltf" || ext == ".glb") {
        files.push_back(entry.path());
      }
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    try {
      const ardentis::meshes::MeshFile file = ardentis::meshes::ReadMeshFile(path.string());
      for (const auto& mesh : file.meshes) {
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

// The family a candidate belongs to: its name up to the first ':' or '+'.
std::string Family(const std::string& name) {
  if (name.starts_with("ardentis")) {
    return "ardentis";
  }
  return name.substr(0, name.find(':'));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> models(argv + 1, argv + argc);
  if (models.empty()) {
    models = {"own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range,cache=direct:256",
              "batch:96,distinct=32", "batch:384"};
  }
  const std::vector<TestMesh> set = MeshSet();
  std::printf("%zu meshes\n", set.size());
  for (const std::string& text : models) {
    const auto parse = ardentis::reuse::ParseReuseModel(text);
    if (!parse.model) {
      std::fprintf(stderr, "tune_figures: %s: %s\n", text.c_str(), parse.error.c_str());
      return 2;
    }
    const ardentis::tune::TuneTarget target = ardentis::tune::TargetFor(*parse.model);
    std::map<std::string, std::uint64_t> totals;  // best of each family, summed
    std::uint64_t chosen = 0;
    std::uint64_t aboveMeshopt = 0;
    std::uint64_t aboveAny = 0;
    double seconds = 0;
    for (const TestMesh& mesh : set) {
      const ardentis::tune::TuneResult result =
          ardentis::tune::Tune({mesh.indices, mesh.vertices, {}}, target);
      std::map<std::string, std::uint64_t> best;
      std::uint64_t bestMeshopt = UINT64_MAX;
      std::uint64_t bestAny = UINT64_MAX;
      for (const auto& candidate : result.candidates) {
        const std::string family = Family(candidate.name);
        const auto found = best.find(family);
        best[family] =
            found == best.end() ? candidate.shaded : std::min(found->second, candidate.shaded);
        if (family.starts_with("meshopt")) {
          bestMeshopt = std::min(bestMeshopt, candidate.shaded);
        }
        if (family != "ardentis") {
          bestAny = std::min(bestAny, candidate.shaded);
        }
        seconds += candidate.seconds;
      }
      for (const auto& [family, shaded] : best) {
        totals[family] += shaded;
      }
      chosen += result.Chosen().shaded;
      aboveMeshopt += result.Chosen().shaded > bestMeshopt;
      aboveAny += result.Chosen().shaded > bestAny;
      if (std::getenv("TUNE_FIGURES_EACH") != nullptr) {
        std::printf("  %-50s meshopt %8llu tuned %8llu (%s)\n", mesh.name.c_str(),
                    static_cast<unsigned long long>(best["meshopt_optimizeVertexCache"]),
                    static_cast<unsigned long long>(result.Chosen().shaded),
                    result.Chosen().name.c_str());
      }
    }
    const double meshopt = static_cast<double>(totals["meshopt_optimizeVertexCache"]);
    std::printf("\n%s\n", text.c_str());
    std::printf("  %-36s %12s %10s\n", "family (best per mesh)", "shaded", "vs vcache");
    for (const auto& [family, shaded] : totals) {
      std::printf("  %-36s %12llu %+9.2f%%\n", family.c_str(),
                  static_cast<unsigned long long>(shaded),
                  100.0 * (static_cast<double>(shaded) - meshopt) / meshopt);
    }
    std::printf("  %-36s %12llu %+9.2f%%\n", "chosen", static_cast<unsigned long long>(chosen),
                100.0 * (static_cast<double>(chosen) - meshopt) / meshopt);
    std::printf(
        "  meshes above the best meshopt order: %llu, above any other candidate: %llu; "
        "%.1f s\n",
        static_cast<unsigned long long>(aboveMeshopt), static_cast<unsigned long long>(aboveAny),
        seconds);
  }
  return 0;
}
