#pragma once

// The OpenGL device's memory of what it last gave OpenGL of the fixed-function state: the
// render states it maps, the transforms, the material and the lights, texture stage 0, and
// where the vertex arrays point. A draw sends only what differs, so that repeated draws with
// unchanged state send nothing but the draw. Every call needs the context current.

#include <cstddef>
#include <cstdint>

#include "platform/d3d8/DeviceState.h"
#include "platform/d3d8/VertexFormat.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/gl/EglContext.h"
#include "platform/d3d8/gl/GlFunctions.h"
#include "platform/d3d8/gl/GlResources.h"
#include "platform/d3d8/gl/GlStateMapping.h"

namespace ardentis::d3d8::gl {

using GlStateValues = StateValues<GlTexture, GlVertexBuffer, GlIndexBuffer>;

class GlStateCache {
 public:
  explicit GlStateCache(const GlContext& context) : context_(context) {}

  // Sets the context state the cache relies on and never changes, and makes the opaque white
  // texture that stage 0 reads without a texture of its own.
  void Start();
  // Deletes what Start made.
  void Destroy();

  // Nothing is known any more: the next draw sends every piece (a new back buffer).
  void Forget();

  // Before a draw of `layout`: sends what differs from the last draw. `changes` are the
  // pieces the front end saw change since; width and height are the back buffer's.
  void PrepareDraw(const GlStateValues& state, StateChanges changes, const VertexLayout& layout,
                   UINT width, UINT height);

  // Points the vertex arrays into the bound stream, its vertex 0 at byte `offset`.
  void BindStream(const GlStateValues& state, const VertexLayout& layout, std::size_t offset);
  // Points the vertex arrays at pre-transformed vertices in client memory: four floats of
  // position, a BGRA colour and two texture coordinates each, `stride` bytes apart.
  void BindScreenVertices(GLsizei stride, const float* position, const std::uint32_t* color,
                          const float* texCoord);

 private:
  void Enable(GLenum capability, bool on) const;
  void PrepareRenderStates(const DWORD* rs, const VertexLayout& layout, bool first);
  void PreparePixelSpace(UINT width, UINT height);
  void PrepareTransforms(const GlStateValues& state, UINT width, UINT height);
  void SendMaterial(const D3DMATERIAL8& material) const;
  void SendLights(const GlStateValues& state) const;
  void PrepareTexture(const GlStateValues& state, bool first);
  void BindColorAndTexCoord(const VertexLayout& layout, GLsizei stride, const void* color,
                            const void* texCoord) const;

  // What OpenGL was last given.
  struct Applied {
    bool valid = false;
    bool pretransformed = false;
    DWORD cullMode = 0;
    bool alphaTest = false;
    DWORD alphaFunc = 0, alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = 0, destBlend = 0;
    bool lighting = false;
    bool normalize = false;
    bool colorMaterial = false;
    D3DCOLOR ambient = 0;
    bool textureEnabled = false;
    bool combinerValid = false;
    Combiner combiner;
    // Vertex arrays: where they point.
    GLuint stream = 0;
    std::size_t offset = 0;
    UINT stride = 0;
    DWORD fvf = 0;
    bool clientArrays = false;
  };

  const GlContext& context_;
  GLuint white_ = 0;
  Applied applied_;
  // The pieces that must be sent again at the next draw.
  StateChanges dirty_ = StateChanges().set();
  bool pixelSpace_ = false;  // the matrices are the pre-transformed vertices' pixel space
};

}  // namespace ardentis::d3d8::gl
