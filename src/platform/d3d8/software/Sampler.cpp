/*
 * Turns texture coordinates into a filtered colour for one texture and one set of states at a
 * time. Prepare comes first: it checks the texture, copies the view and states, and picks the
 * format's row in the function table. A level selection per triangle then sets the mip level or
 * pair, the blend weight and point or linear filtering. Sampling only reads that state, through a
 * function compiled for the format and filter that reduces the coordinates, maps them to texel
 * indices, fetches and blends.
 */
#include "platform/d3d8/software/Sampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ardentis::d3d8::software {

namespace {

// Zero marks a format that cannot be sampled, and IsUsableTexture rejects the texture on it. A
// format added here also needs a branch in Fetch, a row in kSampleFunctions and an index in
// Prepare.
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

using Vec4i = std::int32_t __attribute__((vector_size(16)));

template <D3DFORMAT kFormat>
inline Vec4 Fetch(const TextureLevelView& level, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* row = level.data + static_cast<std::size_t>(y) * level.pitch;
  if constexpr (kFormat == D3DFMT_A4R4G4B4) {
    std::uint16_t t;
    std::memcpy(&t, row + x * 2u, sizeof t);
    constexpr float k = 1.0f / 15.0f;
    // The lanes run r, g, b, a although alpha is the texel's top nibble: 0xF840 gives 8, 4, 0 and
    // 15, scaled to about 0.53, 0.27, 0 and 1.
    const Vec4i i = {(t >> 8) & 0xF, (t >> 4) & 0xF, t & 0xF, t >> 12};
    return __builtin_convertvector(i, Vec4) * Vec4{k, k, k, k};
  } else if constexpr (kFormat == D3DFMT_R5G6B5) {
    std::uint16_t t;
    std::memcpy(&t, row + x * 2u, sizeof t);
    // The constant 1 in the last lane, scaled by 1, makes a format without alpha read as opaque.
    const Vec4i i = {t >> 11, (t >> 5) & 0x3F, t & 0x1F, 1};
    return __builtin_convertvector(i, Vec4) * Vec4{1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 1};
  } else {
    std::uint32_t t;
    std::memcpy(&t, row + x * 4u, sizeof t);
    constexpr float k = 1.0f / 255.0f;
    const Vec4i i = {static_cast<std::int32_t>((t >> 16) & 0xFF),
                     static_cast<std::int32_t>((t >> 8) & 0xFF),
                     static_cast<std::int32_t>(t & 0xFF), 1};
    return __builtin_convertvector(i, Vec4) * Vec4{k, k, k, 1};
  }
}

// floor for values well inside the 32-bit range, without a library call.
std::int32_t FloorToInt(float v) {
  // The cast truncates toward zero, so a negative fraction lands one too high: −0.25 becomes 0,
  // which is above it, and is corrected to −1.
  const auto i = static_cast<std::int32_t>(v);
  return i - (static_cast<float>(i) > v ? 1 : 0);
}

// A coordinate brought into a small range that the addressing mode maps the same way, so
// that scaling it to texels stays small: [0, 1] for wrap, [0, 2] for mirror, [−1, 2] for
// clamp. Beyond 2^22 a float has no fraction left, so wrap and mirror read 0 there, as they
// do for NaN and infinities.
float Reduce(float u, D3DTEXTUREADDRESS mode) {
  if (mode == D3DTADDRESS_CLAMP) {
    return u > -1.0f ? (u < 2.0f ? u : 2.0f) : -1.0f;  // NaN reads −1
  }
  if (!(std::fabs(u) < 4194304.0f)) {
    return 0.0f;
  }
  if (mode == D3DTADDRESS_MIRROR) {
    // The mirrored pattern repeats every 2 units: u = −0.25 becomes 1.75, which on 4 texels is x =
    // 7, and Address folds that to texel 0.
    return u - 2.0f * static_cast<float>(FloorToInt(u * 0.5f));
  }
  return u - static_cast<float>(FloorToInt(u));
}

// A texel index of a reduced coordinate (from −size − 1 to 2 × size) mapped into the level.
std::uint32_t Address(std::int32_t i, std::uint32_t size, D3DTEXTUREADDRESS mode) {
  const auto n = static_cast<std::int32_t>(size);
  switch (mode) {
    case D3DTADDRESS_CLAMP:
      return static_cast<std::uint32_t>(i < 0 ? 0 : (i >= n ? n - 1 : i));
    case D3DTADDRESS_MIRROR: {
      // Linear filtering's half-texel shift can give −1, and its right-hand neighbour can pass the
      // end. With n = 4, −1 becomes 7 and folds to 0, while 5 folds to 2.
      std::int32_t m = i < 0 ? i + 2 * n : (i >= 2 * n ? i - 2 * n : i);
      return static_cast<std::uint32_t>(m < n ? m : 2 * n - 1 - m);
    }
    default:
      // A tiny negative u such as −1e−9 reduces to exactly 1.0 in float, so i can equal n even
      // with point sampling; the subtraction brings it back to 0.
      return static_cast<std::uint32_t>(i < 0 ? i + n : (i >= n ? i - n : i));
  }
}

Vec4 Lerp(Vec4 a, Vec4 b, float t) {
  return a + (b - a) * t;
}

template <D3DFORMAT kFormat, bool kLinear>
Vec4 SampleAt(const TextureLevelView& level, const SamplerState& state, float u, float v) {
  const float x = Reduce(u, state.addressU) * static_cast<float>(level.width);
  const float y = Reduce(v, state.addressV) * static_cast<float>(level.height);
  if constexpr (!kLinear) {
    return Fetch<kFormat>(level, Address(FloorToInt(x), level.width, state.addressU),
                          Address(FloorToInt(y), level.height, state.addressV));
  } else {
    // Shifting by half a texel puts texel centres on whole numbers: x = 0 gives ix = −1 and tx =
    // 0.5, under wrap an even blend of the last and first texels.
    const std::int32_t ix = FloorToInt(x - 0.5f);
    const std::int32_t iy = FloorToInt(y - 0.5f);
    const float tx = x - 0.5f - static_cast<float>(ix);
    const float ty = y - 0.5f - static_cast<float>(iy);
    const std::uint32_t x0 = Address(ix, level.width, state.addressU);
    const std::uint32_t x1 = Address(ix + 1, level.width, state.addressU);
    const std::uint32_t y0 = Address(iy, level.height, state.addressV);
    const std::uint32_t y1 = Address(iy + 1, level.height, state.addressV);
    const Vec4 top = Lerp(Fetch<kFormat>(level, x0, y0), Fetch<kFormat>(level, x1, y0), tx);
    const Vec4 bottom = Lerp(Fetch<kFormat>(level, x0, y1), Fetch<kFormat>(level, x1, y1), tx);
    return Lerp(top, bottom, ty);
  }
}

// By format (A4R4G4B4, R5G6B5, X8R8G8B8) and filter (point, linear).
constexpr Sampler::SampleFunction kSampleFunctions[3][2] = {
    {&SampleAt<D3DFMT_A4R4G4B4, false>, &SampleAt<D3DFMT_A4R4G4B4, true>},
    {&SampleAt<D3DFMT_R5G6B5, false>, &SampleAt<D3DFMT_R5G6B5, true>},
    {&SampleAt<D3DFMT_X8R8G8B8, false>, &SampleAt<D3DFMT_X8R8G8B8, true>},
};

}  // namespace

