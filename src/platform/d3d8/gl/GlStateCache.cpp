/*
 * Brings OpenGL's fixed-function state in line with Direct3D's before a draw, sending what differs
 * from the state sent before. Start makes the lasting settings; PrepareDraw then compares render
 * states and combiner settings by value with applied_, and tracks matrices, lights and material by
 * the bits in dirty_. The render states come first because the later steps read the lighting
 * result from applied_ and may find the material bit newly set. BindStream or BindScreenVertices
 * points OpenGL at the vertices. All of it relies on applied_ matching the context; Forget drops
 * that record.
 */
#include "platform/d3d8/gl/GlStateCache.h"

#include <algorithm>

#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/DeviceMath.h"

namespace ardentis::d3d8::gl {

void GlStateCache::Start() {
  const GlFunctions& gl = context_.gl();
  gl.ShadeModel(GL_SMOOTH);
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  gl.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  // Both name a winding as the triangle looks on the screen: the read-back rows are flipped
  // so that OpenGL's upward window shows the same picture as Direct3D's downward screen,
  // and a triangle that runs clockwise on one runs clockwise on the other. Clockwise is the
  // front, which Direct3D's default culling keeps.
  gl.FrontFace(GL_CW);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.ClientActiveTexture(GL_TEXTURE0);
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.GenTextures(1, &white_);
  gl.BindTexture(GL_TEXTURE_2D, white_);
  const std::uint32_t texel = 0xFFFFFFFFu;
  // One level and unfiltered sampling make the 1x1 texture complete; OpenGL's default minification
  // filter would ask for mipmaps.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &texel);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  for (GLenum operand : {GL_OPERAND0_RGB, GL_OPERAND1_RGB}) {
    gl.TexEnvi(GL_TEXTURE_ENV, operand, GL_SRC_COLOR);
  }
  for (GLenum operand : {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA}) {
    gl.TexEnvi(GL_TEXTURE_ENV, operand, GL_SRC_ALPHA);
  }
}

void GlStateCache::Destroy() {
  context_.gl().DeleteTextures(1, &white_);
  white_ = 0;
}

// pixelSpace_ may keep its value: with every bit set, both the pixel and the transform path send
// their matrices again.
void GlStateCache::Forget() {
  applied_ = Applied{};
  dirty_.set();
}

void GlStateCache::Enable(GLenum capability, bool on) const {
  const GlFunctions& gl = context_.gl();
  on ? gl.Enable(capability) : gl.Disable(capability);
}

// Bits in changes are added to those left from earlier draws, since a draw may not consume all of
// them: an unlit or pretransformed draw leaves light and material changes waiting for the next lit
// one.
void GlStateCache::PrepareDraw(const GlStateValues& state, StateChanges changes,
                               const VertexLayout& layout, UINT width, UINT height) {
  // Read before PrepareRenderStates, which sets valid.
  const bool first = !applied_.valid;
  dirty_ |= changes;
  if (first) {
    dirty_.set();
  }
  PrepareRenderStates(state.renderStates, layout, first);
  if (layout.pretransformed) {
    PreparePixelSpace(width, height);
  } else {
    PrepareTransforms(state, width, height);
  }
  PrepareTexture(state, first);
}

