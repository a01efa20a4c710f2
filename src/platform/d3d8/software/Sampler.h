#pragma once

// Texture sampling for the software device's texture stage 0: A4R4G4B4, X8R8G8B8 and R5G6B5
// textures with mip levels; point or linear minification and magnification, no, point or
// linear mip filtering; wrap, mirror and clamp addressing. The level of detail is chosen once
// per triangle from how many level-0 texels the triangle maps onto each pixel, which is exact
// for the flat, small triangles the program draws and keeps the per-pixel work to the
// filter alone.
//
// Texel centres lie at (i + 0.5) / width: point sampling takes texel floor(u × width), linear
// sampling blends the four texels around u × width − 0.5.

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/RasterTypes.h"

namespace ardentis::d3d8::software {

inline constexpr unsigned kMaxTextureLevels = 16;

// One mip level as it lies in memory: rows top first, pitch bytes apart.
struct TextureLevelView {
  const std::uint8_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pitch = 0;
};

// A texture as the sampler reads it; level 0 is the largest. The views must stay valid
// while the draw call that uses them lasts.
struct TextureView {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  unsigned levelCount = 0;
  TextureLevelView levels[kMaxTextureLevels];
};

struct SamplerState {
  D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_POINT;  // NONE reads as POINT
  D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_POINT;
  D3DTEXTUREFILTERTYPE mipFilter = D3DTEXF_NONE;
  D3DTEXTUREADDRESS addressU = D3DTADDRESS_WRAP;
  D3DTEXTUREADDRESS addressV = D3DTADDRESS_WRAP;
};

// True when the view describes a texture the sampler can read: a known format, 1 to
// kMaxTextureLevels levels, each with data, a size of at least 1 × 1 and a pitch that holds
// a row.
bool IsUsableTexture(const TextureView& texture);

class Sampler {
 public:
  // Once per draw call. Without a usable texture every sample is opaque white, and Prepare
  // answers false.
  bool Prepare(const TextureView* texture, const SamplerState& state);

  bool HasTexture() const { return levelCount_ != 0; }
  // Level 0's size, for working out the level of detail.
  std::uint32_t Width() const { return width0_; }
  std::uint32_t Height() const { return height0_; }

  // Once per triangle. lod is log2 of the texel-per-pixel scale at level 0 (0.5 × log2 of
  // level-0 texels per pixel by area): 0 or less magnifies, more minifies.
  void SelectLevel(float lod);
  // The same from the areas: texture-coordinate area (in 0 … 1 units) and screen area in
  // pixels, both of the same triangle.
  void SelectLevelFromAreas(float texCoordArea, float screenArea);

  Color4 Sample(float u, float v) const;
  // The same in one vector register (r, g, b, a), for the pixel loop.
  Vec4 SampleVector(float u, float v) const;

  using SampleFunction = Vec4 (*)(const TextureLevelView& level, const SamplerState& state, float u,
                                  float v);

  // True when the triangle's samples take the common path of the program's scene: one
  // X8R8G8B8 level of power-of-two size, linear filtering, wrapped in both directions.
  // SampleWrapLinear32 then gives exactly what SampleVector gives, inline.
  bool WrapLinear32Capable() const { return wrapLinear32_; }
  bool WrapLinear32() const { return wrapLinear32_ && linear_ && level_ == nextLevel_; }
  Vec4 SampleWrapLinear32(float u, float v) const {
    const TextureLevelView& level = texture_.levels[level_];
    const float x = ReduceWrap(u) * static_cast<float>(level.width);
    const float y = ReduceWrap(v) * static_cast<float>(level.height);
    const std::int32_t ix = Floor(x - 0.5f);
    const std::int32_t iy = Floor(y - 0.5f);
    const float tx = x - 0.5f - static_cast<float>(ix);
    const float ty = y - 0.5f - static_cast<float>(iy);
    // ix and iy lie in −1 … size, where the mask is the wrap.
    const std::uint32_t maskX = level.width - 1, maskY = level.height - 1;
    const std::uint32_t x0 = static_cast<std::uint32_t>(ix) & maskX;
    const std::uint32_t x1 = static_cast<std::uint32_t>(ix + 1) & maskX;
    const std::uint8_t* row0 =
        level.data + static_cast<std::size_t>(static_cast<std::uint32_t>(iy) & maskY) * level.pitch;
    const std::uint8_t* row1 =
        level.data +
        static_cast<std::size_t>(static_cast<std::uint32_t>(iy + 1) & maskY) * level.pitch;
    const Vec4 c00 = Texel32(row0, x0), c10 = Texel32(row0, x1);
    const Vec4 c01 = Texel32(row1, x0), c11 = Texel32(row1, x1);
    const Vec4 top = c00 + (c10 - c00) * tx;
    const Vec4 bottom = c01 + (c11 - c01) * tx;
    return top + (bottom - top) * ty;
  }

 private:
  static std::int32_t Floor(float v) {
    const auto i = static_cast<std::int32_t>(v);
    return i - (static_cast<float>(i) > v ? 1 : 0);
  }
  // Wrap addressing's reduction to 0 … 1; beyond 2^22 (and for NaN) the coordinate reads 0.
  static float ReduceWrap(float u) {
    if (!(__builtin_fabsf(u) < 4194304.0f)) {
      return 0.0f;
    }
    return u - static_cast<float>(Floor(u));
  }
  static Vec4 Texel32(const std::uint8_t* row, std::uint32_t x) {
    std::uint32_t t;
    __builtin_memcpy(&t, row + x * 4u, sizeof t);
    using Vec4i = std::int32_t __attribute__((vector_size(16)));
    const Vec4i i = {static_cast<std::int32_t>((t >> 16) & 0xFF),
                     static_cast<std::int32_t>((t >> 8) & 0xFF),
                     static_cast<std::int32_t>(t & 0xFF), 1};
    constexpr float k = 1.0f / 255.0f;
    return __builtin_convertvector(i, Vec4) * Vec4{k, k, k, 1};
  }

  TextureView texture_{};
  SamplerState state_{};
  unsigned levelCount_ = 0;
  unsigned formatIndex_ = 0;
  std::uint32_t width0_ = 0;
  std::uint32_t height0_ = 0;
  // Chosen per triangle.
  unsigned level_ = 0;
  unsigned nextLevel_ = 0;
  float levelBlend_ = 0;  // weight of nextLevel_
  bool linear_ = false;
  bool wrapLinear32_ = false;  // format, sizes and addressing allow SampleWrapLinear32
};

}  // namespace ardentis::d3d8::software
