// Draw set-up: the pixel state of a draw call, its viewport and guard band, and the span
// shader its states choose.

#include "platform/d3d8/software/Rasterizer.h"

#include <algorithm>

#include "platform/d3d8/software/RasterStages.h"

namespace ardentis::d3d8::software {

using namespace stages;

namespace {

// Stage 0 has no stage before it, so CURRENT means the diffuse colour here.
bool IsDiffuseArgument(DWORD arg) {
  return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT;
}

// Accepts both argument orders, since the product is the same. The comparisons are exact: an
// argument with modifier bits fails them and the draw takes the general combine.
bool IsModulateTextureDiffuse(D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  return op == D3DTOP_MODULATE && ((arg1 == D3DTA_TEXTURE && IsDiffuseArgument(arg2)) ||
                                   (arg2 == D3DTA_TEXTURE && IsDiffuseArgument(arg1)));
}

// An argument counts only if the operation uses it: SELECTARG2 with TEXTURE first and CURRENT
// second reads no texture.
bool ReadsTexture(D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  if (!IsKnownOp(op)) {
    return false;
  }
  const bool first = op != D3DTOP_SELECTARG2 && arg1 == D3DTA_TEXTURE;
  const bool second = op != D3DTOP_SELECTARG1 && arg2 == D3DTA_TEXTURE;
  return first || second;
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

bool Rasterizer::Begin(const RenderTarget& target, const PixelState& state) {
  // Stays false if the target is refused below, and turns true only once the fields derived from
  // this draw's state are set.
  ready_ = false;
  const unsigned bytes = target.format == D3DFMT_X8R8G8B8 ? 4
                         : target.format == D3DFMT_R5G6B5 ? 2
                                                          : 0;
  // The size limits are tested before the pitch, so width * bytes is at most 8192 × 4 = 32768 and
  // cannot wrap.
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
  // Clamping each term first keeps x + width within 16384, so the sums below cannot wrap.
  vp.width = std::min(vp.width, kMaxTargetSize);
  vp.height = std::min(vp.height, kMaxTargetSize);
  vp.x = std::min(vp.x, target.width);
  vp.y = std::min(vp.y, target.height);
  x0_ = static_cast<std::int32_t>(vp.x);
  y0_ = static_cast<std::int32_t>(vp.y);
  x1_ = static_cast<std::int32_t>(std::min(vp.x + vp.width, target.width));
  y1_ = static_cast<std::int32_t>(std::min(vp.y + vp.height, target.height));
  // The scale uses the width before the cut to the target, so a viewport hanging over the edge
  // keeps its mapping. With a 640-wide target, x = 600 and width = 100, drawing stops at x1_ = 640
  // while the centre lies at 600 + 50 = 650.
  scaleX_ = static_cast<float>(vp.width) * 0.5f;
  scaleY_ = static_cast<float>(vp.height) * 0.5f;
  offsetX_ = static_cast<float>(vp.x) + scaleX_;
  offsetY_ = static_cast<float>(vp.y) + scaleY_;
  // Solves the screen mapping for x/w at ±kGuard: a viewport 640 wide at x = 0 has scale and
  // offset 320, giving about -52.2 to 50.2. No size is zero by now, so the scales are at least 0.5
  // and can divide.
  guardXMin_ = (-kGuard - offsetX_) / scaleX_;
  guardXMax_ = (kGuard - offsetX_) / scaleX_;
  // Screen y runs downwards, so the lower bound of y/w is the one that maps to +kGuard.
  guardYMin_ = (offsetY_ - kGuard) / scaleY_;
  guardYMax_ = (offsetY_ + kGuard) / scaleY_;
  // The colour is packed as ARGB: 0x80FF0000 gives red 1, green and blue 0, alpha 128/255.
  textureFactor_ = {static_cast<float>((state.textureFactor >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((state.textureFactor >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(state.textureFactor & 0xFF) / 255.0f,
                    static_cast<float>(state.textureFactor >> 24) / 255.0f};

  const TextureStageState& st = state.stage0;
  const bool hasTexture = sampler_.Prepare(state.texture, state.sampler);
  const bool colorOn = IsKnownOp(st.colorOp);
  // A colour operation outside the known range, DISABLE included, turns the whole stage off, so
  // the alpha arguments no longer count.
  const bool readsTexture = colorOn && (ReadsTexture(st.colorOp, st.colorArg1, st.colorArg2) ||
                                        ReadsTexture(st.alphaOp, st.alphaArg1, st.alphaArg2));
  textured_ = hasTexture && readsTexture;
  int combine = kCombineGeneral;
  // Colour and alpha must both modulate; the default alpha operation, SELECTARG1, leads to the
  // general combine while the colour operation is on.
  const bool modulate = IsModulateTextureDiffuse(st.colorOp, st.colorArg1, st.colorArg2) &&
                        IsModulateTextureDiffuse(st.alphaOp, st.alphaArg1, st.alphaArg2);
  if (!colorOn || (modulate && !hasTexture)) {
    combine = kCombineDiffuse;  // white × diffuse is the diffuse colour
  } else if (modulate) {
    combine = kCombineModulate;
  }
  // ONE and ZERO give source × 1 + target × 0, the source itself, so such a draw takes the shader
  // without blending.
  const bool blend = state.alphaBlendEnable &&
                     !(state.srcBlend == D3DBLEND_ONE && state.destBlend == D3DBLEND_ZERO);
  const bool wide = target.format == D3DFMT_X8R8G8B8;
  span_ = SpanFor(combine, blend, wide);
  // Both filters linear and no blend between levels: every triangle's samples take the
  // sampler's inline path.
  tiny_ = combine == kCombineModulate && !blend && wide && !state.alphaTestEnable &&
          sampler_.WrapLinear32Capable() && state.sampler.minFilter >= D3DTEXF_LINEAR &&
          state.sampler.magFilter >= D3DTEXF_LINEAR && state.sampler.mipFilter != D3DTEXF_LINEAR;
  ready_ = true;
  return true;
}

}  // namespace ardentis::d3d8::software
