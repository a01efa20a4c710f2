#pragma once

// What the software device's work costs on the adapter it models: a hardware
// transform-and-lighting part of about 25 million lit vertices and 125 million triangle set-ups
// a second, with a fill rate of a gigapixel. A lit vertex (eight directional lights) costs
// five times the set-up of a small triangle, so on a fan that overflows the post-transform
// cache the vertices, not the triangles, decide the time of a draw call, as they do on such
// hardware. When the process clock is virtual the device advances it by these costs.

#include <cstdint>

namespace ardentis::d3d8 {

struct CostModel {
  // Picoseconds, so that small costs add up without rounding.
  std::uint64_t drawCallPicoseconds;
  std::uint64_t vertexPicoseconds;
  std::uint64_t trianglePicoseconds;
  std::uint64_t pixelPicoseconds;
  std::uint64_t presentPicoseconds;

  constexpr std::uint64_t Picoseconds(std::uint64_t drawCalls, std::uint64_t vertices,
                                      std::uint64_t triangles, std::uint64_t pixels,
                                      std::uint64_t presents) const {
    return drawCalls * drawCallPicoseconds + vertices * vertexPicoseconds +
           triangles * trianglePicoseconds + pixels * pixelPicoseconds +
           presents * presentPicoseconds;
  }
};

inline constexpr CostModel kSoftwareCostModel{
    2'000'000,    // 2 µs per draw call
    40'000,       // 40 ns per vertex transformed and lit
    8'000,        // 8 ns per triangle set up
    1'000,        // 1 ns per pixel written
    100'000'000,  // 100 µs per Present
};

}  // namespace ardentis::d3d8
