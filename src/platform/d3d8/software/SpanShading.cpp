// Span shading: texture stage 0, the alpha test and blending, pixel by pixel along a span.

#include "platform/d3d8/software/Rasterizer.h"

#include <algorithm>

#include "platform/d3d8/software/RasterStages.h"

namespace ardentis::d3d8::software {

using namespace stages;

namespace {

// The top byte of a target pixel is ignored and alpha reads as 1, as in Unpack16, so blending
// behaves alike on both formats.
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

struct StageInputs {
  Color4 diffuse;
  Color4 texture;
  Color4 factor;
};

// Returns a reference into the inputs or to the static black, so the inputs must outlive the
// result.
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

// Only the operations that can leave 0..1 are capped: MODULATE2X of 0.75 and 0.8 gives 1.2, held
// to 1. No lower cap is needed while the arguments are not negative.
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

// Colour and alpha are combined separately. An alpha operation that IsKnownOp rejects keeps the
// diffuse alpha, while a rejected colour operation skips the alpha stage too.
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

// Compares whole bytes rather than floats, so EQUAL and NOTEQUAL are exact. ALWAYS and unknown
// functions both reach the default and pass.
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

}  // namespace

// Draws one span and returns the number of pixels written, leaving out those the alpha test
// rejects. The combine mode, blending and target width are template arguments, so these choices
// cost nothing per pixel. The attributes run in the order r, g, b, a, u/w, v/w, 1/w, the same
// order SetUpPlanes uses.
template <int kCombine, bool kBlend, bool kWide>
std::uint32_t Rasterizer::DrawSpan(Rasterizer& self, const Span& span) {
  const PixelState& state = self.state_;
  const float* step = self.stepX_;
  Vec4 diffuse = {span.attributes[0], span.attributes[1], span.attributes[2], span.attributes[3]};
  const Vec4 diffuseStep = {step[0], step[1], step[2], step[3]};
  float s = span.attributes[4], t = span.attributes[5], q = span.attributes[6];
  // The pitch is in bytes, so the row is found on a byte pointer before the cast to the pixel
  // type.
  auto* row = static_cast<std::uint8_t*>(self.target_.pixels) +
              static_cast<std::size_t>(span.y) * self.target_.pitch;
  // Both pointers are formed, but only the one that matches kWide may be dereferenced.
  auto* pixel32 = reinterpret_cast<std::uint32_t*>(row) + span.x;
  auto* pixel16 = reinterpret_cast<std::uint16_t*>(row) + span.x;
  const bool alphaTest = state.alphaTestEnable;
  // Only the low byte of the reference counts, to match the byte that ToByte makes of the alpha.
  const std::uint32_t ref = state.alphaRef & 0xFF;
  std::uint32_t written = 0;
  if constexpr (kCombine == kCombineModulate && !kBlend && kWide) {
    // The program's scene: the logo modulated by the lit colour, written opaque.
    if (self.sampler_.WrapLinear32()) {
      for (std::int32_t k = 0; k < span.count; ++k) {
        // u/w, v/w and 1/w change linearly across the screen but u and v don't, so they are
        // recovered at each pixel: s = 0.125 and q = 0.25 give w = 4 and u = 0.5.
        const float w = 1.0f / q;
        const Vec4 color = self.sampler_.SampleWrapLinear32(s * w, t * w) * diffuse;
        // The steps come before the alpha test because its continue would otherwise leave the
        // attributes behind for the rest of the span.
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
      // The texture starts as opaque white, so with no texture bound a MODULATE stage gives the
      // other argument unchanged.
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
    // Tested before the target is read, so a rejected pixel costs no blend and leaves the target
    // as it was.
    if (alphaTest && !AlphaPasses(state.alphaFunc, ToByte(color[3]), ref)) {
      continue;
    }
    if constexpr (kBlend) {
      const Color4 src{color[0], color[1], color[2], color[3]};
      const Color4 dst = kWide ? Unpack32(pixel32[k]) : Unpack16(pixel16[k]);
      // Both factors are taken from the unblended source and target before color is overwritten.
      // With SRCALPHA and INVSRCALPHA, source red 0.8 at alpha 0.25 over target red 0.4 gives 0.2
      // + 0.3 = 0.5.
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

// Picks the instantiation once, so the caller can run it for many spans. The order of the indices
// must match the template arguments, and combine must be 0, 1 or 2 since nothing checks it; the
// flags index as 0 or 1.
Rasterizer::SpanFunction Rasterizer::SpanFor(int combine, bool blend, bool wide) {
  static constexpr SpanFunction kSpans[3][2][2] = {
      {{&DrawSpan<0, false, false>, &DrawSpan<0, false, true>},
       {&DrawSpan<0, true, false>, &DrawSpan<0, true, true>}},
      {{&DrawSpan<1, false, false>, &DrawSpan<1, false, true>},
       {&DrawSpan<1, true, false>, &DrawSpan<1, true, true>}},
      {{&DrawSpan<2, false, false>, &DrawSpan<2, false, true>},
       {&DrawSpan<2, true, false>, &DrawSpan<2, true, true>}},
  };
  return kSpans[combine][blend][wide];
}

}  // namespace ardentis::d3d8::software
