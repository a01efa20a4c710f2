#include "model/StrategyIndexGenerator.h"

#include <stdexcept>
#include <string>

#include "common/Assertion.h"

namespace {

constexpr std::uint16_t kUnwritten = 999;

// Largest valid cache size for a pool, or 0 when the pool admits none.
std::int32_t LargestValidSize(std::int32_t VertexPool) {
  const std::int32_t largest = VertexPool < 6 ? 0 : 3 * ((VertexPool - 6) / 3) + 2;
  return largest >= 6 ? largest : 0;
}

std::int32_t RequireValidSize(std::int32_t CacheSize, std::int32_t VertexPool) {
  if (TCacheStrategyIndexGenerator::IsValidSize(CacheSize, VertexPool)) {
    return CacheSize;
  }
  const std::string pool = std::to_string(VertexPool);
  if (VertexPool > TCacheStrategyIndexGenerator::MaxVertexPool) {
    throw std::invalid_argument("a pool of " + pool + " vertices is too large for 16-bit indices" +
                                " (at most " +
                                std::to_string(TCacheStrategyIndexGenerator::MaxVertexPool) + ")");
  }
  const std::int32_t largest = LargestValidSize(VertexPool);
  if (largest == 0) {
    throw std::invalid_argument("no cache size can be tested over a pool of " + pool +
                                " vertices (at least 12 are needed)");
  }
  throw std::invalid_argument("cache size " + std::to_string(CacheSize) +
                              " cannot be tested over a pool of " + pool +
                              " vertices (valid sizes are 6 to " + std::to_string(largest) + ")");
}

}  // namespace

bool TCacheStrategyIndexGenerator::IsValidSize(std::int32_t CacheSize, std::int32_t VertexPool) {
  if (CacheSize < 6 || VertexPool > MaxVertexPool) {
    return false;
  }
  return 3 * static_cast<std::int64_t>(CacheSize / 3) + 6 <= VertexPool;
}

TCacheStrategyIndexGenerator::TCacheStrategyIndexGenerator(std::int32_t CacheSize,
                                                           std::int32_t VertexPool)
    : cacheSize_(RequireValidSize(CacheSize, VertexPool)),
      vertexPool_(VertexPool),
      lruModel_(CacheSize),
      fifoModel_(CacheSize),
      simulLRUCache_(CacheSize),
      simulFIFOCache_(CacheSize) {
  lruModel_.IsLRU = true;
  fifoModel_.IsLRU = false;
  simulLRUCache_.SetHistoryLength(VertexPool - CacheSize);
  simulFIFOCache_.SetHistoryLength(VertexPool - CacheSize);
  Build();
}

const TCacheStrategyIndexGenerator::TIndexStream& TCacheStrategyIndexGenerator::StreamIndices(
    std::uint8_t Kind) const {
  switch (Kind) {
    case StreamSimulLRU:
      return simulLRUIndices_;
    case StreamSimulFIFO:
      return simulFIFOIndices_;
    case StreamProbe:
      return probeIndices_;
    default:
      throw std::invalid_argument("unknown index stream kind " + std::to_string(Kind));
  }
}

void TCacheStrategyIndexGenerator::Build() {
  probeIndices_.fill(kUnwritten);
  simulLRUIndices_.fill(kUnwritten);
  simulFIFOIndices_.fill(kUnwritten);
  simulLRUNext_ = -1;
  simulFIFONext_ = -1;
  triangles_ = 0;

  // Warm-up: never-used indices until every cache has overflowed by at least four entries.
  // Very large caches would warm up beyond the stream's end, so that ends it too.
  while (triangles_ <= cacheSize_ / 3 + 1 && triangles_ < TriangleCount) {
    const auto first = static_cast<std::uint32_t>(3 * triangles_);
    EmitTriangle(first, first + 1, first + 2);
  }

  // Each cycle touches the three least recently used entries, evicts three entries with the
  // three most recently evicted indices, and touches the first three again: on an LRU cache
  // the repeat hits, on a FIFO cache it misses.
  while (triangles_ < TriangleCount) {
    const std::uint32_t a = lruModel_.GetEntry(cacheSize_ - 3);
    const std::uint32_t b = lruModel_.GetEntry(cacheSize_ - 2);
    const std::uint32_t c = lruModel_.GetEntry(cacheSize_ - 1);
    EmitTriangle(a, b, c);
    if (triangles_ == TriangleCount) {
      break;
    }
    EmitTriangle(lruModel_.GetHistory(0), lruModel_.GetHistory(1), lruModel_.GetHistory(2));
    if (triangles_ == TriangleCount) {
      break;
    }
    EmitTriangle(a, b, c);
  }
}

void TCacheStrategyIndexGenerator::EmitTriangle(std::uint32_t P0, std::uint32_t P1,
                                                std::uint32_t P2) {
  const std::uint32_t probe[3] = {P0, P1, P2};
  const std::size_t base = 3 * static_cast<std::size_t>(triangles_);

  // All picks of a stream see its caches as they were before this triangle.
  std::uint32_t lru[3];
  for (std::int32_t k = 0; k < 3; ++k) {
    lru[k] = PickVertex(lruModel_, simulLRUCache_, probe[k], k, simulLRUNext_);
  }
  lruModel_.AccessTriangle(P0, P1, P2);
  simulLRUCache_.AccessTriangle(lru[0], lru[1], lru[2]);

  std::uint32_t fifo[3];
  for (std::int32_t k = 0; k < 3; ++k) {
    fifo[k] = PickVertex(fifoModel_, simulFIFOCache_, probe[k], k, simulFIFONext_);
  }
  fifoModel_.AccessTriangle(P0, P1, P2);
  simulFIFOCache_.AccessTriangle(fifo[0], fifo[1], fifo[2]);

  for (std::size_t k = 0; k < 3; ++k) {
    probeIndices_[base + k] = static_cast<std::uint16_t>(probe[k]);
    simulLRUIndices_[base + k] = static_cast<std::uint16_t>(lru[k]);
    simulFIFOIndices_[base + k] = static_cast<std::uint16_t>(fifo[k]);
  }
  ++triangles_;
}

std::uint32_t TCacheStrategyIndexGenerator::PickVertex(const TBasicVCache& Model,
                                                       const TBasicVCache& Replay, std::uint32_t V,
                                                       std::int32_t K, std::int32_t& Next) const {
  if (Model.Find(V) == -1) {
    return PickMissVertex(Replay, K, Next);
  }
  // A hit in the model: replay the three most recent insertions, oldest first, so each
  // corner hits in the replay cache.
  return Replay.GetEntry(2 - K);
}

std::uint32_t TCacheStrategyIndexGenerator::PickMissVertex(const TBasicVCache& Replay,
                                                           std::int32_t K,
                                                           std::int32_t& Next) const {
  std::uint32_t result;
  if (Next < vertexPool_ - 1) {
    ++Next;
    result = static_cast<std::uint32_t>(Next);
  } else {
    // The pool is used up: take the indices evicted longest ago.
    result = Replay.GetHistory(Replay.HistoryLength() - 1 - K);
  }
  ARDENTIS_ASSERT(Replay.Find(result) == -1, "DataManager", 358);
  return result;
}
