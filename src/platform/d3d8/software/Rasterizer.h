#pragma once

// The pixel stage of the software device: clipping, viewport mapping, culling, triangle
// set-up and rasterisation, texture stage 0, alpha test and blending into an X8R8G8B8 or
// R5G6B5 render target. Stage 1 and later are disabled; there is no depth buffer.
//
// Conventions, those of Direct3D 8:
// - Clip space: visible where 0 ≤ z ≤ w. Triangles are clipped against the near (z = 0) and
//   far (z = w) planes; sideways they are only clipped against a wide guard band, and the
//   viewport rectangle cuts off the rest pixel by pixel.
// - Viewport: screen x = X + (1 + x/w) × Width/2, y = Y + (1 − y/w) × Height/2 (y downwards).
// - Pixel (i, j) is sampled at the screen position (i, j): pixel centres lie at whole
//   coordinates, which is why the overlay font shifts its quads by half a pixel to map texels
//   one to one. Positions are snapped to 1/256 pixel, and coverage follows the top-left rule:
//   a centre on a top or left edge is inside, on a bottom or right edge outside, so triangles
//   sharing an edge write each pixel of it once.
// - Culling: D3DCULL_CCW removes triangles whose screen-space vertices run counter-clockwise,
//   D3DCULL_CW clockwise ones, D3DCULL_NONE neither.
// - Colour is interpolated linearly in screen space (Gouraud), texture coordinates
//   perspective-correct.
// - Pre-transformed vertices (format 0x144) skip clipping; only the guard band applies.
//
// One Rasterizer is prepared per draw call (Begin), then takes every triangle of the call. It
// holds no memory of its own beyond the object: nothing is allocated per triangle or per draw.

#include <algorithm>
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/RasterTypes.h"
#include "platform/d3d8/software/Sampler.h"

namespace ardentis::d3d8::software {

// Larger targets are refused: positions are kept in fixed point within a guard band.
inline constexpr std::uint32_t kMaxTargetSize = 8192;

// The pixels drawn into: rows top first, pitch bytes apart, 4 bytes a pixel for X8R8G8B8 and
// 2 for R5G6B5.
struct RenderTarget {
  void* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pitch = 0;
  D3DFORMAT format = D3DFMT_X8R8G8B8;
};

// Width or height 0: the whole target. A viewport reaching outside the target is cut to it.
struct Viewport {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct TextureStageState {
  D3DTEXTUREOP colorOp = D3DTOP_MODULATE;
  DWORD colorArg1 = D3DTA_TEXTURE;
  DWORD colorArg2 = D3DTA_CURRENT;
  D3DTEXTUREOP alphaOp = D3DTOP_SELECTARG1;
  DWORD alphaArg1 = D3DTA_TEXTURE;
  DWORD alphaArg2 = D3DTA_CURRENT;
};

// The device state the pixel stage reads at a draw call; the defaults are the device's.
struct PixelState {
  D3DCULL cullMode = D3DCULL_CCW;
  bool alphaTestEnable = false;
  D3DCMPFUNC alphaFunc = D3DCMP_ALWAYS;
  DWORD alphaRef = 0;  // compared with the pixel's alpha scaled to 0 … 255
  bool alphaBlendEnable = false;
  D3DBLEND srcBlend = D3DBLEND_ONE;
  D3DBLEND destBlend = D3DBLEND_ZERO;
  D3DCOLOR textureFactor = 0xFFFFFFFF;  // D3DTA_TFACTOR
  TextureStageState stage0;
  // No texture (or one the sampler cannot read): D3DTA_TEXTURE reads as opaque white.
  const TextureView* texture = nullptr;
  SamplerState sampler;
  Viewport viewport;
};

// The pixel state from the device's render states (indexed by D3DRENDERSTATETYPE) and
// texture stage 0's states (indexed by D3DTEXTURESTAGESTATETYPE). Texture and viewport are
// left at their defaults.
PixelState PixelStateFromDeviceStates(const DWORD renderStates[D3DRS_STATECOUNT],
                                      const DWORD stage0States[D3DTSS_STATECOUNT]);

struct RasterCounters {
  std::uint64_t trianglesSubmitted = 0;
  std::uint64_t trianglesCulled = 0;
  std::uint64_t trianglesClippedAway = 0;  // wholly outside, or not drawable (NaN, rhw ≤ 0)
  // Triangles that reached set-up: the submitted ones not culled or clipped away, with each
  // piece of a clipped triangle counted.
  std::uint64_t trianglesSetUp = 0;
  std::uint64_t pixelsWritten = 0;
  std::uint64_t pixelsRejected = 0;  // covered, but failed the alpha test
};

// A transformed vertex mapped to the screen once, when the vertex stage produced it, so that
// every triangle that shares it (through the device's post-transform cache) reuses the
// mapping. `clip` is nonzero when the vertex lies outside the clip volume (behind the near
// plane, beyond the far plane, outside the guard band, not finite) and its triangles must take
// the clipping path; `shaded` keeps the clip-space vertex for that path, and the colour and
// texture coordinate for set-up.
struct ProjectedVertex {
  std::int32_t x, y;  // 1/256 pixel
  float rhw;
  std::uint32_t clip;
  ShadedVertex shaded;
};

class Rasterizer {
 public:
  // Once per draw call. Answers false, and drops every triangle until the next Begin, when
  // the target cannot be drawn into (no pixels, a format other than X8R8G8B8 or R5G6B5, a
  // pitch too small for a row, larger than kMaxTargetSize).
  bool Begin(const RenderTarget& target, const PixelState& state);

