// The tuner against meshoptimizer's vertex cache order on a shuffled grid of a million
// triangles: seconds per run, and vertices shaded on each model as counters (llvmpipe's pair
// counts both layouts).

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <vector>

#include "reuse/ModelRun.h"
#include "support/GridMesh.h"
#include "tune/Tuner.h"

namespace {

constexpr std::uint32_t kSide = 707;  // 2 * 707 * 707 = 999698 triangles

// The static is filled on the first call and shared by both benchmarks. Each fetches it ahead of
// its timed loop, so building the grid is not part of the measured time.
const std::vector<std::uint32_t>& ShuffledGrid() {
  static const std::vector<std::uint32_t> indices =
      ardentis::testmesh::ShuffledGridIndices(kSide, kSide, 1);
  return indices;
}

// One more vertex than cells along each side: 708 * 708 = 501264.
constexpr std::uint32_t kVertices = (kSide + 1) * (kSide + 1);

const char* const kModels[] = {
    "own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range,cache=direct:256",
    "batch:1023", "batch:384", "batch:96,distinct=32"};

// The parse result is used unchecked, so k must index kModels and its text must parse.
ardentis::reuse::ReuseModel ModelAt(std::int64_t k) {
  return *ardentis::reuse::ParseReuseModel(kModels[k]).model;
}

void Meshoptimizer(benchmark::State& state) {
  const auto& indices = ShuffledGrid();
  std::vector<std::uint32_t> out(indices.size());
  for (auto _ : state) {
    meshopt_optimizeVertexCache(out.data(), indices.data(), indices.size(), kVertices);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(kModels[state.range(0)]);
  // Scoring comes after the loop and stays out of the time. The order itself does not depend on
  // the model, so the four runs differ only in this counter.
  state.counters["shaded"] =
      static_cast<double>(ardentis::tune::TargetFor(ModelAt(state.range(0))).Shaded(out));
}

void Tuner(benchmark::State& state) {
  const auto& indices = ShuffledGrid();
  const auto target = ardentis::tune::TargetFor(ModelAt(state.range(0)));
  std::uint64_t shaded = 0;
  for (auto _ : state) {
    // Only the number is kept, as the result is a temporary that ends with the statement.
    shaded = ardentis::tune::Tune({indices, kVertices, {}}, target).Chosen().shaded;
  }
  state.SetLabel(kModels[state.range(0)]);
  state.counters["shaded"] = static_cast<double>(shaded);
}

// The range covers the indices of kModels, 0 to 3, and must change with that array.
BENCHMARK(Meshoptimizer)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Tuner)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