void GlStateCache::PrepareRenderStates(const DWORD* rs, const VertexLayout& layout, bool first) {
  const GlFunctions& gl = context_.gl();
  if (first || layout.pretransformed != applied_.pretransformed) {
    // Pre-transformed vertices are not clipped by depth.
    Enable(GL_DEPTH_CLAMP, layout.pretransformed);
  }
  if (first || rs[D3DRS_CULLMODE] != applied_.cullMode) {
    // With clockwise as front, D3DCULL_CW drops front faces and D3DCULL_CCW back faces; any other
    // mode switches culling off.
    Enable(GL_CULL_FACE, rs[D3DRS_CULLMODE] == D3DCULL_CCW || rs[D3DRS_CULLMODE] == D3DCULL_CW);
    gl.CullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
  }
  const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
  if (first || alphaTest != applied_.alphaTest) {
    Enable(GL_ALPHA_TEST, alphaTest);
  }
  if (first || rs[D3DRS_ALPHAFUNC] != applied_.alphaFunc ||
      rs[D3DRS_ALPHAREF] != applied_.alphaRef) {
    GLenum func;
    float ref;
    AlphaTest(rs[D3DRS_ALPHAFUNC], rs[D3DRS_ALPHAREF], func, ref);
    gl.AlphaFunc(func, ref);
  }
  const bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
  if (first || blend != applied_.blend) {
    Enable(GL_BLEND, blend);
  }
  if (first || rs[D3DRS_SRCBLEND] != applied_.srcBlend ||
      rs[D3DRS_DESTBLEND] != applied_.destBlend) {
    gl.BlendFunc(BlendFactor(rs[D3DRS_SRCBLEND], GL_ONE),
                 BlendFactor(rs[D3DRS_DESTBLEND], GL_ZERO));
  }
  const bool lighting = rs[D3DRS_LIGHTING] != FALSE && !layout.pretransformed;
  if (first || lighting != applied_.lighting) {
    Enable(GL_LIGHTING, lighting);
  }
  const bool normalize = rs[D3DRS_NORMALIZENORMALS] != FALSE;
  if (first || normalize != applied_.normalize) {
    Enable(GL_NORMALIZE, normalize);
  }
  // A negative offset means the vertex has no such field; without a diffuse colour the material's
  // own is used.
  const bool colorMaterial =
      lighting && rs[D3DRS_COLORVERTEX] != FALSE && layout.diffuseOffset >= 0;
  if (first || colorMaterial != applied_.colorMaterial) {
    Enable(GL_COLOR_MATERIAL, colorMaterial);
    // Tracking the vertex colour overwrote the material's diffuse colour.
    dirty_.set(kMaterialChanged);
  }
  if (first || rs[D3DRS_AMBIENT] != applied_.ambient) {
    float ambient[4];
    UnpackColor(rs[D3DRS_AMBIENT], ambient[0], ambient[1], ambient[2], ambient[3]);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  }
  applied_.valid = true;
  applied_.pretransformed = layout.pretransformed;
  applied_.cullMode = rs[D3DRS_CULLMODE];
  applied_.alphaTest = alphaTest;
  applied_.alphaFunc = rs[D3DRS_ALPHAFUNC];
  applied_.alphaRef = rs[D3DRS_ALPHAREF];
  applied_.blend = blend;
  applied_.srcBlend = rs[D3DRS_SRCBLEND];
  applied_.destBlend = rs[D3DRS_DESTBLEND];
  applied_.lighting = lighting;
  applied_.normalize = normalize;
  applied_.colorMaterial = colorMaterial;
  applied_.ambient = rs[D3DRS_AMBIENT];
}

void GlStateCache::PreparePixelSpace(UINT width, UINT height) {
  // Width and height are not compared, so a new size must come with kProjectionChanged to reach
  // the matrix.
  if (pixelSpace_ && !dirty_.test(kProjectionChanged)) {
    return;
  }
  const GlFunctions& gl = context_.gl();
  const D3DMATRIX projection = PixelProjection(width, height);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadMatrixf(&projection.m[0][0]);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  pixelSpace_ = true;
  dirty_.reset(kProjectionChanged);
}

// A Direct3D matrix in memory is OpenGL's column-major form of its transpose, so row
// vectors times it are OpenGL's matrix times column vectors: it loads as it is.
void GlStateCache::PrepareTransforms(const GlStateValues& state, UINT width, UINT height) {
  const GlFunctions& gl = context_.gl();
  const bool lighting = applied_.lighting;
  // Back from pixel space: every transform goes again.
  if (pixelSpace_) {
    dirty_.set(kWorldChanged).set(kViewChanged).set(kProjectionChanged);
    pixelSpace_ = false;
  }
  if (dirty_.test(kProjectionChanged)) {
    const D3DMATRIX projection = Multiply(state.projection, ClipFixUp(width, height));
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(&projection.m[0][0]);
    // Everything below loads into the modelview matrix, so that mode must be restored.
    gl.MatrixMode(GL_MODELVIEW);
  }
  // Light positions are kept in eye space, taken through the modelview matrix when they
  // are given: they are given with the view alone.
  const bool lightsChanged = dirty_.test(kViewChanged) || dirty_.test(kLightsChanged);
  if (lighting && lightsChanged) {
    gl.LoadMatrixf(&state.view.m[0][0]);
    SendLights(state);
    // The modelview matrix now holds the view alone, so world times view must go again even when
    // the world did not change.
    dirty_.set(kWorldChanged).reset(kViewChanged).reset(kLightsChanged);
  } else if (dirty_.test(kViewChanged)) {
    // The lights were given with another view; they go again when lighting is on.
    dirty_.set(kWorldChanged).set(kLightsChanged).reset(kViewChanged);
  }
  if (dirty_.test(kWorldChanged)) {
    const D3DMATRIX worldView = Multiply(state.world, state.view);
    gl.LoadMatrixf(&worldView.m[0][0]);
  }
  if (lighting && dirty_.test(kMaterialChanged)) {
    SendMaterial(state.material);
    dirty_.reset(kMaterialChanged);
  }
  // The light and material bits are cleared only where they were sent, so changes made while
  // lighting is off survive.
  dirty_.reset(kWorldChanged).reset(kProjectionChanged);
}

