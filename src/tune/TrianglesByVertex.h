/*
 * Groups triangle numbers by vertex with a counting sort: offsets_[v] to offsets_[v + 1] bounds
 * v's run in triangles_.
 */
#pragma once

// The triangles at each vertex of an index list, one entry per corner.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ardentis::tune {

class TrianglesByVertex {
 public:
  TrianglesByVertex(std::span<const std::uint32_t> indices, std::uint32_t vertexCount)
      : offsets_(std::size_t{vertexCount} + 1, 0), triangles_(indices.size()) {
    for (const std::uint32_t v : indices) {
      ++offsets_[v + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
      offsets_[v + 1] += offsets_[v];
    }
    // The start of each run, moved on as the run fills. Corners are taken in order, so a run's
    // triangles ascend, and one with two corners at v is there twice.
    std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t k = 0; k < indices.size(); ++k) {
      triangles_[fill[indices[k]]++] = static_cast<std::uint32_t>(k / 3);
    }
  }

  std::span<const std::uint32_t> Of(std::uint32_t v) const {
    return std::span<const std::uint32_t>(triangles_)
        .subspan(offsets_[v], offsets_[v + 1] - offsets_[v]);
  }

 private:
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> triangles_;
};

}  // namespace ardentis::tune
