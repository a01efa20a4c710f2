#pragma once

// A grid of n × n quads in row order, the mesh engines draw most: (n + 1)² vertices numbered
// row by row from `first`, each quad the triangles (a, c, b) and (b, c, d) with a, b along a
// row and c, d the row below.

#include <cstdint>
#include <vector>

namespace ardentis::testmesh {

inline std::vector<std::uint32_t> GridIndices(std::uint32_t n, std::uint32_t first = 0) {
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t{n} * n * 6);
  const std::uint32_t width = n + 1;
  for (std::uint32_t y = 0; y < n; ++y) {
    for (std::uint32_t x = 0; x < n; ++x) {
      const std::uint32_t a = first + y * width + x, b = a + 1, c = a + width, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  }
  return indices;
}

}  // namespace ardentis::testmesh
