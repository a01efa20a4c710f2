#include "platform/d3d8/software/Rasterizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace ardentis::d3d8::software {

namespace {

constexpr int kSubpixelBits = 8;
constexpr float kSubpixels = 1 << kSubpixelBits;
// Screen positions are kept within ±kGuard pixels (the guard band) so that edge functions of
// snapped positions fit 64-bit integers with room to spare.
constexpr float kGuard = 16384.0f;
constexpr float kProjectedLimit = 2.0f * kGuard;
// Triangles narrower and lower than this (in 1/256 pixel) keep their edge values within
// 32 bits over a box of 4 × 4 pixels: |value| < 2 × extent × (extent + 4 × 256).
constexpr std::int32_t kTinyExtent = 8 << kSubpixelBits;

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
constexpr unsigned kPlaneCount = 6;
constexpr unsigned kMaxPolygon = 3 + kPlaneCount;

bool AllFinite(float a, float b, float c, float d) {
  // Any infinity or NaN makes the sum's difference with itself NaN.
  const float s = a + b + c + d;
  return s - s == 0.0f;
}

float Clamp01(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Rounding to the nearest 1/256 pixel, for positions within the guard band.
std::int32_t ToSubpixels(float v) {
  return static_cast<std::int32_t>(std::lrint(v * kSubpixels));
}

std::uint32_t ToByte(float v) {
  return static_cast<std::uint32_t>(Clamp01(v) * 255.0f + 0.5f);
}

std::uint32_t Pack32(Vec4 c) {
  return 0xFF000000u | (ToByte(c[0]) << 16) | (ToByte(c[1]) << 8) | ToByte(c[2]);
}

std::uint16_t Pack16(Vec4 c) {
  const auto r = static_cast<std::uint32_t>(Clamp01(c[0]) * 31.0f + 0.5f);
  const auto g = static_cast<std::uint32_t>(Clamp01(c[1]) * 63.0f + 0.5f);
  const auto b = static_cast<std::uint32_t>(Clamp01(c[2]) * 31.0f + 0.5f);
  return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
}

Color4 Unpack32(std::uint32_t p) {
  constexpr float k = 1.0f / 255.0f;
  return {static_cast<float>((p >> 16) & 0xFF) * k, static_cast<float>((p >> 8) & 0xFF) * k,
          static_cast<float>(p & 0xFF) * k, 1.0f};
}

Color4 Unpack16(std::uint16_t p) {
  return {static_cast<float>(p >> 11) * (1.0f / 31.0f),
          static_cast<float>((p >> 5) & 0x3F) * (1.0f / 63.0f),
          static_cast<float>(p & 0x1F) * (1.0f / 31.0f), 1.0f};
}

// How stage 0 combines, sorted once per draw so that the common cases skip the general
// argument selection.
constexpr int kCombineDiffuse = 0;   // the output is the interpolated colour
constexpr int kCombineModulate = 1;  // texture × diffuse, colour and alpha
constexpr int kCombineGeneral = 2;

bool IsDiffuseArgument(DWORD arg) {
  return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT;
}

bool IsModulateTextureDiffuse(D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  return op == D3DTOP_MODULATE && ((arg1 == D3DTA_TEXTURE && IsDiffuseArgument(arg2)) ||
                                   (arg2 == D3DTA_TEXTURE && IsDiffuseArgument(arg1)));
}

bool IsKnownOp(D3DTEXTUREOP op) {
  return op >= D3DTOP_SELECTARG1 && op <= D3DTOP_ADD;
}

bool ReadsTexture(D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  if (!IsKnownOp(op)) {
    return false;
  }
  const bool first = op != D3DTOP_SELECTARG2 && arg1 == D3DTA_TEXTURE;
  const bool second = op != D3DTOP_SELECTARG1 && arg2 == D3DTA_TEXTURE;
  return first || second;
}

struct StageInputs {
  Color4 diffuse;
  Color4 texture;
  Color4 factor;
};

const Color4& Argument(DWORD arg, const StageInputs& in) {
  static constexpr Color4 kBlack{0.0f, 0.0f, 0.0f, 0.0f};
  switch (arg) {
    case D3DTA_TEXTURE:
      return in.texture;
    case D3DTA_TFACTOR:
      return in.factor;
    case D3DTA_SPECULAR:
      return kBlack;  // no specular colour is produced
    default:          // DIFFUSE, and CURRENT, which at stage 0 is the diffuse colour
      return in.diffuse;
  }
}

float Operate(D3DTEXTUREOP op, float a, float b) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a;
    case D3DTOP_SELECTARG2:
      return b;
    case D3DTOP_MODULATE:
      return a * b;
    case D3DTOP_MODULATE2X:
      return std::min(1.0f, 2.0f * a * b);
    case D3DTOP_MODULATE4X:
      return std::min(1.0f, 4.0f * a * b);
    case D3DTOP_ADD:
      return std::min(1.0f, a + b);
    default:
      return a;
  }
}

