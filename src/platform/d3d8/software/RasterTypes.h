#pragma once

// The values the vertex stage of the software device hands to its pixel stage.

namespace ardentis::d3d8::software {

// A vertex ready for rasterisation. A transformed vertex carries its clip-space position
// (x, y, z, w); a pre-transformed one its screen position in pixels, z, and rhw (1/w) in w.
// The layout matches the device's processed vertex, so the two convert member by member.
struct ShadedVertex {
  float x, y, z, w;
  float r, g, b, a;  // diffuse colour, each 0 … 1
  float u, v;        // texture coordinate set 0
};

// A colour in the pixel stage, each channel 0 … 1.
struct Color4 {
  float r, g, b, a;
};

// The same as four lanes (r, g, b, a) of one vector register, for the per-pixel work.
using Vec4 = float __attribute__((vector_size(16)));

}  // namespace ardentis::d3d8::software
