/*
 * Translates Direct3D state words and the back buffer's size into OpenGL enums, scales and
 * matrices, mostly through switches whose default branch gives unlisted values a defined result.
 * Texture stage 0 takes two steps: CombinerOf decides whether texturing is on at all, then runs
 * Operation once for colour and once for alpha. Both runs add to the same usage flags, which
 * decide the single constant colour. The matrices are for row vectors, with the translation in row
 * 3.
 */
#include "platform/d3d8/gl/GlStateMapping.h"

#include "platform/d3d8/DeviceMath.h"

namespace ardentis::d3d8::gl {

namespace {

// Relies on the operations being numbered consecutively from SELECTARG1 to ADD. DISABLE lies below
// that range, so it counts as not known.
bool IsKnownOp(DWORD op) {
  return op >= D3DTOP_SELECTARG1 && op <= D3DTOP_ADD;
}

// Fills the mode, sources and scale of one channel. The flags are only raised here, never cleared,
// so the caller must start them at false.
void Operation(DWORD op, DWORD arg1, DWORD arg2, GLint& mode, GLint source[2], GLfloat& scale,
               bool& usesConstant, bool& usesFactor, bool& usesSpecular) {
  auto sourceOf = [&](DWORD arg) -> GLint {
    switch (arg) {
      case D3DTA_TEXTURE:
        return GL_TEXTURE;
      case D3DTA_TFACTOR:
        usesConstant = usesFactor = true;
        return GL_CONSTANT;
      case D3DTA_SPECULAR:  // no specular colour is produced: black
        usesConstant = usesSpecular = true;
        return GL_CONSTANT;
      default:  // DIFFUSE, and CURRENT, which at stage 0 is the vertex colour
        return GL_PRIMARY_COLOR;
    }
  };
  scale = 1.0f;
  switch (op) {
    case D3DTOP_SELECTARG1:
      mode = GL_REPLACE;
      // GL_REPLACE reads only the first source. The argument not selected never reaches sourceOf,
      // so a texture factor there does not raise usesFactor.
      source[0] = source[1] = sourceOf(arg1);
      return;
    case D3DTOP_SELECTARG2:
      mode = GL_REPLACE;
      source[0] = source[1] = sourceOf(arg2);
      return;
    case D3DTOP_ADD:
      mode = GL_ADD;
      break;
    case D3DTOP_MODULATE2X:
      mode = GL_MODULATE;
      scale = 2.0f;
      break;
    case D3DTOP_MODULATE4X:
      mode = GL_MODULATE;
      scale = 4.0f;
      break;
    default:
      // Plain MODULATE, the one operation IsKnownOp accepts that has no case of its own.
      mode = GL_MODULATE;
      break;
  }
  source[0] = sourceOf(arg1);
  source[1] = sourceOf(arg2);
}

}  // namespace

GLenum BlendFactor(DWORD blend, GLenum fallback) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    default:
      // A value with no case above, 0 included, gives what the caller passed, so source and
      // destination can have different defaults.
      return fallback;
  }
}

void AlphaTest(DWORD func, DWORD ref, GLenum& glFunc, float& glRef) {
  // Only the low eight bits of the reference count: 0x180 tests like 0x80.
  const float r = static_cast<float>(ref & 0xFF);
  switch (func) {
    case D3DCMP_NEVER:
      glFunc = GL_NEVER, glRef = 0.0f;
      return;
    case D3DCMP_LESS:
      glFunc = GL_LESS, glRef = (r - 0.5f) / 255.0f;
      return;
    case D3DCMP_EQUAL:
      glFunc = GL_EQUAL, glRef = r / 255.0f;
      return;
    case D3DCMP_LESSEQUAL:
      glFunc = GL_LESS, glRef = (r + 0.5f) / 255.0f;
      return;
    case D3DCMP_GREATER:
      glFunc = GL_GEQUAL, glRef = (r + 0.5f) / 255.0f;
      return;
    case D3DCMP_NOTEQUAL:
      glFunc = GL_NOTEQUAL, glRef = r / 255.0f;
      return;
    case D3DCMP_GREATEREQUAL:
      // With ref 128 the threshold is 127.5 / 255 = 0.5: an alpha of 127.6 / 255, which rounds to
      // 128, passes, and 127.4 / 255 fails. LESS uses the same threshold, so the two tests are
      // exact opposites.
      glFunc = GL_GEQUAL, glRef = (r - 0.5f) / 255.0f;
      return;
    default:
      glFunc = GL_ALWAYS, glRef = 0.0f;
      return;
  }
}