Color4 CombineGeneral(const TextureStageState& s, const StageInputs& in) {
  if (!IsKnownOp(s.colorOp)) {  // a disabled stage 0 turns texturing off altogether
    return in.diffuse;
  }
  const Color4& c1 = Argument(s.colorArg1, in);
  const Color4& c2 = Argument(s.colorArg2, in);
  Color4 out{Operate(s.colorOp, c1.r, c2.r), Operate(s.colorOp, c1.g, c2.g),
             Operate(s.colorOp, c1.b, c2.b), in.diffuse.a};
  if (IsKnownOp(s.alphaOp)) {
    out.a = Operate(s.alphaOp, Argument(s.alphaArg1, in).a, Argument(s.alphaArg2, in).a);
  }
  return out;
}

bool AlphaPasses(D3DCMPFUNC func, std::uint32_t alpha, std::uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return alpha < ref;
    case D3DCMP_EQUAL:
      return alpha == ref;
    case D3DCMP_LESSEQUAL:
      return alpha <= ref;
    case D3DCMP_GREATER:
      return alpha > ref;
    case D3DCMP_NOTEQUAL:
      return alpha != ref;
    case D3DCMP_GREATEREQUAL:
      return alpha >= ref;
    default:
      return true;
  }
}

// The blend factor for one side. The target keeps no alpha, so its alpha reads as 1.
Color4 BlendFactor(D3DBLEND blend, const Color4& src, const Color4& dst, bool source) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return {0, 0, 0, 0};
    case D3DBLEND_ONE:
      return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR:
      return src;
    case D3DBLEND_INVSRCCOLOR:
      return {1 - src.r, 1 - src.g, 1 - src.b, 1 - src.a};
    case D3DBLEND_SRCALPHA:
      return {src.a, src.a, src.a, src.a};
    case D3DBLEND_INVSRCALPHA:
      return {1 - src.a, 1 - src.a, 1 - src.a, 1 - src.a};
    case D3DBLEND_DESTALPHA:
      return {1, 1, 1, 1};
    case D3DBLEND_INVDESTALPHA:
      return {0, 0, 0, 0};
    case D3DBLEND_DESTCOLOR:
      return dst;
    case D3DBLEND_INVDESTCOLOR:
      return {1 - dst.r, 1 - dst.g, 1 - dst.b, 1 - dst.a};
    default:  // unknown: the state's default
      return source ? Color4{1, 1, 1, 1} : Color4{0, 0, 0, 0};
  }
}

// The planes of the clip volume a vertex lies outside of.
inline unsigned ClipOutcode(const ShadedVertex& v, float xMin, float xMax, float yMin, float yMax) {
  return (v.z < 0.0f ? kNear : 0u) | (v.z > v.w ? kFar : 0u) | (v.x < xMin * v.w ? kLeft : 0u) |
         (v.x > xMax * v.w ? kRight : 0u) | (v.y < yMin * v.w ? kTop : 0u) |
         (v.y > yMax * v.w ? kBottom : 0u);
}

ShadedVertex Lerp(const ShadedVertex& a, const ShadedVertex& b, float t) {
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w), mix(a.r, b.r),
          mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a), mix(a.u, b.u), mix(a.v, b.v)};
}

}  // namespace

PixelState PixelStateFromDeviceStates(const DWORD renderStates[D3DRS_STATECOUNT],
                                      const DWORD stage0States[D3DTSS_STATECOUNT]) {
  PixelState s;
  s.cullMode = static_cast<D3DCULL>(renderStates[D3DRS_CULLMODE]);
  s.alphaTestEnable = renderStates[D3DRS_ALPHATESTENABLE] != 0;
  s.alphaFunc = static_cast<D3DCMPFUNC>(renderStates[D3DRS_ALPHAFUNC]);
  s.alphaRef = renderStates[D3DRS_ALPHAREF];
  s.alphaBlendEnable = renderStates[D3DRS_ALPHABLENDENABLE] != 0;
  s.srcBlend = static_cast<D3DBLEND>(renderStates[D3DRS_SRCBLEND]);
  s.destBlend = static_cast<D3DBLEND>(renderStates[D3DRS_DESTBLEND]);
  s.textureFactor = renderStates[D3DRS_TEXTUREFACTOR];
  s.stage0.colorOp = static_cast<D3DTEXTUREOP>(stage0States[D3DTSS_COLOROP]);
  s.stage0.colorArg1 = stage0States[D3DTSS_COLORARG1];
  s.stage0.colorArg2 = stage0States[D3DTSS_COLORARG2];
  s.stage0.alphaOp = static_cast<D3DTEXTUREOP>(stage0States[D3DTSS_ALPHAOP]);
  s.stage0.alphaArg1 = stage0States[D3DTSS_ALPHAARG1];
  s.stage0.alphaArg2 = stage0States[D3DTSS_ALPHAARG2];
  s.sampler.minFilter = static_cast<D3DTEXTUREFILTERTYPE>(stage0States[D3DTSS_MINFILTER]);
  s.sampler.magFilter = static_cast<D3DTEXTUREFILTERTYPE>(stage0States[D3DTSS_MAGFILTER]);
  s.sampler.mipFilter = static_cast<D3DTEXTUREFILTERTYPE>(stage0States[D3DTSS_MIPFILTER]);
  s.sampler.addressU = static_cast<D3DTEXTUREADDRESS>(stage0States[D3DTSS_ADDRESSU]);
  s.sampler.addressV = static_cast<D3DTEXTUREADDRESS>(stage0States[D3DTSS_ADDRESSV]);
  return s;
}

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

