#pragma once

// What the software device's work costs on the adapter it models: an early hardware
// transform-and-lighting card of about 6.7 million triangle set-ups a second, a fill rate of
// 250 megapixels, and a lit vertex whose cost grows with the enabled lights (50 ns, plus
// 70 ns a light: 610 ns with eight). On a fan that overflows the post-transform cache the
// vertices, not the triangles, then decide the time of a draw call, as on such hardware:
// one 3333-triangle draw of the test fan with eight lights costs about 0.52 ms with N = C
// vertices and 2.7 ms with N = C + 1 on a FIFO cache of 16.
//
// With a virtual process clock the device advances it by these costs; with the real clock
// it is paced to them (Pacing.h). The model must then be the slower of the two for the work
// the cache-size sweep times, with room for a slower machine: on a 2024 desktop core the
// processor spends about 25 ns on a vertex with eight lights, about 75 ns on a small
// textured triangle with its half pixel, and 0.25 ms on the N = C draw (twice as fast as the
// model). Pixels of large triangles cost the processor more (about 35 ns each) than this
// fill rate; the sweep's disk covers a few thousand pixels a draw, and where a draw of large
// triangles takes longer than the model its real time simply counts.

#include <cstdint>

namespace ardentis::d3d8::software {

struct CostModel {
  // Picoseconds, so that small costs add up without rounding.
  std::uint64_t drawCallPicoseconds;
  std::uint64_t vertexPicoseconds;          // transformed; lit with no light enabled
  std::uint64_t vertexPerLightPicoseconds;  // added per enabled light when lighting is on
  std::uint64_t trianglePicoseconds;        // set up, culled or not
  std::uint64_t pixelPicoseconds;
  std::uint64_t presentPicoseconds;

  // One vertex, with `lights` enabled lights shining on it (0 when lighting is off or the
  // vertex is pre-transformed).
  constexpr std::uint64_t VertexPicoseconds(unsigned lights) const {
    return vertexPicoseconds + std::uint64_t{lights} * vertexPerLightPicoseconds;
  }

  // One draw call that processed `vertices` vertices with `lights` lights.
  constexpr std::uint64_t DrawPicoseconds(std::uint64_t vertices, unsigned lights,
                                          std::uint64_t triangles, std::uint64_t pixels) const {
    return drawCallPicoseconds + vertices * VertexPicoseconds(lights) +
           triangles * trianglePicoseconds + pixels * pixelPicoseconds;
  }
};

inline constexpr CostModel kSoftwareCostModel{
    5'000'000,    // 5 µs per draw call
    50'000,       // 50 ns per vertex transformed
    70'000,       // 70 ns more per enabled light
    150'000,      // 150 ns per triangle set up
    4'000,        // 4 ns per pixel written
    100'000'000,  // 100 µs per Present
};

}  // namespace ardentis::d3d8::software
