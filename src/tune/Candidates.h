#pragma once

// meshoptimizer's orders of a triangle list, as candidates for the tuner.

#include <cstdint>
#include <span>
#include <vector>

namespace ardentis::tune {

using Indices = std::vector<std::uint32_t>;

Indices MeshoptVertexCache(std::span<const std::uint32_t> indices, std::uint32_t vertexCount);
Indices MeshoptVertexCacheStrip(std::span<const std::uint32_t> indices, std::uint32_t vertexCount);
Indices MeshoptVertexCacheFifo(std::span<const std::uint32_t> indices, std::uint32_t vertexCount,
                               std::uint32_t cacheSize);

// The triangles of meshopt_buildMeshletsScan over meshopt_optimizeVertexCache's order, meshlet
// after meshlet, with at most `maxTriangles` triangles and `maxVertices` vertices each (both
// brought within meshoptimizer's limits).
Indices MeshoptMeshlets(std::span<const std::uint32_t> indices, std::uint32_t vertexCount,
                        std::uint32_t maxTriangles, std::uint32_t maxVertices);

}  // namespace ardentis::tune
