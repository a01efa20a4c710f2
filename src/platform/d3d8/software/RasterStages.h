#pragma once

// What the rasteriser's stages share, and nothing outside them includes: the fixed-point
// and guard-band constants, the clip planes, the pixel packing, and the vertex and span
// records that pass from one stage to the next. The stages are draw set-up (Rasterizer.cpp),
// clipping (Clipping.cpp), triangle set-up (TriangleSetup.cpp), edge walking
// (EdgeWalking.cpp) and span shading (SpanShading.cpp).

#include <cmath>
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/RasterTypes.h"
#include "platform/d3d8/software/Rasterizer.h"

namespace ardentis::d3d8::software {

namespace stages {

inline constexpr int kSubpixelBits = 8;
inline constexpr float kSubpixels = 1 << kSubpixelBits;
// Screen positions are kept within ±kGuard pixels (the guard band) so that edge functions of
// snapped positions fit 64-bit integers with room to spare.
inline constexpr float kGuard = 16384.0f;
inline constexpr float kProjectedLimit = 2.0f * kGuard;
// Triangles narrower and lower than this (in 1/256 pixel) keep their edge values within
// 32 bits over a box of 4 × 4 pixels: |value| < 2 × extent × (extent + 4 × 256).
inline constexpr std::int32_t kTinyExtent = 8 << kSubpixelBits;

// Clip planes, one bit each in an outcode.
enum : unsigned {
  kNear = 1u << 0,
  kFar = 1u << 1,
  kLeft = 1u << 2,
  kRight = 1u << 3,
  kTop = 1u << 4,
  kBottom = 1u << 5,
  kGuardPlanes = kLeft | kRight | kTop | kBottom,
  kAllPlanes = kNear | kFar | kGuardPlanes,
};
inline constexpr unsigned kPlaneCount = 6;
inline constexpr unsigned kMaxPolygon = 3 + kPlaneCount;

inline bool AllFinite(float a, float b, float c, float d) {
  // Any infinity or NaN makes the sum's difference with itself NaN.
  const float s = a + b + c + d;
  return s - s == 0.0f;
}

inline float Clamp01(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Rounding to the nearest 1/256 pixel, for positions within the guard band.
inline std::int32_t ToSubpixels(float v) {
  return static_cast<std::int32_t>(std::lrint(v * kSubpixels));
}

inline std::uint32_t ToByte(float v) {
  return static_cast<std::uint32_t>(Clamp01(v) * 255.0f + 0.5f);
}

inline std::uint32_t Pack32(Vec4 c) {
  return 0xFF000000u | (ToByte(c[0]) << 16) | (ToByte(c[1]) << 8) | ToByte(c[2]);
}

inline std::uint16_t Pack16(Vec4 c) {
  const auto r = static_cast<std::uint32_t>(Clamp01(c[0]) * 31.0f + 0.5f);
  const auto g = static_cast<std::uint32_t>(Clamp01(c[1]) * 63.0f + 0.5f);
  const auto b = static_cast<std::uint32_t>(Clamp01(c[2]) * 31.0f + 0.5f);
  return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
}

inline bool IsKnownOp(D3DTEXTUREOP op) {
  return op >= D3DTOP_SELECTARG1 && op <= D3DTOP_ADD;
}

// How stage 0 combines, sorted once per draw so that the common cases skip the general
// argument selection.
constexpr int kCombineDiffuse = 0;   // the output is the interpolated colour
constexpr int kCombineModulate = 1;  // texture × diffuse, colour and alpha
constexpr int kCombineGeneral = 2;

}  // namespace stages

// A vertex after projection: snapped position and the attributes the pixels interpolate.
// The colour and texture coordinate stay in the vertex it was projected from, read only
// for triangles that cover a pixel.
struct Rasterizer::ScreenVertex {
  std::int32_t x, y;  // 1/256 pixel
  float rhw;
  const ShadedVertex* source;
};

// A run of covered pixels on one row, with the attributes at its first pixel.
struct Rasterizer::Span {
  std::int32_t x, y, count;
  float attributes[7];  // r, g, b, a, s, t, q
};

}  // namespace ardentis::d3d8::software
