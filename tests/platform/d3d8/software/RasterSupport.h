#pragma once

// Small render targets and vertices for the software rasterisation tests.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/software/Rasterizer.h"

namespace ardentis::d3d8::software::testing {

// An X8R8G8B8 target of w × h pixels, every pixel `fill`.
struct Canvas32 {
  std::uint32_t width, height;
  std::vector<std::uint32_t> pixels;

  Canvas32(std::uint32_t w, std::uint32_t h, std::uint32_t fill = 0xFF000000u)
      : width(w), height(h), pixels(std::size_t{w} * h, fill) {}
  RenderTarget Target() { return {pixels.data(), width, height, width * 4, D3DFMT_X8R8G8B8}; }
  std::uint32_t At(std::uint32_t x, std::uint32_t y) const {
    return pixels[std::size_t{y} * width + x];
  }
  // One text row per pixel row: '.' for a pixel still `background`, else the digit of its
  // blue channel (the coverage count when drawing with additive blending of blue 1).
  std::vector<std::string> Picture(std::uint32_t background = 0xFF000000u) const {
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::string row;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t p = At(x, y);
        row +=
            p == background ? '.' : static_cast<char>('0' + std::min<std::uint32_t>(p & 0xFF, 9));
      }
      rows.push_back(row);
    }
    return rows;
  }
};

struct Canvas16 {
  std::uint32_t width, height;
  std::vector<std::uint16_t> pixels;

  Canvas16(std::uint32_t w, std::uint32_t h, std::uint16_t fill = 0)
      : width(w), height(h), pixels(std::size_t{w} * h, fill) {}
  RenderTarget Target() { return {pixels.data(), width, height, width * 2, D3DFMT_R5G6B5}; }
  std::uint16_t At(std::uint32_t x, std::uint32_t y) const {
    return pixels[std::size_t{y} * width + x];
  }
};

// The ARGB colour as four channels 0 … 1.
inline Color4 UnpackColor(D3DCOLOR color) {
  constexpr float k = 1.0f / 255.0f;
  return {static_cast<float>((color >> 16) & 0xFF) * k, static_cast<float>((color >> 8) & 0xFF) * k,
          static_cast<float>(color & 0xFF) * k, static_cast<float>(color >> 24) * k};
}

// A pre-transformed vertex at screen (x, y) with rhw 1.
inline ShadedVertex Screen(float x, float y, D3DCOLOR color = 0xFFFFFFFF, float u = 0,
                           float v = 0) {
  const Color4 c = UnpackColor(color);
  return {x, y, 0.5f, 1.0f, c.r, c.g, c.b, c.a, u, v};
}

// A transformed vertex at clip position (x, y, z, w), white.
inline ShadedVertex Clip(float x, float y, float z = 0.5f, float w = 1.0f) {
  return {x, y, z, w, 1, 1, 1, 1, 0, 0};
}

// Pixel state that adds the vertex colour to the target: drawing with blue 1/255 counts in
// each pixel's blue channel how often it was written. No culling, no texture.
inline PixelState CountingState() {
  PixelState state;
  state.cullMode = D3DCULL_NONE;
  state.alphaBlendEnable = true;
  state.srcBlend = D3DBLEND_ONE;
  state.destBlend = D3DBLEND_ONE;
  state.stage0.colorOp = D3DTOP_SELECTARG1;
  state.stage0.colorArg1 = D3DTA_DIFFUSE;
  state.stage0.alphaOp = D3DTOP_SELECTARG1;
  state.stage0.alphaArg1 = D3DTA_DIFFUSE;
  return state;
}
inline constexpr D3DCOLOR kCountColor = 0xFF000001u;

}  // namespace ardentis::d3d8::software::testing
