/*
 * Turns raw vertices into the ShadedVertex records the pixel stage takes. Matrices and lights are
 * handled as row vectors times matrices, so world comes first, then view, then projection.
 * VertexShader works in two steps: Prepare boils the draw's state down to a few constants, and the
 * const Shade reads only those, so Prepare has to run before the first vertex and again after a
 * state change. Vertices that arrive already transformed skip both steps and are merely unpacked
 * by FetchXyzrhwDiffuseTex1.
 */
#include "platform/d3d8/software/VertexShading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ardentis::d3d8::software {

namespace {

// The product applies a first and b second to a row vector. The entries are written while a and b
// are still being read, so out must not share storage with either.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, float out[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                  a.m[r][3] * b.m[3][c];
    }
  }
}

// The inverse transpose of the upper 3 × 3 of m, so that a normal n maps to n · result.
// A singular matrix flattens every normal to zero: such a vertex gets only the base colour.
void InverseTranspose3(const float m[4][4], float out[3][3]) {
  // Cofactors; the transpose of the inverse is the cofactor matrix over the determinant.
  const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  // The alternating cofactor signs are folded into the order of the two products, so no separate
  // negation follows.
  const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const float c10 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  const float c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  const float c12 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  const float c20 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  const float c21 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  const float c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // A scale of (2, 1, 1) has cofactors 1, 2, 2 on the diagonal and determinant 2, which gives 0.5,
  // 1, 1: normals shrink along the axis where positions stretch.
  const float inv = (det != 0.0f && std::isfinite(det)) ? 1.0f / det : 0.0f;
  out[0][0] = c00 * inv;
  out[0][1] = c01 * inv;
  out[0][2] = c02 * inv;
  out[1][0] = c10 * inv;
  out[1][1] = c11 * inv;
  out[1][2] = c12 * inv;
  out[2][0] = c20 * inv;
  out[2][1] = c21 * inv;
  out[2][2] = c22 * inv;
}

float Clamp01(float v) {
  // NaN becomes 0.
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

}  // namespace

// Alpha sits in the top byte, so 0x80FF0000 unpacks to red 1, green 0, blue 0 and alpha 128/255,
// about 0.5.
Color4 UnpackColor(D3DCOLOR color) {
  constexpr float k = 1.0f / 255.0f;
  return {static_cast<float>((color >> 16) & 0xFF) * k, static_cast<float>((color >> 8) & 0xFF) * k,
          static_cast<float>(color & 0xFF) * k, static_cast<float>(color >> 24) * k};
}

void VertexShader::Prepare(const ShadingState& state) {
  float worldView[4][4];
  // World × view is kept apart from the full product because normals and light directions meet in
  // view space, before projection.
  Multiply(state.world, state.view, worldView);
  D3DMATRIX wv;
  std::memcpy(wv.m, worldView, sizeof wv.m);
  Multiply(wv, state.projection, worldViewProjection_);

  lighting_ = state.lighting;
  normalize_ = state.normalizeNormals;
  lightCount_ = 0;
  // Unlit draws stop here with the normal matrix and lights of an earlier call still in place;
  // Shade returns before it would read them.
  if (!lighting_) {
    baseR_ = baseG_ = baseB_ = alpha_ = 1.0f;
    return;
  }
  InverseTranspose3(worldView, normalMatrix_);

  const D3DMATERIAL8& m = state.material;
  const Color4 global = UnpackColor(state.ambient);
  float ambientR = global.r, ambientG = global.g, ambientB = global.b;
  // The cap keeps lightCount_ within lights_, which holds kMaxLights entries.
  const unsigned count = std::min(state.lightCount, kMaxLights);
  for (unsigned i = 0; state.lights != nullptr && i < count; ++i) {
    const D3DLIGHT8& light = state.lights[i];
    if (light.Type != D3DLIGHT_DIRECTIONAL) {
      continue;
    }
    // Ambient is added before the direction is examined, so a directional light without a usable
    // direction still brightens the base colour.
    ambientR += light.Ambient.r;
    ambientG += light.Ambient.g;
    ambientB += light.Ambient.b;
    // Directions are vectors: they turn with the view but do not move with it.
    const D3DVECTOR& d = light.Direction;
    const float* v0 = state.view.m[0];
    const float* v1 = state.view.m[1];
    const float* v2 = state.view.m[2];
    float x = d.x * v0[0] + d.y * v1[0] + d.z * v2[0];
    float y = d.x * v0[1] + d.y * v1[1] + d.z * v2[1];
    float z = d.x * v0[2] + d.y * v1[2] + d.z * v2[2];
    const float length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length is rejected along with zero.
    if (!(length > 0.0f) || !std::isfinite(length)) {
      continue;  // no direction: the light cannot shine
    }
    // The count advances only for lights that are kept, so lights_ stays packed and Shade needs no
    // type or validity test.
    Light& out = lights_[lightCount_++];
    // Reversed to point at the light: under an identity view, Direction (0, 0, 2) becomes (0, 0,
    // -1), and a normal of (0, 0, -1) then gets the full dot product 1.
    out.dx = -x / length;
    out.dy = -y / length;
    out.dz = -z / length;
    out.r = light.Diffuse.r * m.Diffuse.r;
    out.g = light.Diffuse.g * m.Diffuse.g;
    out.b = light.Diffuse.b * m.Diffuse.b;
  }
  // The base is left unclamped because Shade still adds diffuse light to it; alpha gets no further
  // terms and can be clamped now.
  baseR_ = m.Emissive.r + m.Ambient.r * ambientR;
  baseG_ = m.Emissive.g + m.Ambient.g * ambientG;
  baseB_ = m.Emissive.b + m.Ambient.b * ambientB;
  alpha_ = Clamp01(m.Diffuse.a);
}

