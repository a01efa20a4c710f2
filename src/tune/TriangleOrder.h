#pragma once

// A new order of a mesh's triangles, as the triangles of the original it takes: each output
// triangle must be an original one, its corners at most rotated (winding kept), each used once.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ardentis::tune {

// For each triangle of `reordered`, the number of the triangle of `original` it is; empty
// when `reordered` is not such a reordering of `original`.
std::optional<std::vector<std::uint32_t>> MatchTriangles(std::span<const std::uint32_t> original,
                                                         std::span<const std::uint32_t> reordered);

// The triangles of `original` in the order `triangles`, corners as the original has them.
std::vector<std::uint32_t> Gather(std::span<const std::uint32_t> original,
                                  std::span<const std::uint32_t> triangles);

// Keeps the triangles of a face together and in their order: faces come in the order their
// first triangle appears in `triangles`. `faceOf[t]` is triangle t's face; a face's
// triangles are consecutive in the original.
std::vector<std::uint32_t> KeepFacesTogether(std::span<const std::uint32_t> triangles,
                                             std::span<const std::uint32_t> faceOf);

}  // namespace ardentis::tune
