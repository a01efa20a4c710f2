#pragma once

// Where the software device hands its assembled triangles to the rasterisation stage
// (clipping, culling, rasterisation, texturing, alpha test and blending, in software/). The
// device prepares the binding once per draw call from its render and texture stage states,
// then passes every triangle of the call, and reads back how many pixels were written.
//
// Like a hardware pipeline, the device maps each transformed vertex to the screen once, when
// it is processed, and keeps the result with the vertex in its post-transform cache; a
// triangle whose three vertices lie inside the clip volume then goes straight to set-up, and
// only the others are clipped. The calls are direct, so that the per-triangle path inlines.

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/Rasterizer.h"
#include "platform/d3d8/software/Sampler.h"
#include "platform/d3d8/software/SoftwareResources.h"
#include "platform/d3d8/software/TransformLighting.h"

namespace ardentis::d3d8::software {

// The state the rasterisation stage reads, copied from the device at the draw call.
struct PixelStageState {
  DWORD renderStates[D3DRS_STATECOUNT];
  DWORD stageStates[2][D3DTSS_STATECOUNT];  // stages 0 and 1; later stages are not used
  const MemoryTexture* texture0 = nullptr;
  bool pretransformed = false;  // vertices are screen positions with rhw
};

class RasterBinding {
 public:
  void Begin(ColorBuffer& target, const PixelStageState& state);

  // A triangle as the vertex stage produced it (clip space, or pre-transformed). Returns the
  // pixels written.
  std::uint64_t DrawTriangle(const ProcessedVertex& a, const ProcessedVertex& b,
                             const ProcessedVertex& c) {
    return pretransformed_ ? rasterizer_.DrawPretransformedTriangle(a, b, c)
                           : rasterizer_.DrawTriangle(a, b, c);
  }

  // Maps a processed vertex to the screen. A pre-transformed vertex is left to DrawTriangle.
  void Project(const ProcessedVertex& vertex, ProjectedVertex& out) const {
    rasterizer_.ProjectVertex(vertex, out);
    out.clip |= pretransformed_ ? 1u : 0u;
  }

  // A triangle of projected vertices: the same pixels as DrawTriangle of their processed forms.
  std::uint64_t DrawProjectedTriangle(const ProjectedVertex& a, const ProjectedVertex& b,
                                      const ProjectedVertex& c) {
    if (pretransformed_) {
      return rasterizer_.DrawPretransformedTriangle(a.shaded, b.shaded, c.shaded);
    }
    return rasterizer_.DrawProjectedTriangle(a, b, c);
  }

 private:
  Rasterizer rasterizer_;
  TextureView texture_;
  bool pretransformed_ = false;
};

}  // namespace ardentis::d3d8::software