  // A triangle of transformed vertices (clip space). Returns the pixels written.
  std::uint32_t DrawTriangle(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c);
  // A triangle of pre-transformed vertices (screen position, z, rhw). Returns the pixels
  // written.
  std::uint32_t DrawPretransformedTriangle(const ShadedVertex& a, const ShadedVertex& b,
                                           const ShadedVertex& c);

  // Maps a clip-space vertex to the screen with the viewport of this draw call.
  void ProjectVertex(const ShadedVertex& v, ProjectedVertex& out) const;
  // A triangle of vertices ProjectVertex mapped: the same pixels as DrawTriangle of their
  // clip-space forms. Most of the program's triangles are culled or cover no pixel centre;
  // those are rejected here, inline, from the snapped positions alone.
  std::uint32_t DrawProjectedTriangle(const ProjectedVertex& a, const ProjectedVertex& b,
                                      const ProjectedVertex& c) {
    if ((a.clip | b.clip | c.clip) != 0) {
      return DrawTriangle(a.shaded, b.shaded, c.shaded);
    }
    ++counters_.trianglesSubmitted;
    const std::int64_t area =
        std::int64_t{b.x - a.x} * (c.y - a.y) - std::int64_t{c.x - a.x} * (b.y - a.y);
    if ((area < 0 && state_.cullMode == D3DCULL_CCW) ||
        (area > 0 && state_.cullMode == D3DCULL_CW)) {
      ++counters_.trianglesCulled;
      return 0;
    }
    ++counters_.trianglesSetUp;
    if (area == 0) {
      return 0;
    }
    // Pixel centres in the bounding box, cut to the viewport.
    const std::int32_t minX = std::max(x0_, (Min3(a.x, b.x, c.x) + 255) >> 8);
    const std::int32_t maxX = std::min(x1_ - 1, Max3(a.x, b.x, c.x) >> 8);
    const std::int32_t minY = std::max(y0_, (Min3(a.y, b.y, c.y) + 255) >> 8);
    const std::int32_t maxY = std::min(y1_ - 1, Max3(a.y, b.y, c.y) >> 8);
    if (minX > maxX || minY > maxY) {
      return 0;
    }
    return RasterizeProjected(a, b, c, area, minX, maxX, minY, maxY);
  }

  const RasterCounters& Counters() const { return counters_; }
  void ResetCounters() { counters_ = {}; }

 private:
  struct ScreenVertex;
  struct Span;
  // Which winding a piece of an already culled, clipped triangle must have to be drawn.
  enum class Facing { kCull, kClockwise, kCounterClockwise };

  template <int kCombine, bool kBlend, bool kWide>
  static std::uint32_t DrawSpan(Rasterizer& self, const Span& span);
  using SpanFunction = std::uint32_t (*)(Rasterizer& self, const Span& span);
  // The span shader for a stage 0 combination (kCombine…), blending or not, into a 32-bit
  // target or a 16-bit one.
  static SpanFunction SpanFor(int combine, bool blend, bool wide);

  static std::int32_t Min3(std::int32_t a, std::int32_t b, std::int32_t c) {
    return std::min(std::min(a, b), c);
  }
  static std::int32_t Max3(std::int32_t a, std::int32_t b, std::int32_t c) {
    return std::max(std::max(a, b), c);
  }
  std::uint32_t RasterizeProjected(const ProjectedVertex& a, const ProjectedVertex& b,
                                   const ProjectedVertex& c, std::int64_t area, std::int32_t minX,
                                   std::int32_t maxX, std::int32_t minY, std::int32_t maxY);
  // Covered pixels of a set-up triangle running clockwise (area > 0) within the box.
  std::uint32_t Rasterize(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                          std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                          std::int32_t maxY);
  // Edge a→b, b→c, c→a at the box's first pixel centre, their steps and top-left biases.
  struct TinyEdges {
    std::int64_t row[3], stepX[3], stepY[3], bias[3];
  };
  std::uint32_t RasterizeTiny(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                              std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                              std::int32_t maxY, const TinyEdges& edges);
  unsigned Outcode(const ShadedVertex& v) const;
  std::uint32_t DrawClipped(const ShadedVertex& a, const ShadedVertex& b, const ShadedVertex& c,
                            unsigned planes);
  bool Project(const ShadedVertex& v, ScreenVertex& out) const;
  // The attribute steps of a triangle and its level of detail.
  void SetUpPlanes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                   float stepY[7]);
  std::uint32_t SetUpAndDraw(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                             Facing facing);

  RenderTarget target_{};
  PixelState state_{};
  Sampler sampler_;
  SpanFunction span_ = nullptr;
  bool ready_ = false;
  bool textured_ = false;  // stage 0 reads a texture
  bool tiny_ = false;      // small triangles take the inline path of the program's scene
  // The viewport in pixels, cut to the target: [x0, x1) × [y0, y1).
  std::int32_t x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  // Clip space to screen: x = offsetX + x/w × scaleX, y = offsetY − y/w × scaleY.
  float scaleX_ = 0, offsetX_ = 0, scaleY_ = 0, offsetY_ = 0;
  // The guard band in clip space: guardXMin ≤ x/w ≤ guardXMax, likewise y.
  float guardXMin_ = 0, guardXMax_ = 0, guardYMin_ = 0, guardYMax_ = 0;
  Color4 textureFactor_{};
  // The triangle being drawn: attribute steps per pixel to the right (r, g, b, a, s, t, q).
  float stepX_[7] = {};
  float start_[7] = {};  // the attributes at its first corner
  RasterCounters counters_{};
};

}  // namespace ardentis::d3d8::software
