/*
 * Reorders a triangle list through meshoptimizer, returning a new list and leaving the input as it
 * was. Three of the functions trim the input to whole triangles and hand it to one library
 * optimizer; the meshlet one starts from the first of these and flattens the meshlets back into
 * plain indices.
 */
#include "tune/Candidates.h"

#include <meshoptimizer.h>

#include <algorithm>

namespace ardentis::tune {

namespace {

// meshoptimizer's meshlet limits.
constexpr std::uint32_t kMeshletMaxVertices = 255;
constexpr std::uint32_t kMeshletMaxTriangles = 512;

// Drops a trailing partial triangle, as the library takes only index counts divisible by three: 8
// indices become 6.
std::span<const std::uint32_t> Whole(std::span<const std::uint32_t> indices) {
  return indices.first(indices.size() / 3 * 3);
}

}  // namespace

Indices MeshoptVertexCache(std::span<const std::uint32_t> indices, std::uint32_t vertexCount) {
  indices = Whole(indices);
  Indices out(indices.size());
  meshopt_optimizeVertexCache(out.data(), indices.data(), indices.size(), vertexCount);
  return out;
}

Indices MeshoptVertexCacheStrip(std::span<const std::uint32_t> indices, std::uint32_t vertexCount) {
  indices = Whole(indices);
  Indices out(indices.size());
  meshopt_optimizeVertexCacheStrip(out.data(), indices.data(), indices.size(), vertexCount);
  return out;
}

Indices MeshoptVertexCacheFifo(std::span<const std::uint32_t> indices, std::uint32_t vertexCount,
                               std::uint32_t cacheSize) {
  indices = Whole(indices);
  Indices out(indices.size());
  // A cache below three entries could not hold one triangle's corners, so smaller sizes are raised
  // to 3.
  meshopt_optimizeVertexCacheFifo(out.data(), indices.data(), indices.size(), vertexCount,
                                  std::max<std::uint32_t>(cacheSize, 3));
  return out;
}

Indices MeshoptMeshlets(std::span<const std::uint32_t> indices, std::uint32_t vertexCount,
                        std::uint32_t maxTriangles, std::uint32_t maxVertices) {
  // The scan builds compact meshlets only from an order that is already local.
  const Indices local = MeshoptVertexCache(indices, vertexCount);
  // Some versions want the triangle limit in fours.
  const std::size_t triangles =
      std::max<std::uint32_t>(std::min(maxTriangles, kMeshletMaxTriangles) / 4 * 4, 4);
  // The cap of 255 lets a corner's number within its meshlet fit the unsigned char used below. The
  // triangle limit above rounds down, so 126 gives 124.
  const std::size_t vertices = std::clamp<std::uint32_t>(maxVertices, 3, kMeshletMaxVertices);
  // The worst-case meshlet count, which sizes all three buffers before the scan writes to them;
  // only the first `count` meshlets are filled.
  const std::size_t bound = meshopt_buildMeshletsBound(local.size(), vertices, triangles);
  std::vector<meshopt_Meshlet> meshlets(bound);
  std::vector<unsigned> meshletVertices(bound * vertices);
  std::vector<unsigned char> meshletTriangles(bound * triangles * 3);
  const std::size_t count =
      meshopt_buildMeshletsScan(meshlets.data(), meshletVertices.data(), meshletTriangles.data(),
                                local.data(), local.size(), vertexCount, vertices, triangles);
  Indices out;
  out.reserve(local.size());
  for (std::size_t m = 0; m < count; ++m) {
    const meshopt_Meshlet& meshlet = meshlets[m];
    for (std::size_t k = 0; k < std::size_t{meshlet.triangle_count} * 3; ++k) {
      // Two lookups lead back to the mesh: with vertex_offset 64, a corner byte of 2 reads
      // meshletVertices[66], the original vertex.
      out.push_back(
          meshletVertices[meshlet.vertex_offset + meshletTriangles[meshlet.triangle_offset + k]]);
    }
  }
  return out;
}

}  // namespace ardentis::tune
