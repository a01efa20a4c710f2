/*
 * Turns raw vertices into clip-space positions with a lit colour and a texture coordinate. Prepare
 * does the work that is the same for a whole draw: it joins the matrices, multiplies light colours
 * by the material and moves the lights into view space. Process then reads that state for each
 * vertex without changing it, so Prepare must run first and again whenever the layout, matrices or
 * lighting change. Lighting is worked out in view space, while positions go straight to clip space
 * through the combined matrix.
 */
#include "platform/d3d8/software/TransformLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/DeviceMath.h"

namespace ardentis::d3d8::software {

namespace {

// (A^-1)^T of the upper 3 × 3 of m, so that a row-vector normal n · result stays perpendicular
// to transformed surfaces. A singular matrix gives its own upper 3 × 3.
void NormalMatrix(const float m[4][4], float out[3][3]) {
  // The cofactors carry their signs already, through the order of the products, so no sign table
  // is applied later.
  const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const float c10 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  const float c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  const float c12 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  const float c20 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  const float c21 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  const float c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  const float determinant = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // Very small scales count as singular too: a uniform scale of 1e-7 has determinant 1e-21 and
  // takes the copy.
  if (std::fabs(determinant) < 1e-20f) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        out[i][j] = m[i][j];
      }
    }
    return;
  }
  // The cofactor matrix over the determinant is the inverse's transpose.
  const float s = 1.0f / determinant;
  const float cofactors[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out[i][j] = cofactors[i][j] * s;
    }
  }
}

// Leaves out the translation row, because moving the origin must not change a direction.
void TransformDirection(const float v[3], const float m[4][4], float out[3]) {
  for (int j = 0; j < 3; ++j) {
    out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
  }
}

// Takes w as 1 and doesn't divide by the resulting w, so the matrix must be affine, as world and
// view matrices usually are.
void TransformPoint(const float v[3], const float m[4][4], float out[3]) {
  for (int j = 0; j < 3; ++j) {
    out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + m[3][j];
  }
}

