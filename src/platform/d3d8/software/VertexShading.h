#pragma once

// Fixed-function transform and lighting of the software device for the program's fan vertex
// (format 0x112: position, normal, one texture coordinate). Everything that does not change
// within a draw call (the combined matrix, the normal matrix, the lights in view space, the
// ambient and emissive base colour) is worked out once in Prepare, so that shading a vertex
// is one 4 × 4 transform, one 3 × 3 normal transform and one dot product per light.
//
// Lighting follows the fixed-function formula for directional lights, in view space:
//   colour = Me + Ma × (Ga + Σ La) + Σ max(0, N · −Dir) × Ld × Md, each channel clamped to 0 … 1,
//   alpha  = Md.a clamped to 0 … 1,
// where N is the normal transformed by the inverse transpose of world × view (renormalised
// only when asked), Dir the light direction transformed by view and normalised, M the
// material, L a light and Ga the ambient render state. Specular highlights are not computed
// (the program leaves them off). With lighting off the vertex is opaque white: the format
// has no colour of its own.

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/RasterTypes.h"

namespace ardentis::d3d8::software {

inline constexpr unsigned kMaxLights = 8;
inline constexpr unsigned kXyzNormalTex1Size = 32;      // format 0x112
inline constexpr unsigned kXyzrhwDiffuseTex1Size = 28;  // format 0x144

// The device state the vertex stage reads at a draw call.
struct ShadingState {
  D3DMATRIX world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  D3DMATRIX view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  D3DMATRIX projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  bool lighting = true;           // D3DRS_LIGHTING
  bool normalizeNormals = false;  // D3DRS_NORMALIZENORMALS
  D3DCOLOR ambient = 0;           // D3DRS_AMBIENT (its alpha is not used)
  D3DMATERIAL8 material{};
  // The enabled lights; only the first kMaxLights count. Only directional lights shine
  // (the program uses no other kind); point and spot lights are passed over.
  const D3DLIGHT8* lights = nullptr;
  unsigned lightCount = 0;
};

class VertexShader {
 public:
  // Once per draw call, from the state at that call. Copies what it needs; the state may
  // change afterwards.
  void Prepare(const ShadingState& state);

  void Shade(const float position[3], const float normal[3], const float texCoord[2],
             ShadedVertex& out) const;

  // A vertex of format 0x112 as it lies in a vertex buffer (kXyzNormalTex1Size bytes, any
  // alignment).
  void ShadeXyzNormalTex1(const void* vertex, ShadedVertex& out) const;

 private:
  struct Light {
    float dx, dy, dz;  // view space, towards the light, unit length
    float r, g, b;     // light diffuse × material diffuse
  };

  float worldViewProjection_[4][4] = {};
  float normalMatrix_[3][3] = {};  // inverse transpose of world × view, applied as n · M
  Light lights_[kMaxLights] = {};
  unsigned lightCount_ = 0;
  float baseR_ = 1, baseG_ = 1, baseB_ = 1;  // Me + Ma × (Ga + Σ La); white when unlit
  float alpha_ = 1;
  bool lighting_ = false;
  bool normalize_ = false;
};

// A pre-transformed vertex of format 0x144 (x, y, z, rhw, ARGB diffuse, u, v;
// kXyzrhwDiffuseTex1Size bytes, any alignment) as the pixel stage takes it.
void FetchXyzrhwDiffuseTex1(const void* vertex, ShadedVertex& out);

// The ARGB colour as four channels 0 … 1.
Color4 UnpackColor(D3DCOLOR color);

}  // namespace ardentis::d3d8::software