void GlStateCache::SendMaterial(const D3DMATERIAL8& m) const {
  const GlFunctions& gl = context_.gl();
  const GLfloat ambient[4] = {m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a};
  const GLfloat diffuse[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
  const GLfloat emissive[4] = {m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
  const GLfloat none[4] = {0, 0, 0, 1};
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  // This value has no effect while GL_COLOR_MATERIAL is enabled, as the vertex colour drives the
  // diffuse colour then; this is why a switch of the tracking sets the material bit.
  gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
  // Direct3D draws no highlights here, as the software device.
  gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
}

// The first eight enabled lights, in index order, as OpenGL's lights 0 to 7.
void GlStateCache::SendLights(const GlStateValues& state) const {
  const GlFunctions& gl = context_.gl();
  GLenum next = GL_LIGHT0;
  for (const auto& [index, slot] : state.lights) {
    // Disabled slots take no OpenGL light: with only slots 0 and 3 enabled, slot 3 becomes
    // GL_LIGHT1.
    if (!slot.enabled || next > GL_LIGHT0 + kMaxActiveLights - 1) {
      continue;
    }
    const D3DLIGHT8& l = slot.light;
    const GLenum light = next++;
    gl.Enable(light);
    const GLfloat diffuse[4] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
    const GLfloat ambient[4] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
    const GLfloat none[4] = {0, 0, 0, 1};
    gl.Lightfv(light, GL_DIFFUSE, diffuse);
    gl.Lightfv(light, GL_AMBIENT, ambient);
    gl.Lightfv(light, GL_SPECULAR, none);
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
      // Towards the light, at infinity.
      const GLfloat position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
      // The fourth component 0 marks a direction: light travelling along (0, -1, 0) gets the
      // position (0, 1, 0, 0).
      gl.Lightfv(light, GL_POSITION, position);
      gl.Lightf(light, GL_SPOT_CUTOFF, 180.0f);
      continue;
    }
    const GLfloat position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
    gl.Lightfv(light, GL_POSITION, position);
    const bool noAttenuation =
        l.Attenuation0 == 0.0f && l.Attenuation1 == 0.0f && l.Attenuation2 == 0.0f;
    // The light is divided by constant + linear * d + quadratic * d * d; with all three 0 this
    // would divide by 0, and a constant of 1 leaves the light undimmed.
    gl.Lightf(light, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0);
    gl.Lightf(light, GL_LINEAR_ATTENUATION, l.Attenuation1);
    gl.Lightf(light, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
    if (l.Type == D3DLIGHT_SPOT) {
      // OpenGL's cone has one edge: the outer one, with the fall-off as its exponent.
      const GLfloat direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
      gl.Lightfv(light, GL_SPOT_DIRECTION, direction);
      // Phi spans the whole cone in radians, while OpenGL wants half of it in degrees: a Phi of 1
      // gives about 28.65. OpenGL accepts 0 to 90, or 180 for no cone.
      const float degrees = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
      gl.Lightf(light, GL_SPOT_CUTOFF, degrees);
      gl.Lightf(light, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
    } else {
      gl.Lightf(light, GL_SPOT_CUTOFF, 180.0f);
    }
  }
  // Lights enabled by an earlier call would keep shining: with three in use, GL_LIGHT3 to
  // GL_LIGHT7 are switched off.
  for (GLenum light = next; light < GL_LIGHT0 + kMaxActiveLights; ++light) {
    gl.Disable(light);
  }
}

void GlStateCache::PrepareTexture(const GlStateValues& state, bool first) {
  const GlFunctions& gl = context_.gl();
  const DWORD* stage = state.stageStates[0];
  const Combiner combiner = CombinerOf(stage, state.renderStates[D3DRS_TEXTUREFACTOR]);
  // A reference, so applied_.combiner may be overwritten only after the last comparison.
  const Combiner& old = applied_.combiner;
  if (first || combiner.enabled != applied_.textureEnabled) {
    Enable(GL_TEXTURE_2D, combiner.enabled);
    applied_.textureEnabled = combiner.enabled;
  }
  if (!combiner.enabled) {
    return;
  }
  // The combiner's settings stay in OpenGL while texturing is off; they are known once
  // they were all sent.
  first = !applied_.combinerValid;
  if (first || combiner.colorMode != old.colorMode) {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, combiner.colorMode);
  }
  if (first || combiner.alphaMode != old.alphaMode) {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, combiner.alphaMode);
  }
  const GLenum colorSources[2] = {GL_SRC0_RGB, GL_SRC1_RGB};
  const GLenum alphaSources[2] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA};
  for (int i = 0; i < 2; ++i) {
    if (first || combiner.colorSource[i] != old.colorSource[i]) {
      gl.TexEnvi(GL_TEXTURE_ENV, colorSources[i], combiner.colorSource[i]);
    }
    if (first || combiner.alphaSource[i] != old.alphaSource[i]) {
      gl.TexEnvi(GL_TEXTURE_ENV, alphaSources[i], combiner.alphaSource[i]);
    }
  }
  if (first || combiner.colorScale != old.colorScale) {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, static_cast<GLint>(combiner.colorScale));
  }
  if (first || combiner.alphaScale != old.alphaScale) {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, static_cast<GLint>(combiner.alphaScale));
  }
  if (first || combiner.constant != old.constant) {
    float constant[4];
    UnpackColor(combiner.constant, constant[0], constant[1], constant[2], constant[3]);
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
  }
  applied_.combiner = combiner;
  applied_.combinerValid = true;
  // Runs at every textured draw, even with an unchanged combiner, because Bind also uploads levels
  // changed since. Without a texture the white texel stands in, so a product with it leaves the
  // other argument unchanged.
  if (GlTexture* texture = state.textures[0].Get()) {
    texture->Bind(SamplerOf(stage));
  } else {
    gl.BindTexture(GL_TEXTURE_2D, white_);
  }
}