bool IsUsableTexture(const TextureView& texture) {
  const unsigned bytes = BytesPerTexel(texture.format);
  if (bytes == 0 || texture.levelCount == 0 || texture.levelCount > kMaxTextureLevels) {
    return false;
  }
  for (unsigned i = 0; i < texture.levelCount; ++i) {
    const TextureLevelView& level = texture.levels[i];
    // The size limit keeps scaled coordinates within ±131072, where the integer cast is in range
    // and a float still has fraction bits for the blend weights.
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
  wrapLinear32_ = false;
  if (texture == nullptr || !IsUsableTexture(*texture)) {
    // A level count of zero makes SampleVector return white before it reads texture_, which still
    // holds the previous view.
    levelCount_ = 0;
    width0_ = height0_ = 0;
    return false;
  }
  texture_ = *texture;
  // Index 2 can stand for X8R8G8B8 because IsUsableTexture has ruled out other formats; the order
  // must match the rows of kSampleFunctions.
  formatIndex_ = texture->format == D3DFMT_A4R4G4B4 ? 0 : texture->format == D3DFMT_R5G6B5 ? 1 : 2;
  levelCount_ = texture->levelCount;
  width0_ = texture->levels[0].width;
  height0_ = texture->levels[0].height;
  wrapLinear32_ = texture->format == D3DFMT_X8R8G8B8 && state.addressU == D3DTADDRESS_WRAP &&
                  state.addressV == D3DTADDRESS_WRAP;
  for (unsigned i = 0; i < levelCount_; ++i) {
    // SampleWrapLinear32 wraps with a mask of size − 1, so one level of another size rules it out
    // for the whole texture.
    wrapLinear32_ = wrapLinear32_ && std::has_single_bit(texture->levels[i].width) &&
                    std::has_single_bit(texture->levels[i].height);
  }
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
  // Returning here keeps nextLevel_ within the texture. Below the last level, lod 1.25 picks
  // levels 1 and 2 and gives level 2 a weight of 0.25.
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
  const float ratio = texels / pixels;  // level-0 texels per pixel
  // The negated comparisons also catch NaN, so an empty triangle or bad coordinates count as
  // magnified.
  if (!(texels > 0.0f) || !(pixels > 0.0f) || !(ratio > 1.0f)) {
    SelectLevel(0.0f);
    return;
  }
  if (state_.mipFilter != D3DTEXF_POINT || levelCount_ <= 1) {
    SelectLevel(0.5f * std::log2(ratio));
    return;
  }
  // The nearest level, floor(0.5 × log2(ratio) + 0.5) = floor(log2(2 × ratio)) / 2, straight
  // from the exponent: this runs for every textured triangle that covers a pixel.
  level_ = nextLevel_ = 0;
  levelBlend_ = 0.0f;
  linear_ = state_.minFilter >= D3DTEXF_LINEAR;
  // A ratio of 5 doubles to 10, exponent 3, level 1; a ratio of 8 doubles to 16, exponent 4, level
  // 2. The ratio is above 1 here, so the exponent is at least 1 and the unsigned cast never sees a
  // negative; an infinite ratio is clamped to the last level.
  const auto exponent =
      static_cast<std::int32_t>((std::bit_cast<std::uint32_t>(2.0f * ratio) >> 23) & 0xFF) - 127;
  level_ = nextLevel_ = std::min(static_cast<unsigned>(exponent >> 1), levelCount_ - 1);
}

Vec4 Sampler::SampleVector(float u, float v) const {
  if (levelCount_ == 0) {
    return Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  }
  const SampleFunction sample = kSampleFunctions[formatIndex_][linear_];
  const Vec4 first = sample(texture_.levels[level_], state_, u, v);
  if (nextLevel_ == level_) {
    return first;
  }
  return Lerp(first, sample(texture_.levels[nextLevel_], state_, u, v), levelBlend_);
}

Color4 Sampler::Sample(float u, float v) const {
  const Vec4 c = SampleVector(u, v);
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace ardentis::d3d8::software