// A zero vector stays zero instead of becoming NaN; its dot products are then 0 and it adds no
// diffuse light.
void Normalize(float v[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

float Clamp01(float value) {
  return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

void VertexProcessor::Prepare(const VertexLayout& layout, const D3DMATRIX& world,
                              const D3DMATRIX& view, const D3DMATRIX& projection,
                              const LightingState& lighting) {
  layout_ = layout;
  // Vectors are rows multiplied from the left, so the matrix applied first stands first.
  Multiply(world.m, view.m, worldView_);
  Multiply(worldView_, projection.m, worldViewProjection_);
  NormalMatrix(worldView_, normalMatrix_);
  lighting_ = lighting.lighting && !layout.pretransformed;
  normalize_ = lighting.normalizeNormals;
  vertexDiffuseIsMaterial_ = lighting.colorVertex && layout.diffuseOffset >= 0;
  // Reset before the early return, so a processor used for a second draw keeps no lights from the
  // first.
  lights_.clear();
  needsViewPosition_ = false;
  if (!lighting_) {
    return;
  }
  const D3DMATERIAL8& material = lighting.material;
  float ambientR, ambientG, ambientB, ambientA;
  UnpackColor(lighting.ambient, ambientR, ambientG, ambientB, ambientA);
  baseR_ = material.Emissive.r + material.Ambient.r * ambientR;
  baseG_ = material.Emissive.g + material.Ambient.g * ambientG;
  baseB_ = material.Emissive.b + material.Ambient.b * ambientB;
  alpha_ = material.Diffuse.a;
  for (const D3DLIGHT8& light : lighting.lights) {
    PreparedLight p{};
    p.type = light.Type;
    // Kept without the material factor, for draws where the vertex colour takes the material's
    // place; Process picks one of the two sets.
    p.lightDiffuseR = light.Diffuse.r;
    p.lightDiffuseG = light.Diffuse.g;
    p.lightDiffuseB = light.Diffuse.b;
    p.diffuseR = light.Diffuse.r * material.Diffuse.r;
    p.diffuseG = light.Diffuse.g * material.Diffuse.g;
    p.diffuseB = light.Diffuse.b * material.Diffuse.b;
    p.ambientR = light.Ambient.r * material.Ambient.r;
    p.ambientG = light.Ambient.g * material.Ambient.g;
    p.ambientB = light.Ambient.b * material.Ambient.b;
    p.range = light.Range;
    p.attenuation0 = light.Attenuation0;
    p.attenuation1 = light.Attenuation1;
    p.attenuation2 = light.Attenuation2;
    // Theta and Phi are full cone angles, so half of each is compared with the angle from the
    // axis: a Phi of 90 degrees gives cos 45, about 0.707.
    p.cosHalfTheta = std::cos(light.Theta * 0.5f);
    p.cosHalfPhi = std::cos(light.Phi * 0.5f);
    p.falloff = light.Falloff;
    const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
    float viewDirection[3];
    TransformDirection(direction, view.m, viewDirection);
    Normalize(viewDirection);
    if (light.Type == D3DLIGHT_DIRECTIONAL) {
      // An ambient part of a directional light lights every vertex alike.
      baseR_ += p.ambientR;
      baseG_ += p.ambientG;
      baseB_ += p.ambientB;
      // A light's direction points away from it, but the dot product with the normal needs the
      // vector towards it.
      p.dx = -viewDirection[0];
      p.dy = -viewDirection[1];
      p.dz = -viewDirection[2];
    } else {
      const float position[3] = {light.Position.x, light.Position.y, light.Position.z};
      float viewPosition[3];
      TransformPoint(position, view.m, viewPosition);
      p.px = viewPosition[0];
      p.py = viewPosition[1];
      p.pz = viewPosition[2];
      p.sx = viewDirection[0];
      p.sy = viewDirection[1];
      p.sz = viewDirection[2];
      needsViewPosition_ = true;
    }
    lights_.push_back(p);
  }
}

// The position is read from the first bytes of the vertex, so vertex must point at its start.
// Texture coordinates pass through untransformed.
void VertexProcessor::Process(const BYTE* vertex, ProcessedVertex& out) const {
  const float x = ReadFloat(vertex);
  const float y = ReadFloat(vertex + 4);
  const float z = ReadFloat(vertex + 8);
  if (layout_.texCoordOffset >= 0) {
    out.u = ReadFloat(vertex + layout_.texCoordOffset);
    out.v = ReadFloat(vertex + layout_.texCoordOffset + 4);
  } else {
    out.u = 0.0f;
    out.v = 0.0f;
  }
  // Without a colour in the vertex, white stands in.
  float diffuseR = 1.0f, diffuseG = 1.0f, diffuseB = 1.0f, diffuseA = 1.0f;
  if (layout_.diffuseOffset >= 0) {
    UnpackColor(ReadDword(vertex + layout_.diffuseOffset), diffuseR, diffuseG, diffuseB, diffuseA);
  }
  if (layout_.pretransformed) {
    out.x = x;
    out.y = y;
    out.z = z;
    // For pre-transformed vertices the fourth float is already 1/w, so out.w holds the reciprocal
    // here and not w.
    out.w = ReadFloat(vertex + 12);
    out.r = diffuseR;
    out.g = diffuseG;
    out.b = diffuseB;
    out.a = diffuseA;
    return;
  }
  const auto& m = worldViewProjection_;
  out.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
  out.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
  out.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
  out.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
  if (!lighting_) {
    out.r = diffuseR;
    out.g = diffuseG;
    out.b = diffuseB;
    out.a = diffuseA;
    return;
  }

  // Without a normal this stays zero, so the vertex receives only the emissive and ambient terms.
  float n[3] = {0.0f, 0.0f, 0.0f};
  if (layout_.normalOffset >= 0) {
    const BYTE* p = vertex + layout_.normalOffset;
    const float nx = ReadFloat(p), ny = ReadFloat(p + 4), nz = ReadFloat(p + 8);
    const auto& k = normalMatrix_;
    n[0] = nx * k[0][0] + ny * k[1][0] + nz * k[2][0];
    n[1] = nx * k[0][1] + ny * k[1][1] + nz * k[2][1];
    n[2] = nx * k[0][2] + ny * k[1][2] + nz * k[2][2];
    if (normalize_) {
      Normalize(n);
    }
  }
  float viewPosition[3] = {0.0f, 0.0f, 0.0f};
  if (needsViewPosition_) {
    const float position[3] = {x, y, z};
    TransformPoint(position, worldView_, viewPosition);
  }

  float r = baseR_, g = baseG_, b = baseB_;
  for (const PreparedLight& light : lights_) {
    float lx = light.dx, ly = light.dy, lz = light.dz;
    float scale = 1.0f;
    if (light.type != D3DLIGHT_DIRECTIONAL) {
      lx = light.px - viewPosition[0];
      ly = light.py - viewPosition[1];
      lz = light.pz - viewPosition[2];
      const float distance = std::sqrt(lx * lx + ly * ly + lz * lz);
      // Beyond its range a light gives nothing, not even its ambient part.
      if (distance > light.range) {
        continue;
      }
      // A light exactly at the vertex has no direction; the vector stays zero and only its ambient
      // part counts.
      if (distance > 0.0f) {
        lx /= distance;
        ly /= distance;
        lz /= distance;
      }
      const float denominator = light.attenuation0 + light.attenuation1 * distance +
                                light.attenuation2 * distance * distance;
      // Attenuations of 1, 0.5 and 0 at distance 2 give 1 / (1 + 1) = 0.5. A denominator that
      // isn't positive means no attenuation.
      scale = denominator > 0.0f ? 1.0f / denominator : 1.0f;
      if (light.type == D3DLIGHT_SPOT) {
        // The two vectors point opposite ways, so the sign is turned to make rho 1 on the cone's
        // axis.
        const float rho = -(lx * light.sx + ly * light.sy + lz * light.sz);
        if (rho <= light.cosHalfPhi) {
          scale = 0.0f;
        } else if (rho <= light.cosHalfTheta) {
          // Fades from the outer cone to the inner: with cosines 0.5 and 0.9, rho = 0.7 gives t =
          // 0.5, and a falloff of 2 makes it 0.25. Equal cosines never get here, so the divisor
          // isn't zero.
          const float t = (rho - light.cosHalfPhi) / (light.cosHalfTheta - light.cosHalfPhi);
          scale *= light.falloff == 1.0f ? t : std::pow(t, light.falloff);
        }
      }
      // Added before the facing test, since ambient light reaches surfaces turned away too.
      r += light.ambientR * scale;
      g += light.ambientG * scale;
      b += light.ambientB * scale;
    }
    const float dot = n[0] * lx + n[1] * ly + n[2] * lz;
    if (dot > 0.0f) {
      const float s = dot * scale;
      if (vertexDiffuseIsMaterial_) {
        r += light.lightDiffuseR * diffuseR * s;
        g += light.lightDiffuseG * diffuseG * s;
        b += light.lightDiffuseB * diffuseB * s;
      } else {
        r += light.diffuseR * s;
        g += light.diffuseG * s;
        b += light.diffuseB * s;
      }
    }
  }
  // Clamped only after the sum, so the order of the lights doesn't cut any of them short.
  out.r = Clamp01(r);
  out.g = Clamp01(g);
  out.b = Clamp01(b);
  out.a = Clamp01(vertexDiffuseIsMaterial_ ? diffuseA : alpha_);
}

}  // namespace ardentis::d3d8::software