void GlStateCache::BindStream(const GlStateValues& state, const VertexLayout& layout,
                              std::size_t offset) {
  const GlFunctions& gl = context_.gl();
  // Comes before the early return: it uploads changed contents, and the pointer calls below record
  // the buffer bound to GL_ARRAY_BUFFER at that time.
  const GLuint name = state.stream->Store().Bind(GL_ARRAY_BUFFER);
  const DWORD fvf = state.vertexShader;
  // The pointers depend only on buffer, offset, stride and vertex format, so equal values mean
  // nothing to send, unless client arrays replaced them in between.
  if (!applied_.clientArrays && applied_.stream == name && applied_.offset == offset &&
      applied_.stride == state.stride && applied_.fvf == fvf && applied_.stream != 0) {
    return;
  }
  const auto stride = static_cast<GLsizei>(state.stride);
  // With a buffer bound, OpenGL reads the pointer as a byte offset into it: offset 96 and a field
  // at 12 give 108.
  auto at = [offset](int field) {
    return reinterpret_cast<const void*>(offset + static_cast<std::size_t>(field));
  };
  gl.VertexPointer(3, GL_FLOAT, stride, at(0));
  if (layout.normalOffset >= 0) {
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.NormalPointer(GL_FLOAT, stride, at(layout.normalOffset));
  } else {
    gl.DisableClientState(GL_NORMAL_ARRAY);
    // Vertices without an array take the current normal, whose value is undefined after drawing
    // with a normal array; it is therefore set anew.
    gl.Normal3f(0.0f, 0.0f, 0.0f);
  }
  // For an absent field the negative offset makes a meaningless pointer, which is not used because
  // the layout is tested first.
  BindColorAndTexCoord(layout, stride, at(layout.diffuseOffset), at(layout.texCoordOffset));
  applied_.clientArrays = false;
  applied_.stream = name;
  applied_.offset = offset;
  applied_.stride = state.stride;
  applied_.fvf = fvf;
}

void GlStateCache::BindScreenVertices(GLsizei stride, const float* position,
                                      const std::uint32_t* color, const float* texCoord) {
  const GlFunctions& gl = context_.gl();
  // With no buffer bound, the pointers are real addresses, so the arrays must stay alive and in
  // place until the draw call returns.
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.VertexPointer(4, GL_FLOAT, stride, position);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  // Only the sign of the offsets is read: 0 just says that both fields are there.
  VertexLayout layout;
  layout.diffuseOffset = 0;
  layout.texCoordOffset = 0;
  BindColorAndTexCoord(layout, stride, color, texCoord);
  // Leaves the recorded stream in applied_ as it was, but makes the next BindStream send all its
  // pointers again.
  applied_.clientArrays = true;
}

void GlStateCache::BindColorAndTexCoord(const VertexLayout& layout, GLsizei stride,
                                        const void* color, const void* texCoord) const {
  const GlFunctions& gl = context_.gl();
  if (layout.diffuseOffset >= 0) {
    gl.EnableClientState(GL_COLOR_ARRAY);
    // A size of GL_BGRA fits D3DCOLOR in little-endian memory: 0xFF204060 lies there as 60 40 20
    // FF, blue first.
    gl.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, color);
  } else {
    gl.DisableClientState(GL_COLOR_ARRAY);
    // The current colour is undefined after drawing with a colour array, so white is set whenever
    // the array goes off.
    gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (layout.texCoordOffset >= 0) {
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.TexCoordPointer(2, GL_FLOAT, stride, texCoord);
  } else {
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

}  // namespace ardentis::d3d8::gl