template <int kCombine, bool kBlend, bool kWide>
std::uint32_t Rasterizer::DrawSpan(Rasterizer& self, const Span& span) {
  const PixelState& state = self.state_;
  const float* step = self.stepX_;
  Vec4 diffuse = {span.attributes[0], span.attributes[1], span.attributes[2], span.attributes[3]};
  const Vec4 diffuseStep = {step[0], step[1], step[2], step[3]};
  float s = span.attributes[4], t = span.attributes[5], q = span.attributes[6];
  auto* row = static_cast<std::uint8_t*>(self.target_.pixels) +
              static_cast<std::size_t>(span.y) * self.target_.pitch;
  auto* pixel32 = reinterpret_cast<std::uint32_t*>(row) + span.x;
  auto* pixel16 = reinterpret_cast<std::uint16_t*>(row) + span.x;
  const bool alphaTest = state.alphaTestEnable;
  const std::uint32_t ref = state.alphaRef & 0xFF;
  std::uint32_t written = 0;
  if constexpr (kCombine == kCombineModulate && !kBlend && kWide) {
    // The program's scene: the logo modulated by the lit colour, written opaque.
    if (self.sampler_.WrapLinear32()) {
      for (std::int32_t k = 0; k < span.count; ++k) {
        const float w = 1.0f / q;
        const Vec4 color = self.sampler_.SampleWrapLinear32(s * w, t * w) * diffuse;
        diffuse += diffuseStep;
        s += step[4];
        t += step[5];
        q += step[6];
        if (alphaTest && !AlphaPasses(state.alphaFunc, ToByte(color[3]), ref)) {
          continue;
        }
        pixel32[k] = Pack32(color);
        ++written;
      }
      return written;
    }
  }
  for (std::int32_t k = 0; k < span.count; ++k) {
    Vec4 color = diffuse;
    if constexpr (kCombine == kCombineModulate) {
      const float w = 1.0f / q;
      color = self.sampler_.SampleVector(s * w, t * w) * diffuse;
    } else if constexpr (kCombine == kCombineGeneral) {
      StageInputs in{{diffuse[0], diffuse[1], diffuse[2], diffuse[3]},
                     {1.0f, 1.0f, 1.0f, 1.0f},
                     self.textureFactor_};
      if (self.textured_) {
        const float w = 1.0f / q;
        in.texture = self.sampler_.Sample(s * w, t * w);
      }
      const Color4 c = CombineGeneral(state.stage0, in);
      color = Vec4{c.r, c.g, c.b, c.a};
    }
    diffuse += diffuseStep;
    s += step[4];
    t += step[5];
    q += step[6];
    if (alphaTest && !AlphaPasses(state.alphaFunc, ToByte(color[3]), ref)) {
      continue;
    }
    if constexpr (kBlend) {
      const Color4 src{color[0], color[1], color[2], color[3]};
      const Color4 dst = kWide ? Unpack32(pixel32[k]) : Unpack16(pixel16[k]);
      const Color4 fs = BlendFactor(state.srcBlend, src, dst, true);
      const Color4 fd = BlendFactor(state.destBlend, src, dst, false);
      color = Vec4{src.r * fs.r + dst.r * fd.r, src.g * fs.g + dst.g * fd.g,
                   src.b * fs.b + dst.b * fd.b, src.a * fs.a + dst.a * fd.a};
    }
    if constexpr (kWide) {
      pixel32[k] = Pack32(color);
    } else {
      pixel16[k] = Pack16(color);
    }
    ++written;
  }
  return written;
}

