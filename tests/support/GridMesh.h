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

// A grid of w × h quads in row order, each the triangles (a, b, d) and (a, d, c), with a, b
// along a row and c, d the row after it: (w + 1) × (h + 1) vertices.
inline std::vector<std::uint32_t> RowGridIndices(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t{w} * h * 6);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  }
  return indices;
}

// The triangles of `indices` in an order shuffled by `seed`, each as it was.
inline std::vector<std::uint32_t> ShuffledTriangles(const std::vector<std::uint32_t>& indices,
                                                    unsigned seed) {
  std::vector<std::array<std::uint32_t, 3>> triangles(indices.size() / 3);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    triangles[t] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
  }
  std::mt19937 random(seed);
  std::shuffle(triangles.begin(), triangles.end(), random);
  std::vector<std::uint32_t> out;
  out.reserve(indices.size());
  for (const auto& t : triangles) {
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// The row grid with its triangles shuffled by `seed`: a mesh that nothing has ordered, as
// tuning tests start from.
inline std::vector<std::uint32_t> ShuffledGridIndices(std::uint32_t w, std::uint32_t h,
                                                      unsigned seed) {
  return ShuffledTriangles(RowGridIndices(w, h), seed);
}

}  // namespace ardentis::testmesh
