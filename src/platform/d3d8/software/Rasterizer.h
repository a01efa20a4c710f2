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