bool Rasterizer::Begin(const RenderTarget& target, const PixelState& state) {
  ready_ = false;
  const unsigned bytes = target.format == D3DFMT_X8R8G8B8 ? 4
                         : target.format == D3DFMT_R5G6B5 ? 2
                                                          : 0;
  if (target.pixels == nullptr || bytes == 0 || target.width == 0 || target.height == 0 ||
      target.width > kMaxTargetSize || target.height > kMaxTargetSize ||
      target.pitch < target.width * bytes) {
    return false;
  }
  target_ = target;
  state_ = state;

  Viewport vp = state.viewport;
  if (vp.width == 0 || vp.height == 0) {
    vp = {0, 0, target.width, target.height};
  }
  vp.width = std::min(vp.width, kMaxTargetSize);
  vp.height = std::min(vp.height, kMaxTargetSize);
  vp.x = std::min(vp.x, target.width);
  vp.y = std::min(vp.y, target.height);
  x0_ = static_cast<std::int32_t>(vp.x);
  y0_ = static_cast<std::int32_t>(vp.y);
  x1_ = static_cast<std::int32_t>(std::min(vp.x + vp.width, target.width));
  y1_ = static_cast<std::int32_t>(std::min(vp.y + vp.height, target.height));
  scaleX_ = static_cast<float>(vp.width) * 0.5f;
  scaleY_ = static_cast<float>(vp.height) * 0.5f;
  offsetX_ = static_cast<float>(vp.x) + scaleX_;
  offsetY_ = static_cast<float>(vp.y) + scaleY_;
  guardXMin_ = (-kGuard - offsetX_) / scaleX_;
  guardXMax_ = (kGuard - offsetX_) / scaleX_;
  guardYMin_ = (offsetY_ - kGuard) / scaleY_;
  guardYMax_ = (offsetY_ + kGuard) / scaleY_;
  textureFactor_ = {static_cast<float>((state.textureFactor >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((state.textureFactor >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(state.textureFactor & 0xFF) / 255.0f,
                    static_cast<float>(state.textureFactor >> 24) / 255.0f};

  const TextureStageState& st = state.stage0;
  const bool hasTexture = sampler_.Prepare(state.texture, state.sampler);
  const bool colorOn = IsKnownOp(st.colorOp);
  const bool readsTexture = colorOn && (ReadsTexture(st.colorOp, st.colorArg1, st.colorArg2) ||
                                        ReadsTexture(st.alphaOp, st.alphaArg1, st.alphaArg2));
  textured_ = hasTexture && readsTexture;
  int combine = kCombineGeneral;
  const bool modulate = IsModulateTextureDiffuse(st.colorOp, st.colorArg1, st.colorArg2) &&
                        IsModulateTextureDiffuse(st.alphaOp, st.alphaArg1, st.alphaArg2);
  if (!colorOn || (modulate && !hasTexture)) {
    combine = kCombineDiffuse;  // white × diffuse is the diffuse colour
  } else if (modulate) {
    combine = kCombineModulate;
  }
  const bool blend = state.alphaBlendEnable &&
                     !(state.srcBlend == D3DBLEND_ONE && state.destBlend == D3DBLEND_ZERO);
  const bool wide = target.format == D3DFMT_X8R8G8B8;
  static constexpr SpanFunction kSpans[3][2][2] = {
      {{&DrawSpan<0, false, false>, &DrawSpan<0, false, true>},
       {&DrawSpan<0, true, false>, &DrawSpan<0, true, true>}},
      {{&DrawSpan<1, false, false>, &DrawSpan<1, false, true>},
       {&DrawSpan<1, true, false>, &DrawSpan<1, true, true>}},
      {{&DrawSpan<2, false, false>, &DrawSpan<2, false, true>},
       {&DrawSpan<2, true, false>, &DrawSpan<2, true, true>}},
  };
  span_ = kSpans[combine][blend][wide];
  // Both filters linear and no blend between levels: every triangle's samples take the
  // sampler's inline path.
  tiny_ = combine == kCombineModulate && !blend && wide && !state.alphaTestEnable &&
          sampler_.WrapLinear32Capable() && state.sampler.minFilter >= D3DTEXF_LINEAR &&
          state.sampler.magFilter >= D3DTEXF_LINEAR && state.sampler.mipFilter != D3DTEXF_LINEAR;
  ready_ = true;
  return true;
}

unsigned Rasterizer::Outcode(const ShadedVertex& v) const {
  return ClipOutcode(v, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
}

std::uint32_t Rasterizer::DrawTriangle(const ShadedVertex& a, const ShadedVertex& b,
                                       const ShadedVertex& c) {
  ++counters_.trianglesSubmitted;
  if (!ready_) {
    return 0;
  }
  if (!AllFinite(a.x, a.y, a.z, a.w) || !AllFinite(b.x, b.y, b.z, b.w) ||
      !AllFinite(c.x, c.y, c.z, c.w)) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  const unsigned ca = ClipOutcode(a, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
  const unsigned cb = ClipOutcode(b, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
  const unsigned cc = ClipOutcode(c, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
  if ((ca & cb & cc) != 0) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  if ((ca | cb | cc) != 0) {
    return DrawClipped(a, b, c, ca | cb | cc);
  }
  ScreenVertex sa, sb, sc;
  if (!Project(a, sa) || !Project(b, sb) || !Project(c, sc)) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  return SetUpAndDraw(sa, sb, sc, Facing::kCull);
}

std::uint32_t Rasterizer::DrawPretransformedTriangle(const ShadedVertex& a, const ShadedVertex& b,
                                                     const ShadedVertex& c) {
  ++counters_.trianglesSubmitted;
  if (!ready_) {
    return 0;
  }
  const ShadedVertex* corners[3] = {&a, &b, &c};
  // Within the guard band, with a usable rhw; NaN fails every comparison.
  auto near = [](const ShadedVertex& v) {
    return (std::fabs(v.x) <= kGuard) & (std::fabs(v.y) <= kGuard) & (v.w > 0.0f) &
           (v.w <= std::numeric_limits<float>::max());
  };
  if (near(a) & near(b) & near(c)) {
    ScreenVertex s[3];
    for (int i = 0; i < 3; ++i) {
      const ShadedVertex& v = *corners[i];
      s[i] = {ToSubpixels(v.x), ToSubpixels(v.y), v.w, &v};
    }
    return SetUpAndDraw(s[0], s[1], s[2], Facing::kCull);
  }
  for (const ShadedVertex* v : corners) {
    if (!AllFinite(v->x, v->y, v->w, 0.0f) || !(v->w > 0.0f)) {
      ++counters_.trianglesClippedAway;
      return 0;
    }
  }
  // Beyond the guard band: back to clip space, where the band is cut off like the planes of a
  // transformed triangle.
  ShadedVertex h[3];
  unsigned codes = 0, common = kAllPlanes;
  for (int i = 0; i < 3; ++i) {
    const ShadedVertex& v = *corners[i];
    const float w = 1.0f / v.w;
    h[i] = v;
    h[i].x = (v.x - offsetX_) / scaleX_ * w;
    h[i].y = (offsetY_ - v.y) / scaleY_ * w;
    h[i].z = 0.0f;
    h[i].w = w;
    const unsigned code = Outcode(h[i]) & kGuardPlanes;
    codes |= code;
    common &= code;
  }
  if (common != 0) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  return DrawClipped(h[0], h[1], h[2], codes);
}

std::uint32_t Rasterizer::DrawClipped(const ShadedVertex& a, const ShadedVertex& b,
                                      const ShadedVertex& c, unsigned planes) {
  ShadedVertex buffers[2][kMaxPolygon + 1];
  ShadedVertex* in = buffers[0];
  ShadedVertex* out = buffers[1];
  in[0] = a;
  in[1] = b;
  in[2] = c;
  unsigned count = 3;
  for (unsigned p = 0; p < kPlaneCount && count >= 3; ++p) {
    const unsigned plane = 1u << p;
    if ((planes & plane) == 0) {
      continue;
    }
    auto distance = [this, plane](const ShadedVertex& v) {
      switch (plane) {
        case kNear:
          return v.z;
        case kFar:
          return v.w - v.z;
        case kLeft:
          return v.x - guardXMin_ * v.w;
        case kRight:
          return guardXMax_ * v.w - v.x;
        case kTop:
          return v.y - guardYMin_ * v.w;
        default:
          return guardYMax_ * v.w - v.y;
      }
    };
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i) {
      const ShadedVertex& from = in[i];
      const ShadedVertex& to = in[(i + 1) % count];
      const float d0 = distance(from);
      const float d1 = distance(to);
      if (d0 >= 0.0f) {
        out[kept++] = from;
      }
      if ((d0 >= 0.0f) != (d1 >= 0.0f)) {
        out[kept++] = Lerp(from, to, d0 / (d0 - d1));
      }
    }
    std::swap(in, out);
    count = kept;
  }
  if (count < 3) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  ScreenVertex screen[kMaxPolygon + 1];
  for (unsigned i = 0; i < count; ++i) {
    if (!Project(in[i], screen[i])) {
      ++counters_.trianglesClippedAway;
      return 0;
    }
  }
  // The polygon is convex and in front of the eye, so it keeps the triangle's winding; cull
  // it as a whole, then draw the fan of its pieces.
  std::int64_t twiceArea = 0;
  for (unsigned i = 0; i < count; ++i) {
    const ScreenVertex& p = screen[i];
    const ScreenVertex& n = screen[(i + 1) % count];
    twiceArea += std::int64_t{p.x} * n.y - std::int64_t{n.x} * p.y;
  }
  if (twiceArea == 0) {
    ++counters_.trianglesSetUp;
    return 0;
  }
  const bool clockwise = twiceArea > 0;  // y grows downwards
  if ((state_.cullMode == D3DCULL_CCW && !clockwise) ||
      (state_.cullMode == D3DCULL_CW && clockwise)) {
    ++counters_.trianglesCulled;
    return 0;
  }
  const Facing facing = clockwise ? Facing::kClockwise : Facing::kCounterClockwise;
  std::uint32_t written = 0;
  for (unsigned i = 1; i + 1 < count; ++i) {
    written += SetUpAndDraw(screen[0], screen[i], screen[i + 1], facing);
  }
  return written;
}

void Rasterizer::SetUpPlanes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                             float stepY[7]) {
  const float ex1 = static_cast<float>(b.x - a.x) / kSubpixels;
  const float ey1 = static_cast<float>(b.y - a.y) / kSubpixels;
  const float ex2 = static_cast<float>(c.x - a.x) / kSubpixels;
  const float ey2 = static_cast<float>(c.y - a.y) / kSubpixels;
  const float pixelArea = ex1 * ey2 - ex2 * ey1;
  const float inverseArea = 1.0f / pixelArea;
  const ShadedVertex& sa = *a.source;
  const ShadedVertex& sb = *b.source;
  const ShadedVertex& sc = *c.source;
  const float va[7] = {sa.r, sa.g, sa.b, sa.a, sa.u * a.rhw, sa.v * a.rhw, a.rhw};
  const float vb[7] = {sb.r, sb.g, sb.b, sb.a, sb.u * b.rhw, sb.v * b.rhw, b.rhw};
  const float vc[7] = {sc.r, sc.g, sc.b, sc.a, sc.u * c.rhw, sc.v * c.rhw, c.rhw};
  start_[0] = va[0];
  start_[1] = va[1];
  start_[2] = va[2];
  start_[3] = va[3];
  start_[4] = va[4];
  start_[5] = va[5];
  start_[6] = va[6];
  for (int k = 0; k < 7; ++k) {
    const float d1 = vb[k] - va[k];
    const float d2 = vc[k] - va[k];
    stepX_[k] = (d1 * ey2 - d2 * ey1) * inverseArea;
    stepY[k] = (d2 * ex1 - d1 * ex2) * inverseArea;
  }
  if (textured_) {
    const float uvArea = (sb.u - sa.u) * (sc.v - sa.v) - (sc.u - sa.u) * (sb.v - sa.v);
    sampler_.SelectLevelFromAreas(uvArea, pixelArea);
  }
}

bool Rasterizer::Project(const ShadedVertex& v, ScreenVertex& out) const {
  if (!(v.w > 0.0f)) {
    return false;
  }
  const float rhw = 1.0f / v.w;
  const float x = offsetX_ + v.x * rhw * scaleX_;
  const float y = offsetY_ - v.y * rhw * scaleY_;
  if (!(std::fabs(x) <= kProjectedLimit) || !(std::fabs(y) <= kProjectedLimit)) {
    return false;
  }
  out = {ToSubpixels(x), ToSubpixels(y), rhw, &v};
  return true;
}

std::uint32_t Rasterizer::SetUpAndDraw(const ScreenVertex& a, const ScreenVertex& b0,
                                       const ScreenVertex& c0, Facing facing) {
  const ScreenVertex* pb = &b0;
  const ScreenVertex* pc = &c0;
  // Twice the signed area in 1/65536 pixel²; positive runs clockwise on the screen.
  std::int64_t area =
      std::int64_t{b0.x - a.x} * (c0.y - a.y) - std::int64_t{c0.x - a.x} * (b0.y - a.y);
  switch (facing) {
    case Facing::kCull:
      if ((state_.cullMode == D3DCULL_CCW && area < 0) ||
          (state_.cullMode == D3DCULL_CW && area > 0)) {
        ++counters_.trianglesCulled;
        return 0;
      }
      break;
    case Facing::kClockwise:
      if (area <= 0) {
        return 0;  // a sliver that snapping turned over
      }
      break;
    case Facing::kCounterClockwise:
      if (area >= 0) {
        return 0;
      }
      break;
  }
  ++counters_.trianglesSetUp;
  if (area == 0) {
    return 0;
  }
  if (area < 0) {
    std::swap(pb, pc);
    area = -area;
  }
  const ScreenVertex& b = *pb;
  const ScreenVertex& c = *pc;

  // Pixels whose centres the bounding box holds, cut to the viewport.
  const std::int32_t minX =
      std::max(x0_, (std::min({a.x, b.x, c.x}) + (1 << kSubpixelBits) - 1) >> kSubpixelBits);
  const std::int32_t maxX = std::min(x1_ - 1, std::max({a.x, b.x, c.x}) >> kSubpixelBits);
  const std::int32_t minY =
      std::max(y0_, (std::min({a.y, b.y, c.y}) + (1 << kSubpixelBits) - 1) >> kSubpixelBits);
  const std::int32_t maxY = std::min(y1_ - 1, std::max({a.y, b.y, c.y}) >> kSubpixelBits);
  if (minX > maxX || minY > maxY) {
    return 0;
  }
  return Rasterize(a, b, c, minX, maxX, minY, maxY);
}

void Rasterizer::ProjectVertex(const ShadedVertex& v, ProjectedVertex& out) const {
  if (&out.shaded != &v) {
    out.shaded = v;
  }
  out.clip = 1;
  // Exactly the conditions under which DrawTriangle projects a corner without clipping.
  if (!ready_ || !AllFinite(v.x, v.y, v.z, v.w) || Outcode(v) != 0 || !(v.w > 0.0f)) {
    return;
  }
  const float rhw = 1.0f / v.w;
  const float x = offsetX_ + v.x * rhw * scaleX_;
  const float y = offsetY_ - v.y * rhw * scaleY_;
  if (!(std::fabs(x) <= kProjectedLimit) || !(std::fabs(y) <= kProjectedLimit)) {
    return;
  }
  out.x = ToSubpixels(x);
  out.y = ToSubpixels(y);
  out.rhw = rhw;
  out.clip = 0;
}

std::uint32_t Rasterizer::RasterizeProjected(const ProjectedVertex& a, const ProjectedVertex& b,
                                             const ProjectedVertex& c, std::int64_t area,
                                             std::int32_t minX, std::int32_t maxX,
                                             std::int32_t minY, std::int32_t maxY) {
  const ScreenVertex sa{a.x, a.y, a.rhw, &a.shaded};
  const ScreenVertex sb{b.x, b.y, b.rhw, &b.shaded};
  const ScreenVertex sc{c.x, c.y, c.rhw, &c.shaded};
  return area > 0 ? Rasterize(sa, sb, sc, minX, maxX, minY, maxY)
                  : Rasterize(sa, sc, sb, minX, maxX, minY, maxY);
}

std::uint32_t Rasterizer::Rasterize(const ScreenVertex& a, const ScreenVertex& b,
                                    const ScreenVertex& c, std::int32_t minX, std::int32_t maxX,
                                    std::int32_t minY, std::int32_t maxY) {
  // Edge functions, positive inside; an edge that is not a top or left edge loses the
  // pixels centred exactly on it.
  struct Edge {
    std::int64_t stepX, stepY, row, bias;
  };
  auto makeEdge = [minX, minY](const ScreenVertex& from, const ScreenVertex& to) {
    const std::int64_t dx = to.x - from.x;
    const std::int64_t dy = to.y - from.y;
    const std::int64_t bias = dy < 0 || (dy == 0 && dx > 0) ? 0 : 1;
    const std::int64_t px = (std::int64_t{minX} << kSubpixelBits) - from.x;
    const std::int64_t py = (std::int64_t{minY} << kSubpixelBits) - from.y;
    return Edge{-dy << kSubpixelBits, dx << kSubpixelBits, dx * py - dy * px - bias, bias};
  };
  Edge e0 = makeEdge(a, b);
  Edge e1 = makeEdge(b, c);
  Edge e2 = makeEdge(c, a);

  if (tiny_ && maxX - minX < 4 && maxY - minY < 4 &&
      Max3(a.x, b.x, c.x) - Min3(a.x, b.x, c.x) < kTinyExtent &&
      Max3(a.y, b.y, c.y) - Min3(a.y, b.y, c.y) < kTinyExtent) {
    return RasterizeTiny(a, b, c, minX, maxX, minY, maxY,
                         {e0.row, e1.row, e2.row, e0.stepX, e1.stepX, e2.stepX, e0.stepY, e1.stepY,
                          e2.stepY, e0.bias, e1.bias, e2.bias});
  }

  std::uint32_t written = 0;
  std::uint32_t covered = 0;
  bool planes = false;
  float stepY[7] = {};
  const float* va = start_;
  const float originX = static_cast<float>(a.x) / kSubpixels;
  const float originY = static_cast<float>(a.y) / kSubpixels;
  Span span{};
  auto emit = [&](std::int32_t y, std::int32_t start, std::int32_t count) {
    if (!planes) {
      // Most of the program's triangles cover no pixel centre at all; the attribute planes
      // and the level of detail are worked out only for those that do.
      SetUpPlanes(a, b, c, stepY);
      planes = true;
    }
    span.x = start;
    span.y = y;
    span.count = count;
    const float fx = static_cast<float>(start) - originX;
    const float fy = static_cast<float>(y) - originY;
    for (int k = 0; k < 7; ++k) {
      span.attributes[k] = va[k] + stepX_[k] * fx + stepY[k] * fy;
    }
    written += span_(*this, span);
    covered += static_cast<std::uint32_t>(count);
  };
  const std::int32_t width = maxX - minX + 1;
  if (width <= 64) {
    // Narrow: each row's coverage as a bit mask, without a branch per pixel. The triangle
    // is convex, so the bits of a row are contiguous.
    for (std::int32_t y = minY; y <= maxY; ++y) {
      std::int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
      e0.row += e0.stepY;
      e1.row += e1.stepY;
      e2.row += e2.stepY;
      std::uint64_t mask = 0;
      for (std::int32_t i = 0; i < width; ++i) {
        mask |= static_cast<std::uint64_t>((w0 | w1 | w2) >= 0) << i;
        w0 += e0.stepX;
        w1 += e1.stepX;
        w2 += e2.stepX;
      }
      if (mask != 0) {
        const int first = std::countr_zero(mask);
        emit(y, minX + first, 64 - std::countl_zero(mask) - first);
      }
    }
  } else {
    for (std::int32_t y = minY; y <= maxY; ++y) {
      std::int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
      e0.row += e0.stepY;
      e1.row += e1.stepY;
      e2.row += e2.stepY;
      std::int32_t x = minX;
      while (x <= maxX && (w0 | w1 | w2) < 0) {
        w0 += e0.stepX;
        w1 += e1.stepX;
        w2 += e2.stepX;
        ++x;
      }
      const std::int32_t start = x;
      while (x <= maxX && (w0 | w1 | w2) >= 0) {
        w0 += e0.stepX;
        w1 += e1.stepX;
        w2 += e2.stepX;
        ++x;
      }
      if (x != start) {
        emit(y, start, x - start);
      }
    }
  }
  counters_.pixelsWritten += written;
  counters_.pixelsRejected += covered - written;
  return written;
}

std::uint32_t Rasterizer::RasterizeTiny(const ScreenVertex& a, const ScreenVertex& b,
                                        const ScreenVertex& c, std::int32_t minX, std::int32_t maxX,
                                        std::int32_t minY, std::int32_t maxY,
                                        const TinyEdges& edges) {
  // The program's small triangles under its own pixel state (the logo, linearly filtered and
  // wrapped, modulated by the lit colour, written opaque). The triangle is smaller than
  // kTinyExtent, so its edge values fit 32 bits; the coverage of its box (at most 4 × 4
  // pixel centres) is one mask, worked out without a branch per pixel, and each covered
  // pixel takes its attributes from its edge values, the area-scaled barycentric weights.
  using Vec4i = std::int32_t __attribute__((vector_size(16)));
  const Vec4i columns = {0, 1, 2, 3};
  std::uint32_t mask = 0;
  Vec4i rowStart[3], stepX[3], stepY[3];
  for (int e = 0; e < 3; ++e) {
    stepX[e] = Vec4i{} + static_cast<std::int32_t>(edges.stepX[e]);
    stepY[e] = Vec4i{} + static_cast<std::int32_t>(edges.stepY[e]);
    rowStart[e] = static_cast<std::int32_t>(edges.row[e]) + columns * stepX[e];
  }
  {
    Vec4i w0 = rowStart[0], w1 = rowStart[1], w2 = rowStart[2];
    for (int row = 0; row < 4; ++row) {
      const Vec4i inside = (w0 | w1 | w2) >= 0;  // all bits set in covered lanes
      const std::uint32_t bits = static_cast<std::uint32_t>((inside[0] & 1) | (inside[1] & 2) |
                                                            (inside[2] & 4) | (inside[3] & 8));
      mask |= bits << (row * 4);
      w0 += stepY[0];
      w1 += stepY[1];
      w2 += stepY[2];
    }
  }
  // Only the box's own pixel centres.
  const std::uint32_t columnBits = (1u << (maxX - minX + 1)) - 1;
  const std::uint32_t rowBits = (1u << ((maxY - minY + 1) * 4)) - 1;
  mask &= (columnBits * 0x1111u) & rowBits;
  if (mask == 0) {
    return 0;
  }

  const ShadedVertex& sa = *a.source;
  const ShadedVertex& sb = *b.source;
  const ShadedVertex& sc = *c.source;
  const std::int64_t area =
      std::int64_t{b.x - a.x} * (c.y - a.y) - std::int64_t{c.x - a.x} * (b.y - a.y);
  const float inverseArea = 1.0f / static_cast<float>(area);
  const float pixelArea = static_cast<float>(area) * (1.0f / (kSubpixels * kSubpixels));
  const float uvArea = (sb.u - sa.u) * (sc.v - sa.v) - (sc.u - sa.u) * (sb.v - sa.v);
  sampler_.SelectLevelFromAreas(uvArea, pixelArea);
  const Vec4 colorA{sa.r, sa.g, sa.b, sa.a}, colorB{sb.r, sb.g, sb.b, sb.a},
      colorC{sc.r, sc.g, sc.b, sc.a};
  const Vec4 stqA{sa.u * a.rhw, sa.v * a.rhw, a.rhw, 0}, stqB{sb.u * b.rhw, sb.v * b.rhw, b.rhw, 0},
      stqC{sc.u * c.rhw, sc.v * c.rhw, c.rhw, 0};
  auto* target = static_cast<std::uint8_t*>(target_.pixels);
  std::uint32_t written = 0;
  while (mask != 0) {
    const int bit = std::countr_zero(mask);
    mask &= mask - 1;
    const std::int32_t i = bit & 3, j = bit >> 2;
    // Unbiased edge values: edge a→b weighs c, b→c weighs a, c→a weighs b.
    const float la =
        static_cast<float>(edges.row[1] + edges.bias[1] + i * edges.stepX[1] + j * edges.stepY[1]) *
        inverseArea;
    const float lb =
        static_cast<float>(edges.row[2] + edges.bias[2] + i * edges.stepX[2] + j * edges.stepY[2]) *
        inverseArea;
    const float lc =
        static_cast<float>(edges.row[0] + edges.bias[0] + i * edges.stepX[0] + j * edges.stepY[0]) *
        inverseArea;
    const Vec4 diffuse = colorA * la + colorB * lb + colorC * lc;
    const Vec4 stq = stqA * la + stqB * lb + stqC * lc;
    const float w = 1.0f / stq[2];
    auto* row = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(minY + j) *
                                                              target_.pitch);
    row[minX + i] = Pack32(sampler_.SampleWrapLinear32(stq[0] * w, stq[1] * w) * diffuse);
    ++written;
  }
  counters_.pixelsWritten += written;
  return written;
}

}  // namespace ardentis::d3d8::software