void VertexShader::Shade(const float p[3], const float n[3], const float t[2],
                         ShadedVertex& out) const {
  const float(*m)[4] = worldViewProjection_;
  // The position counts as having w = 1, so row 3 is added as it is. The result is not divided by
  // w here.
  out.x = p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0];
  out.y = p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1];
  out.z = p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2];
  out.w = p[0] * m[0][3] + p[1] * m[1][3] + p[2] * m[2][3] + m[3][3];
  out.u = t[0];
  out.v = t[1];
  out.a = alpha_;
  if (!lighting_) {
    out.r = out.g = out.b = 1.0f;
    return;
  }
  const float(*q)[3] = normalMatrix_;
  float nx = n[0] * q[0][0] + n[1] * q[1][0] + n[2] * q[2][0];
  float ny = n[0] * q[0][1] + n[1] * q[1][1] + n[2] * q[2][1];
  float nz = n[0] * q[0][2] + n[1] * q[1][2] + n[2] * q[2][2];
  if (normalize_) {
    const float lengthSquared = nx * nx + ny * ny + nz * nz;
    // A zero normal stays zero instead of dividing by zero, and the vertex keeps just the base
    // colour. Without normalisation a uniform scale of 2 halves a unit normal and with it the
    // diffuse light.
    if (lengthSquared > 0.0f) {
      const float inv = 1.0f / std::sqrt(lengthSquared);
      nx *= inv;
      ny *= inv;
      nz *= inv;
    }
  }
  float r = baseR_, g = baseG_, b = baseB_;
  for (unsigned i = 0; i < lightCount_; ++i) {
    const Light& light = lights_[i];
    const float d = nx * light.dx + ny * light.dy + nz * light.dz;
    // Lights behind the surface are skipped, as a negative product would subtract light.
    if (d > 0.0f) {
      r += d * light.r;
      g += d * light.g;
      b += d * light.b;
    }
  }
  out.r = Clamp01(r);
  out.g = Clamp01(g);
  out.b = Clamp01(b);
}

void VertexShader::ShadeXyzNormalTex1(const void* vertex, ShadedVertex& out) const {
  // Copied out because the buffer may have any alignment: floats 0 to 2 are the position, 3 to 5
  // the normal, 6 and 7 the texture coordinate.
  float v[8];
  std::memcpy(v, vertex, sizeof v);
  Shade(v, v + 3, v + 6, out);
}

void FetchXyzrhwDiffuseTex1(const void* vertex, ShadedVertex& out) {
  const auto* bytes = static_cast<const unsigned char*>(vertex);
  float position[4];
  D3DCOLOR color;
  float texCoord[2];
  std::memcpy(position, bytes, sizeof position);
  std::memcpy(&color, bytes + 16, sizeof color);
  std::memcpy(texCoord, bytes + 20, sizeof texCoord);
  const Color4 c = UnpackColor(color);
  // The fourth position value is the vertex's own rhw, passed on unchanged, whereas Shade puts the
  // transformed w in that place.
  out = {position[0], position[1], position[2], position[3], c.r,
         c.g,         c.b,         c.a,         texCoord[0], texCoord[1]};
}

}  // namespace ardentis::d3d8::software
