/*
 * Generates triangle lists for grids and spheres, optionally reorders their triangles, and
 * collects them in one table. The grid and sphere builders number vertices row by row and emit
 * each quad through AddQuad, so they differ only in the order of quads and in how edges join.
 * Everything is computed from the arguments and fixed seeds, and the table is built once and then
 * shared.
 */
#include "analysis/ValidationMeshes.h"

#include <algorithm>
#include <utility>

namespace ardentis::analysis {

namespace {

void AddQuad(std::vector<std::uint32_t>& indices, std::uint32_t a, std::uint32_t b, std::uint32_t c,
             std::uint32_t d) {
  // Both triangles share the edge b-c. The quad at x = 1, y = 0 of a 3x3 grid has a = 1, b = 2, c
  // = 5, d = 6 and gives 1 5 2, 2 5 6.
  indices.insert(indices.end(), {a, c, b, b, c, d});
}

// SplitMix64: the same numbers on every platform, which std::shuffle does not promise.
std::uint64_t NextRandom(std::uint64_t& state) {
  // The state is advanced through the reference, so successive calls give successive numbers; the
  // unsigned arithmetic wraps by definition.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

std::vector<std::uint32_t> GridRows(std::uint32_t n, std::uint32_t first) {
  std::vector<std::uint32_t> indices;
  // Six indices a quad, so a 3x3 grid takes 54; widening n first keeps the product out of 32-bit
  // arithmetic.
  indices.reserve(std::size_t{n} * n * 6);
  const std::uint32_t width = n + 1;
  for (std::uint32_t y = 0; y < n; ++y) {
    for (std::uint32_t x = 0; x < n; ++x) {
      const std::uint32_t a = first + y * width + x;
      AddQuad(indices, a, a + 1, a + width, a + width + 1);
    }
  }
  return indices;
}

std::vector<std::uint32_t> GridStrips(std::uint32_t n, std::uint32_t width) {
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t{n} * n * 6);
  const std::uint32_t row = n + 1;
  // A width of 0 counts as 1, since the loop would otherwise never advance.
  for (std::uint32_t left = 0; left < n; left += std::max(width, 1u)) {
    // The last column is cut at the grid's edge: 10 quads in columns of 4 end with one 2 wide.
    const std::uint32_t right = std::min(n, left + std::max(width, 1u));
    for (std::uint32_t y = 0; y < n; ++y) {
      for (std::uint32_t x = left; x < right; ++x) {
        const std::uint32_t a = y * row + x;
        AddQuad(indices, a, a + 1, a + row, a + row + 1);
      }
    }
  }
  return indices;
}

std::vector<std::uint32_t> SphereRows(std::uint32_t bands, std::uint32_t segments) {
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t{bands} * segments * 6);
  for (std::uint32_t ring = 0; ring < bands; ++ring) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      // The last segment joins back to the first vertex of its ring: with 24 segments, s = 23
      // gives 0, so no seam vertices are duplicated.
      const std::uint32_t next = (s + 1) % segments;
      AddQuad(indices, ring * segments + s, ring * segments + next, (ring + 1) * segments + s,
              (ring + 1) * segments + next);
    }
  }
  return indices;
}

// Works on its own copy of the stream, and the same seed gives the same order.
std::vector<std::uint32_t> ShuffledTriangles(std::vector<std::uint32_t> indices,
                                             std::uint32_t seed) {
  std::uint64_t state = seed;
  // Indices after the last whole triangle are not moved.
  const std::size_t triangles = indices.size() / 3;
  for (std::size_t i = triangles; i > 1; --i) {
    // Picks among the i triangles whose place is not yet settled; position i - 1 is then final.
    const std::size_t j = NextRandom(state) % i;
    std::swap_ranges(indices.begin() + 3 * (i - 1), indices.begin() + 3 * i,
                     indices.begin() + 3 * j);
  }
  return indices;
}

// The table is a function-local static, built on the first call, so the returned reference stays
// valid for later callers.
const std::vector<TValidationMesh>& ValidationMeshes() {
  // Lengths in indices: 54 and 216 below and around the short batches (96, 384); 600 between a
  // short batch and a long one (1023); 2304 and 2400 past a long batch and within a draw reused
  // whole (4095); 9600 past that.
  static const std::vector<TValidationMesh> meshes = {
      {"grid 3x3, rows", GridRows(3)},
      {"grid 6x6, rows", GridRows(6)},
      {"grid 10x10, shuffled", ShuffledTriangles(GridRows(10), 10)},
      {"grid 20x20, rows", GridRows(20)},
      {"grid 20x20, rows from index 1", GridRows(20, 1)},
      {"grid 20x20, shuffled", ShuffledTriangles(GridRows(20), 20)},
      {"grid 20x20, strips 4 quads wide", GridStrips(20, 4)},
      {"sphere 16x24, rows", SphereRows(16, 24)},
      {"sphere 16x24, shuffled", ShuffledTriangles(SphereRows(16, 24), 24)},
      {"grid 40x40, rows", GridRows(40)},
      {"grid 40x40, shuffled", ShuffledTriangles(GridRows(40), 40)},
      {"grid 40x40, strips 4 quads wide", GridStrips(40, 4)},
  };
  return meshes;
}

}  // namespace ardentis::analysis
