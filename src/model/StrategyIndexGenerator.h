#pragma once

// Builds, for one cache size, the three index streams that tell a FIFO vertex cache from an
// LRU one: a probe stream on which an LRU cache misses about once per triangle and a FIFO
// cache about twice, and two replay streams on which any cache of that size misses exactly
// where an LRU (or FIFO) cache misses on the probe. Everything is built at construction;
// afterwards the object is read-only.

#include <array>
#include <cstdint>

#include "model/VCacheSimulator.h"

struct IDirect3DDevice8;
struct IDirect3DIndexBuffer8;

class TCacheStrategyIndexGenerator {
 public:
  static constexpr std::int32_t TriangleCount = 3333;
  static constexpr std::int32_t IndexCount = 3 * TriangleCount;
  using TIndexStream = std::array<std::uint16_t, IndexCount>;

  // Stream kinds, as passed to CreateStreamIndexBuffer.
  static constexpr std::uint8_t StreamSimulLRU = 0;
  static constexpr std::uint8_t StreamSimulFIFO = 1;
  static constexpr std::uint8_t StreamProbe = 2;

  // Largest pool: the streams hold 16-bit indices.
  static constexpr std::int32_t MaxVertexPool = 65536;

  // Whether streams can be built for CacheSize over VertexPool vertices: the probe stays
  // inside the pool, and the replay caches keep a history of at least 5 slots.
  static bool IsValidSize(std::int32_t CacheSize, std::int32_t VertexPool);

  // Throws std::invalid_argument, before building anything, unless IsValidSize holds.
  TCacheStrategyIndexGenerator(std::int32_t CacheSize, std::int32_t VertexPool);

  // Copies the stream of Kind into a new write-only 16-bit index buffer; leaves IndexBuffer
  // untouched when the buffer cannot be created or filled.
  void CreateStreamIndexBuffer(IDirect3DDevice8* Device, std::uint8_t Kind,
                               IDirect3DIndexBuffer8*& IndexBuffer) const;

  // The finished stream of Kind (0, 1 or 2); throws std::invalid_argument for other kinds.
  const TIndexStream& StreamIndices(std::uint8_t Kind) const;

  std::int32_t CacheSize() const { return cacheSize_; }
  std::int32_t VertexPool() const { return vertexPool_; }

 private:
  void Build();
  void EmitTriangle(std::uint32_t P0, std::uint32_t P1, std::uint32_t P2);
  std::uint32_t PickVertex(const TBasicVCache& Model, const TBasicVCache& Replay, std::uint32_t V,
                           std::int32_t K, std::int32_t& Next) const;
  std::uint32_t PickMissVertex(const TBasicVCache& Replay, std::int32_t K,
                               std::int32_t& Next) const;

  std::int32_t cacheSize_;
  std::int32_t vertexPool_;
  TBasicVCache lruModel_;            // fed the probe stream
  TBasicVCache fifoModel_;           // fed the probe stream
  TBasicVCache simulLRUCache_;       // fed the simulated-LRU stream
  TBasicVCache simulFIFOCache_;      // fed the simulated-FIFO stream
  std::int32_t simulLRUNext_ = -1;   // last never-used index handed to the simulated-LRU stream
  std::int32_t simulFIFONext_ = -1;  // the same for the simulated-FIFO stream
  std::int32_t triangles_ = 0;       // triangles written so far
  TIndexStream probeIndices_{};
  TIndexStream simulLRUIndices_{};
  TIndexStream simulFIFOIndices_{};
};
