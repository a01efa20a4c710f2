// The cost per index of the FIFO cache model against meshoptimizer's vertex cache analyser
// (warp and primitive-group sizes 0: a plain FIFO), on the same random stream over twice the
// cache's size in vertices, in one process. Prints one table row per size, in the form
// bench/reuse/compare.sh prints every row; with --lru also the LRU model and TBasicVCache.
//
//   reuse_compare [--lru] [SIZE...]      (default sizes: 8 16 32 ... 65536)

#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/VCacheSimulator.h"
#include "reuse/FifoCache.h"
#include "reuse/LruCache.h"

namespace {

// The best of several runs of about 50 ms each, in nanoseconds per index.
template <class Run>
double NanosecondsPerIndex(std::size_t Indices, Run&& Once) {
  using Clock = std::chrono::steady_clock;
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    int runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      Once();
      ++runs;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.05);
    best = std::min(best, elapsed / runs / static_cast<double>(Indices) * 1e9);
  }
  return best;
}

void Row(const std::string& What, double Ours, double Reference, const char* Unit) {
  std::printf("| %-52s | %9.3f %-5s | %9.3f %-5s | %5.2fx |\n", What.c_str(), Ours, Unit, Reference,
              Unit, Ours / Reference);
}

}  // namespace

int main(int argc, char** argv) {
  bool lru = false;
  std::vector<std::uint32_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lru") == 0) {
      lru = true;
    } else {
      sizes.push_back(static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    }
  }
  if (sizes.empty()) {
    for (std::uint32_t size = 8; size <= 65536; size *= 2) {
      sizes.push_back(size);
    }
  }
  for (const std::uint32_t size : sizes) {
    const std::uint32_t vertices = 2 * size;
    std::mt19937 random(7);
    std::vector<std::uint32_t> indices(std::max<std::size_t>(3000000, 30 * std::size_t{size}));
    for (std::uint32_t& index : indices) {
      index = random() % vertices;
    }
    std::uint64_t ours = 0;
    std::uint64_t theirs = 0;
    const double fifo = NanosecondsPerIndex(indices.size(), [&] {
      ardentis::reuse::FifoCache cache(size);
      ours = cache.AccessAll(indices);
    });
    const double meshopt = NanosecondsPerIndex(indices.size(), [&] {
      theirs = meshopt_analyzeVertexCache(indices.data(), indices.size(), vertices, size, 0, 0)
                   .vertices_transformed;
    });
    if (ours != theirs) {
      std::fprintf(stderr, "size %u: %llu misses against meshoptimizer's %llu\n", size,
                   static_cast<unsigned long long>(ours), static_cast<unsigned long long>(theirs));
      return 1;
    }
    const std::string stream = ", C = " + std::to_string(size) + ", per index";
    Row("FIFO model vs meshopt_analyzeVertexCache" + stream, fifo, meshopt, "ns");
    if (lru) {
      const double lruCost = NanosecondsPerIndex(indices.size(), [&] {
        ardentis::reuse::LruCache cache(size);
        ours = cache.AccessAll(indices);
      });
      Row("LRU model vs meshopt (FIFO)" + stream, lruCost, meshopt, "ns");
      if (size <= 1024) {
        const std::size_t shortRun = 300000;
        const double basic = NanosecondsPerIndex(shortRun, [&] {
          TBasicVCache cache(static_cast<std::int32_t>(size));
          for (std::size_t i = 0; i < shortRun; ++i) {
            cache.Access(indices[i]);
          }
        });
        Row("TBasicVCache FIFO vs meshopt" + stream, basic, meshopt, "ns");
      }
    }
    std::fflush(stdout);
  }
  return 0;
}
