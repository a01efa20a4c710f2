#include "platform/d3d8/software/Sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ardentis::d3d8::software {

namespace {

unsigned BytesPerTexel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R5G6B5:
      return 2;
    default:
      return 0;
  }
}

Color4 ReadTexel(D3DFORMAT format, const TextureLevelView& level, std::uint32_t x,
                 std::uint32_t y) {
  const std::uint8_t* row = level.data + static_cast<std::size_t>(y) * level.pitch;
  switch (format) {
    case D3DFMT_A4R4G4B4: {
      std::uint16_t t;
      std::memcpy(&t, row + x * 2u, sizeof t);
      constexpr float k = 1.0f / 15.0f;
      return {static_cast<float>((t >> 8) & 0xF) * k, static_cast<float>((t >> 4) & 0xF) * k,
              static_cast<float>(t & 0xF) * k, static_cast<float>(t >> 12) * k};
    }
    case D3DFMT_R5G6B5: {
      std::uint16_t t;
      std::memcpy(&t, row + x * 2u, sizeof t);
      return {static_cast<float>(t >> 11) * (1.0f / 31.0f),
              static_cast<float>((t >> 5) & 0x3F) * (1.0f / 63.0f),
              static_cast<float>(t & 0x1F) * (1.0f / 31.0f), 1.0f};
    }
    default: {  // X8R8G8B8
      std::uint32_t t;
      std::memcpy(&t, row + x * 4u, sizeof t);
      constexpr float k = 1.0f / 255.0f;
      return {static_cast<float>((t >> 16) & 0xFF) * k, static_cast<float>((t >> 8) & 0xFF) * k,
              static_cast<float>(t & 0xFF) * k, 1.0f};
    }
  }
}

// A coordinate brought into a small range that the addressing mode maps the same way, so
// that scaling it to texels cannot overflow. NaN and infinities read as 0.
float Reduce(float u, D3DTEXTUREADDRESS mode) {
  if (!std::isfinite(u)) {
    return 0.0f;
  }
  switch (mode) {
    case D3DTADDRESS_CLAMP:
      return std::clamp(u, -1.0f, 2.0f);
    case D3DTADDRESS_MIRROR:
      return u - 2.0f * std::floor(u * 0.5f);
    default:  // WRAP
      return u - std::floor(u);
  }
}

// A texel index (a little outside 0 … size − 1 at most) mapped into the level.
std::uint32_t Address(std::int32_t i, std::uint32_t size, D3DTEXTUREADDRESS mode) {
  const auto n = static_cast<std::int32_t>(size);
  switch (mode) {
    case D3DTADDRESS_CLAMP:
      return static_cast<std::uint32_t>(std::clamp(i, 0, n - 1));
    case D3DTADDRESS_MIRROR: {
      std::int32_t m = i % (2 * n);
      if (m < 0) {
        m += 2 * n;
      }
      return static_cast<std::uint32_t>(m < n ? m : 2 * n - 1 - m);
    }
    default: {
      std::int32_t m = i % n;
      if (m < 0) {
        m += n;
      }
      return static_cast<std::uint32_t>(m);
    }
  }
}

