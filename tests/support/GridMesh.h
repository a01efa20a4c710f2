#pragma once

// A grid of n × n quads in row order, the mesh engines draw most: (n + 1)² vertices numbered
// row by row from `first`, each quad the triangles (a, c, b) and (b, c, d) with a, b along a
// row and c, d the row below.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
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

// A grid of w × h quads, each the triangles (a, b, d) and (a, d, c), in an order shuffled by
// `seed`: a mesh that nothing has ordered, as tuning tests start from.
inline std::vector<std::uint32_t> ShuffledGridIndices(std::uint32_t w, std::uint32_t h,
                                                      unsigned seed) {
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
      triangles.push_back({a, b, d});
      triangles.push_back({a, d, c});
    }
  }
  std::mt19937 random(seed);
  std::shuffle(triangles.begin(), triangles.end(), random);
  std::vector<std::uint32_t> indices;
  for (const auto& t : triangles) {
    indices.insert(indices.end(), t.begin(), t.end());
  }
  return indices;
}

}  // namespace ardentis::testmesh
