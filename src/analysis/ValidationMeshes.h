#pragma once

// The meshes a counted profile is checked on before it is claimed: ordinary triangle lists in
// the orders engines draw (grids in row order, the same with the triangles shuffled, grids in
// narrow strips as ordered for a small cache, a sphere), shorter and longer than the batch and
// whole-draw lengths adapters use (96, 384, 1023 and 4095 indices), and one whose lowest index
// is above 0. Generated, never read from a file; the same on every run.

#include <cstdint>
#include <string>
#include <vector>

namespace ardentis::analysis {

struct TValidationMesh {
  std::string name;  // e.g. "grid 20x20, shuffled"
  std::vector<std::uint32_t> indices;
};

// n x n quads, (n + 1)^2 vertices numbered row by row from `first`; each quad is the triangles
// (a, c, b) and (b, c, d), a and b along a row, c and d on the row below.
std::vector<std::uint32_t> GridRows(std::uint32_t n, std::uint32_t first = 0);
// The same quads in columns `width` quads wide, each column walked row by row: the order a
// mesh optimiser gives for a small cache.
std::vector<std::uint32_t> GridStrips(std::uint32_t n, std::uint32_t width);
// A sphere of `bands` x `segments` quads: bands + 1 rings of `segments` vertices (the poles a
// ring each), closed around.
std::vector<std::uint32_t> SphereRows(std::uint32_t bands, std::uint32_t segments);
// The triangles of `indices` in a fixed pseudo-random order, each keeping its corners.
std::vector<std::uint32_t> ShuffledTriangles(std::vector<std::uint32_t> indices,
                                             std::uint32_t seed);

// The built-in set, in a fixed order.
const std::vector<TValidationMesh>& ValidationMeshes();

}  // namespace ardentis::analysis