Combiner CombinerOf(const DWORD stage[D3DTSS_STATECOUNT], D3DCOLOR textureFactor) {
  Combiner c;
  if (!IsKnownOp(stage[D3DTSS_COLOROP])) {
    return c;  // a disabled stage 0 turns texturing off altogether
  }
  c.enabled = true;
  bool constant = false, factor = false, specular = false;
  Operation(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], c.colorMode,
            c.colorSource, c.colorScale, constant, factor, specular);
  if (IsKnownOp(stage[D3DTSS_ALPHAOP])) {
    Operation(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2], c.alphaMode,
              c.alphaSource, c.alphaScale, constant, factor, specular);
  } else {
    c.alphaMode = GL_REPLACE;
    // Without a known alpha operation the vertex alpha passes through unscaled and the texture's
    // alpha is ignored.
    c.alphaSource[0] = c.alphaSource[1] = GL_PRIMARY_COLOR;
  }
  // One constant colour serves both; where a stage reads both, the factor wins.
  c.constant = factor ? textureFactor : 0;
  return c;
}

GlSamplerParameters SamplerOf(const DWORD stage[D3DTSS_STATECOUNT]) {
  // Filters numbered above LINEAR, such as anisotropic, are treated as linear. OpenGL packs the
  // filter within a level and the choice between levels into one value, hence the pairs below.
  const bool minLinear = stage[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
  const DWORD mip = stage[D3DTSS_MIPFILTER];
  GlSamplerParameters p;
  if (mip == D3DTEXF_NONE) {
    p.minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  } else if (mip == D3DTEXF_POINT) {
    p.minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  } else {
    p.minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  p.magFilter = stage[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  auto wrap = [](DWORD mode) -> GLint {
    switch (mode) {
      case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
      case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
      default:
        return GL_REPEAT;
    }
  };
  p.wrapS = wrap(stage[D3DTSS_ADDRESSU]);
  p.wrapT = wrap(stage[D3DTSS_ADDRESSV]);
  return p;
}

D3DMATRIX ClipFixUp(UINT width, UINT height) {
  D3DMATRIX f = Identity();
  f.m[2][2] = 2.0f;
  f.m[3][2] = -1.0f;
  // Row 3 is multiplied by w, so the shift stays constant after the divide. A pixel is 2 / width
  // wide in OpenGL's −1 … 1 range, so 1 / width is half a pixel; y is negative because OpenGL's y
  // grows upwards. Neither size may be zero.
  f.m[3][0] = 1.0f / static_cast<float>(width);
  f.m[3][1] = -1.0f / static_cast<float>(height);
  return f;
}

D3DMATRIX PixelProjection(UINT width, UINT height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  D3DMATRIX m{};
  m.m[0][0] = 2.0f / w;
  m.m[1][1] = -2.0f / h;
  m.m[2][2] = 2.0f;
  // At width 640, x = 0 lands on −1 + 1/640 and x = 639 on 1 − 1/640, the centres of the first and
  // last pixels.
  m.m[3][0] = 1.0f / w - 1.0f;
  m.m[3][1] = 1.0f - 1.0f / h;
  m.m[3][2] = -1.0f;
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace ardentis::d3d8::gl
