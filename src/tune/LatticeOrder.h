#pragma once

// An order for batch reuse on meshes that are, in places, a regular triangle lattice: every
// inner vertex on six triangles, as in a grid or the rings of a sphere. There the batches are
// best cut as hexagons, whose border is shortest for their triangles: a batch of 32
// triangles then shades 24 vertices, where a square of 4×4 quads shades 25 and a greedy patch
// more.
//
// The lattice is found from the triangles alone: charts are developed across triangles from
// the vertex farthest from any irregular one, each vertex taking the lattice point its
// triangle puts it at. The charts are tiled with hexagons of exactly one batch each, which
// come first; whatever no whole hexagon holds (borders, seams, irregular vertices) is ordered
// by the patches of BatchOrder.h after them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reuse/BatchReuse.h"

namespace ardentis::tune {

// A hexagon of the triangle lattice with sides a, b, c, a, b, c (in lattice edges).
struct LatticeHexagon {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;

  std::uint32_t Triangles() const { return 2 * (a * b + b * c + c * a); }
  std::uint32_t Vertices() const { return a * b + b * c + c * a + a + b + c + 1; }
};

// The roundest hexagon of exactly `triangles` triangles with at most `maxVertices` vertices.
std::optional<LatticeHexagon> HexagonFor(std::uint32_t triangles, std::uint32_t maxVertices);

// The hexagon a batch of the model is cut as: the roundest of exactly the batch's triangles,
// else, where no hexagon has that many (an odd batch), one of up to three triangles fewer, the
// batch then filled up with triangles no whole hexagon takes.
std::optional<LatticeHexagon> HexagonForBatch(const reuse::BatchConfig& config);

// The order, or empty when no hexagon fits the model's batch or no part of the mesh is a
// lattice a hexagon fits in.
std::vector<std::uint32_t> LatticeOrder(std::span<const std::uint32_t> indices,
                                        std::uint32_t vertexCount,
                                        const reuse::BatchConfig& config);

}  // namespace ardentis::tune