Color4 Lerp(const Color4& a, const Color4& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace

bool IsUsableTexture(const TextureView& texture) {
  const unsigned bytes = BytesPerTexel(texture.format);
  if (bytes == 0 || texture.levelCount == 0 || texture.levelCount > kMaxTextureLevels) {
    return false;
  }
  for (unsigned i = 0; i < texture.levelCount; ++i) {
    const TextureLevelView& level = texture.levels[i];
    if (level.data == nullptr || level.width == 0 || level.height == 0 ||
        level.width > (1u << 16) || level.height > (1u << 16) ||
        level.pitch < static_cast<std::uint64_t>(level.width) * bytes) {
      return false;
    }
  }
  return true;
}

bool Sampler::Prepare(const TextureView* texture, const SamplerState& state) {
  state_ = state;
  level_ = nextLevel_ = 0;
  levelBlend_ = 0.0f;
  linear_ = state.magFilter >= D3DTEXF_LINEAR;
  if (texture == nullptr || !IsUsableTexture(*texture)) {
    levelCount_ = 0;
    width0_ = height0_ = 0;
    return false;
  }
  texture_ = *texture;
  levelCount_ = texture->levelCount;
  width0_ = texture->levels[0].width;
  height0_ = texture->levels[0].height;
  return true;
}

void Sampler::SelectLevel(float lod) {
  level_ = nextLevel_ = 0;
  levelBlend_ = 0.0f;
  if (!(lod > 0.0f)) {  // magnified, or no measure (NaN)
    linear_ = state_.magFilter >= D3DTEXF_LINEAR;
    return;
  }
  linear_ = state_.minFilter >= D3DTEXF_LINEAR;
  if (state_.mipFilter == D3DTEXF_NONE || levelCount_ <= 1) {
    return;
  }
  const unsigned last = levelCount_ - 1;
  const float top = static_cast<float>(last);
  if (state_.mipFilter == D3DTEXF_POINT) {
    const float nearest = std::floor(lod + 0.5f);
    level_ = nextLevel_ = nearest >= top ? last : static_cast<unsigned>(nearest);
    return;
  }
  if (lod >= top) {
    level_ = nextLevel_ = last;
    return;
  }
  const float lower = std::floor(lod);
  level_ = static_cast<unsigned>(lower);
  nextLevel_ = level_ + 1;
  levelBlend_ = lod - lower;
}

void Sampler::SelectLevelFromAreas(float texCoordArea, float screenArea) {
  const float texels =
      std::fabs(texCoordArea) * static_cast<float>(width0_) * static_cast<float>(height0_);
  const float pixels = std::fabs(screenArea);
  if (!(texels > 0.0f) || !(pixels > 0.0f)) {
    SelectLevel(0.0f);
    return;
  }
  SelectLevel(0.5f * std::log2(texels / pixels));
}

Color4 Sampler::SampleLevel(unsigned index, bool linear, float u, float v) const {
  const TextureLevelView& level = texture_.levels[index];
  const float x = Reduce(u, state_.addressU) * static_cast<float>(level.width);
  const float y = Reduce(v, state_.addressV) * static_cast<float>(level.height);
  if (!linear) {
    const auto ix = static_cast<std::int32_t>(std::floor(x));
    const auto iy = static_cast<std::int32_t>(std::floor(y));
    return ReadTexel(texture_.format, level, Address(ix, level.width, state_.addressU),
                     Address(iy, level.height, state_.addressV));
  }
  const float fx = std::floor(x - 0.5f);
  const float fy = std::floor(y - 0.5f);
  const float tx = x - 0.5f - fx;
  const float ty = y - 0.5f - fy;
  const auto ix = static_cast<std::int32_t>(fx);
  const auto iy = static_cast<std::int32_t>(fy);
  const std::uint32_t x0 = Address(ix, level.width, state_.addressU);
  const std::uint32_t x1 = Address(ix + 1, level.width, state_.addressU);
  const std::uint32_t y0 = Address(iy, level.height, state_.addressV);
  const std::uint32_t y1 = Address(iy + 1, level.height, state_.addressV);
  const D3DFORMAT f = texture_.format;
  const Color4 top = Lerp(ReadTexel(f, level, x0, y0), ReadTexel(f, level, x1, y0), tx);
  const Color4 bottom = Lerp(ReadTexel(f, level, x0, y1), ReadTexel(f, level, x1, y1), tx);
  return Lerp(top, bottom, ty);
}

Color4 Sampler::Sample(float u, float v) const {
  if (levelCount_ == 0) {
    return {1.0f, 1.0f, 1.0f, 1.0f};
  }
  const Color4 first = SampleLevel(level_, linear_, u, v);
  if (nextLevel_ == level_) {
    return first;
  }
  return Lerp(first, SampleLevel(nextLevel_, linear_, u, v), levelBlend_);
}

}  // namespace ardentis::d3d8::software
