#pragma once

// Fixed-function vertex processing of the software device: fetch from the vertex format,
// transform by world, view and projection, and light with the material, the ambient render
// state and up to eight lights (directional, point and spot; diffuse and ambient terms; no
// specular highlights). Pre-transformed vertices (D3DFVF_XYZRHW) pass through with their
// colour. One processor is prepared per draw call from the device state, then processes
// vertices one at a time.

#include <cstdint>
#include <vector>

#include "platform/d3d8/VertexFormat.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/RasterTypes.h"

namespace ardentis::d3d8::software {

// A transformed and lit vertex, what the post-transform cache keeps and the rasterisation
// stage takes: clip space (x, y, z, w) for transformed vertices; for pre-transformed ones the
// screen position in pixels, z, and rhw (1/w); the diffuse colour and texture coordinate.
using ProcessedVertex = ShadedVertex;

struct LightingState {
  bool lighting = true;
  bool normalizeNormals = false;
  bool colorVertex = true;
  D3DCOLOR ambient = 0;
  D3DMATERIAL8 material{};
  std::vector<D3DLIGHT8> lights;  // the enabled lights, at most eight
};

class VertexProcessor {
 public:
  void Prepare(const VertexLayout& layout, const D3DMATRIX& world, const D3DMATRIX& view,
               const D3DMATRIX& projection, const LightingState& lighting);

  void Process(const BYTE* vertex, ProcessedVertex& out) const;

 private:
  struct PreparedLight {
    D3DLIGHTTYPE type;
    float dx, dy, dz;                    // view space: towards the light (directional)
    float px, py, pz;                    // view space position (point, spot)
    float sx, sy, sz;                    // view space spot direction (from the light)
    float diffuseR, diffuseG, diffuseB;  // light diffuse × material diffuse
    float ambientR, ambientG, ambientB;  // light ambient × material ambient
    float range, attenuation0, attenuation1, attenuation2;
    float cosHalfTheta, cosHalfPhi, falloff;
    float lightDiffuseR, lightDiffuseG, lightDiffuseB;
  };

  VertexLayout layout_;
  float worldViewProjection_[4][4];
  float worldView_[4][4];
  float normalMatrix_[3][3];
  bool lighting_ = false;
  bool normalize_ = false;
  bool vertexDiffuseIsMaterial_ = false;  // the vertex colour replaces the material diffuse
  bool needsViewPosition_ = false;
  float baseR_, baseG_, baseB_;  // emissive + material ambient × global ambient
  float alpha_;                  // material diffuse alpha
  std::vector<PreparedLight> lights_;
};

}  // namespace ardentis::d3d8::software
