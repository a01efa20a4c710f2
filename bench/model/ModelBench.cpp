// Cost of the cache model: one access, and building a set of strategy streams (about 40,000
// accesses and as many look-ups).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/StrategyIndexGenerator.h"
#include "model/VCacheSimulator.h"

namespace {

// Indices spread over twice the cache size, so that about half the accesses hit.
std::vector<std::uint32_t> MixedIndices(std::int32_t CacheSize) {
  // The fixed seed repeats the same sequence for a given size, so the FIFO and LRU runs work on
  // identical indices and their times compare directly.
  std::mt19937 random(7);
  // Both bounds are inclusive: size 16 draws from 0 to 32, which is 33 distinct values.
  std::uniform_int_distribution<std::uint32_t> pick(0, 2 * static_cast<std::uint32_t>(CacheSize));
  std::vector<std::uint32_t> indices(9999);
  for (std::uint32_t& index : indices) {
    index = pick(random);
  }
  return indices;
}

void Access(benchmark::State& State, bool Lru) {
  const auto size = static_cast<std::int32_t>(State.range(0));
  const std::vector<std::uint32_t> indices = MixedIndices(size);
  // Built once, outside the timed loop, so each pass after the first starts with the entries the
  // previous pass left.
  TBasicVCache cache(size);
  cache.IsLRU = Lru;
  for (auto _ : State) {
    for (std::uint32_t index : indices) {
      cache.Access(index);
    }
    benchmark::ClobberMemory();
  }
  // One iteration is a pass over all 9999 indices; counting items makes the reported rate per
  // access.
  State.SetItemsProcessed(State.iterations() * static_cast<std::int64_t>(indices.size()));
  // The counts accumulate over all passes, and the cast keeps the division from truncating.
  State.counters["hit_ratio"] = static_cast<double>(cache.HitCount()) / cache.AccessCount();
}

void BM_AccessFifo(benchmark::State& State) {
  Access(State, false);
}
void BM_AccessLru(benchmark::State& State) {
  Access(State, true);
}
BENCHMARK(BM_AccessFifo)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(95);
BENCHMARK(BM_AccessLru)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(95);

void BM_GeneratorConstruction(benchmark::State& State) {
  const auto size = static_cast<std::int32_t>(State.range(0));
  for (auto _ : State) {
    // Constructed inside the loop, so its destruction is timed too.
    TCacheStrategyIndexGenerator generator(size, 100);
    benchmark::DoNotOptimize(generator.StreamIndices(TCacheStrategyIndexGenerator::StreamProbe));
  }
}
BENCHMARK(BM_GeneratorConstruction)
    ->Arg(16)
    ->Arg(24)
    ->Arg(64)
    ->Arg(95)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
