/*
 * Holds the device's OpenGL calls as plain function pointers that two lists generate. Each list
 * entry gives a name without its gl prefix and a pointer type, and is expanded twice: here into a
 * member of GlFunctions, and in the loader into a lookup that fills this member. An entry added to
 * a list therefore needs no second edit. Functions() hands out the one filled table, and callers
 * go through it as in gl.BindTexture(...). The complete flag sums up the required list alone, so
 * an optional pointer must be tested where it is called.
 */
#pragma once

// The OpenGL entry points the OpenGL device calls, looked up once through eglGetProcAddress so
// that the runtime links against libEGL alone and works with whichever vendor library EGL
// picks for a display. The table is the same for every context.

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace ardentis::d3d8::gl {

// Name, type. Every one of these must be there for the device to run.
#define ARDENTIS_GL_REQUIRED_FUNCTIONS(X)                      \
  X(GetString, decltype(&::glGetString))                       \
  X(GetIntegerv, decltype(&::glGetIntegerv))                   \
  X(GetError, decltype(&::glGetError))                         \
  X(Enable, decltype(&::glEnable))                             \
  X(Disable, decltype(&::glDisable))                           \
  X(Viewport, decltype(&::glViewport))                         \
  X(ClearColor, decltype(&::glClearColor))                     \
  X(Clear, decltype(&::glClear))                               \
  X(Scissor, decltype(&::glScissor))                           \
  X(CullFace, decltype(&::glCullFace))                         \
  X(FrontFace, decltype(&::glFrontFace))                       \
  X(AlphaFunc, decltype(&::glAlphaFunc))                       \
  X(BlendFunc, decltype(&::glBlendFunc))                       \
  X(ColorMask, decltype(&::glColorMask))                       \
  X(MatrixMode, decltype(&::glMatrixMode))                     \
  X(LoadMatrixf, decltype(&::glLoadMatrixf))                   \
  X(LoadIdentity, decltype(&::glLoadIdentity))                 \
  X(Lightfv, decltype(&::glLightfv))                           \
  X(Lightf, decltype(&::glLightf))                             \
  X(LightModelfv, decltype(&::glLightModelfv))                 \
  X(LightModeli, decltype(&::glLightModeli))                   \
  X(Materialfv, decltype(&::glMaterialfv))                     \
  X(ColorMaterial, decltype(&::glColorMaterial))               \
  X(ShadeModel, decltype(&::glShadeModel))                     \
  X(Color4f, decltype(&::glColor4f))                           \
  X(Normal3f, decltype(&::glNormal3f))                         \
  X(TexEnvi, decltype(&::glTexEnvi))                           \
  X(TexEnvfv, decltype(&::glTexEnvfv))                         \
  X(TexParameteri, decltype(&::glTexParameteri))               \
  X(BindTexture, decltype(&::glBindTexture))                   \
  X(GenTextures, decltype(&::glGenTextures))                   \
  X(DeleteTextures, decltype(&::glDeleteTextures))             \
  X(TexImage2D, decltype(&::glTexImage2D))                     \
  X(PixelStorei, decltype(&::glPixelStorei))                   \
  X(ReadPixels, decltype(&::glReadPixels))                     \
  X(Finish, decltype(&::glFinish))                             \
  X(EnableClientState, decltype(&::glEnableClientState))       \
  X(DisableClientState, decltype(&::glDisableClientState))     \
  X(VertexPointer, decltype(&::glVertexPointer))               \
  X(NormalPointer, decltype(&::glNormalPointer))               \
  X(ColorPointer, decltype(&::glColorPointer))                 \
  X(TexCoordPointer, decltype(&::glTexCoordPointer))           \
  X(DrawArrays, decltype(&::glDrawArrays))                     \
  X(DrawRangeElements, PFNGLDRAWRANGEELEMENTSPROC)             \
  X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                     \
  X(ClientActiveTexture, decltype(&::glClientActiveTexture))   \
  X(GenBuffers, PFNGLGENBUFFERSPROC)                           \
  X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                     \
  X(BindBuffer, PFNGLBINDBUFFERPROC)                           \
  X(BufferData, PFNGLBUFFERDATAPROC)                           \
  X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                 \
  X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)           \
  X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                 \
  X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)               \
  X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)         \
  X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)               \
  X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)         \
  X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC) \
  X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)   \
  X(GetStringi, PFNGLGETSTRINGIPROC)                           \
  X(GenQueries, PFNGLGENQUERIESPROC)                           \
  X(DeleteQueries, PFNGLDELETEQUERIESPROC)                     \
  X(BeginQuery, PFNGLBEGINQUERYPROC)                           \
  X(EndQuery, PFNGLENDQUERYPROC)                               \
  X(GetQueryObjectuiv, PFNGLGETQUERYOBJECTUIVPROC)

// Present only on some drivers; nullptr where missing.
#define ARDENTIS_GL_OPTIONAL_FUNCTIONS(X) X(GetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC)

// A freshly made table has null pointers and complete false, so it does not look usable before the
// loader has run. The decltype entries only take the type of the function that GL/gl.h declares;
// the operand is not evaluated, so naming ::glEnable here creates no link-time need for an OpenGL
// library. The PFN types come from GL/glext.h and serve the same purpose for the other entry
// points.
struct GlFunctions {
// Turns one entry into one member: X(Enable, decltype(&::glEnable)) becomes decltype(&::glEnable)
// Enable = nullptr. The macro's parameters must stay in the order name, type, which the loader's
// macros share.
#define ARDENTIS_GL_MEMBER(name, type) type name = nullptr;
  // Both lists land in the same struct, so a name may stand in only one of them; a duplicate would
  // not compile. A missing optional function stays null without clearing complete:
  // GlShadedCounter::Collect tests GetQueryObjectui64v for null and otherwise falls back to the
  // required GetQueryObjectuiv.
  ARDENTIS_GL_REQUIRED_FUNCTIONS(ARDENTIS_GL_MEMBER)
  ARDENTIS_GL_OPTIONAL_FUNCTIONS(ARDENTIS_GL_MEMBER)
#undef ARDENTIS_GL_MEMBER
  bool complete = false;  // every required entry point was found
};

// The table, looked up on first use.
const GlFunctions& Functions();

}  // namespace ardentis::d3d8::gl
