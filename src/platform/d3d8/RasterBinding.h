#pragma once

// Where the software device hands its assembled triangles to the rasterisation stage
// (clipping, culling, rasterisation, texturing, alpha test and blending, in software/). The
// device prepares one binding per draw call from its render and texture stage states, then
// passes every triangle of the call, and reads back how many pixels were written.
//
// Like a hardware pipeline, the device maps each transformed vertex to the screen once, when
// it is processed, and keeps the result with the vertex in its post-transform cache; a
// triangle whose three vertices lie inside the clip volume then goes straight to set-up, and
// only the others are clipped.

#include <cstdint>
#include <memory>

#include "platform/d3d8/SoftwareResources.h"
#include "platform/d3d8/TransformLighting.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// The state the rasterisation stage reads, copied from the device at the draw call.
struct PixelStageState {
  DWORD renderStates[D3DRS_STATECOUNT];
  DWORD stageStates[2][D3DTSS_STATECOUNT];  // stages 0 and 1; later stages are not used
  const SoftwareTexture* texture0 = nullptr;
  bool pretransformed = false;  // vertices are screen positions with rhw
};

class RasterBinding {
 public:
  virtual ~RasterBinding() = default;
  virtual void Begin(ColorBuffer& target, const PixelStageState& state) = 0;
  // A triangle as the vertex stage produced it (clip space, or pre-transformed). Returns the
  // pixels written.
  virtual std::uint64_t DrawTriangle(const ProcessedVertex& a, const ProcessedVertex& b,
                                     const ProcessedVertex& c) = 0;
  // Maps a clip-space vertex to the screen (position in pixels, z/w, and 1/w in w) as the
  // rasterisation stage would; false when it lies outside the clip volume and must be clipped.
  virtual bool Project(const ProcessedVertex& clip, ProcessedVertex& screen) const = 0;
  // A triangle of vertices that Project mapped, all three inside; the same pixels as
  // DrawTriangle of their clip-space forms.
  virtual std::uint64_t DrawProjectedTriangle(const ProcessedVertex& a, const ProcessedVertex& b,
                                              const ProcessedVertex& c) = 0;
};

std::unique_ptr<RasterBinding> CreateRasterBinding();

}  // namespace ardentis::d3d8
