#pragma once

// How Direct3D's fixed-function state reads in OpenGL's terms: blend factors, the alpha test,
// texture stage 0 as OpenGL's combiner, sampling, and the projections from Direct3D's clip and
// pixel spaces to OpenGL's. Pure functions; the device sends what they give.

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/gl/GlFunctions.h"

namespace ardentis::d3d8::gl {

GLenum BlendFactor(DWORD blend, GLenum fallback);

// Direct3D tests the alpha as an 8-bit value against the reference; OpenGL compares the
// unrounded alpha. Moving the reference by half a step makes the two agree for the ordering
// tests.
void AlphaTest(DWORD func, DWORD ref, GLenum& glFunc, float& glRef);

// How texture stage 0 is set up in OpenGL's combiner.
struct Combiner {
  bool enabled = false;  // false: texturing off, the fragment is the vertex colour
  GLint colorMode = GL_MODULATE, alphaMode = GL_MODULATE;
  GLint colorSource[2] = {GL_TEXTURE, GL_PRIMARY_COLOR};
  GLint alphaSource[2] = {GL_TEXTURE, GL_PRIMARY_COLOR};
  GLfloat colorScale = 1.0f, alphaScale = 1.0f;
  D3DCOLOR constant = 0;  // GL_CONSTANT: the texture factor, or black for the specular colour
  friend bool operator==(const Combiner&, const Combiner&) = default;
};

// Stage 0's states and the texture factor as a combiner.
Combiner CombinerOf(const DWORD stage[D3DTSS_STATECOUNT], D3DCOLOR textureFactor);

// The sampling state of a texture as OpenGL keeps it, on the texture object.
struct GlSamplerParameters {
  GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;  // OpenGL's defaults
  GLint magFilter = GL_LINEAR;
  GLint wrapS = GL_REPEAT;
  GLint wrapT = GL_REPEAT;
  friend bool operator==(const GlSamplerParameters&, const GlSamplerParameters&) = default;
};

GlSamplerParameters SamplerOf(const DWORD stage[D3DTSS_STATECOUNT]);

// Direct3D's clip space to OpenGL's, applied after the projection: depth 0 … w becomes
// −w … w, and the picture moves half a pixel right and down, because Direct3D samples a
// pixel at its whole-numbered corner where OpenGL samples its centre.
D3DMATRIX ClipFixUp(UINT width, UINT height);

// Pre-transformed positions are pixels from the top-left with depth 0 … 1; this maps them to
// OpenGL's clip space with the same half-pixel move.
D3DMATRIX PixelProjection(UINT width, UINT height);

}  // namespace ardentis::d3d8::gl
