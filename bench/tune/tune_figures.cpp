// The tuner's result over a set of meshes, beside meshoptimizer's: for each model, the shaded
// vertices summed over every mesh per family of candidates, how far below
// meshopt_optimizeVertexCache the chosen order is, and any mesh where it is above the best of
// meshoptimizer's orders.
//
//   tune_figures [MODEL...]   (default: llvmpipe's pair, batch:96,distinct=32, batch:384)
//
// over the meshes of TuneMeshes.h; TUNE_FIGURES_EACH=1 prints each mesh as well.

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

#include "TuneMeshes.h"
#include "reuse/ReuseModel.h"
#include "tune/Tuner.h"

namespace {

using tune_bench::TestMesh;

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
  const std::vector<TestMesh> set = tune_bench::MeshSet();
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
