// Scratch probe: draws index streams on the EGL/GL driver and prints vertex shader invocations.
// stdin: lines "DRAW <bufferIndices> <type16|32> <count> i0 i1 ..." ; prints shaded count per line.
#include <EGL/egl.h>
#include <EGL/eglext.h>
// Has to be set before the GL headers, which declare functions such as glGenBuffers only when it
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
// One context, vertex buffer, index buffer and query object serve the whole run; each DRAW line
// only refills the index buffer and reruns the query around one draw.
int main() {
  auto getPlatformDisplay =
      (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
  // The surfaceless platform needs no window system.
  EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (!eglInitialize(d, nullptr, nullptr)) {
    fprintf(stderr, "init\n");
    return 1;
  }
  // EGL's default API is OpenGL ES, so this has to precede eglCreateContext.
  eglBindAPI(EGL_OPENGL_API);
  EGLint ca[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig cfg;
  EGLint n = 0;
  eglChooseConfig(d, ca, &cfg, 1, &n);
  // The compatibility profile allows drawing with glVertexPointer and without a shader program or
  // vertex array object.
  EGLint cattr[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                    EGL_NONE};
  EGLContext c = eglCreateContext(d, n ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, cattr);
  if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
    fprintf(stderr, "current\n");
    return 1;
  }
  fprintf(stderr, "%s | %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
  // The context is current without a surface, so draws need this framebuffer object as their
  // target.
  GLuint fb, rb;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  glViewport(0, 0, 64, 64);
  // Indices on the input lines have to be below 1048576.
  const int kVerts = 1 << 20;
  std::vector<float> v(kVerts * 3);
  for (int i = 0; i < kVerts; ++i) {
    v[i * 3] = (i % 1024) / 1024.f;
    v[i * 3 + 1] = (i / 1024) / 1024.f;
    v[i * 3 + 2] = 0;
  }
  GLuint vb;
  glGenBuffers(1, &vb);
  glBindBuffer(GL_ARRAY_BUFFER, vb);
  glBufferData(GL_ARRAY_BUFFER, v.size() * 4, v.data(), GL_DYNAMIC_DRAW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 12, nullptr);
  GLuint q;
  glGenQueries(1, &q);
  GLuint ib;
  glGenBuffers(1, &ib);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd != "DRAW")
      continue;
    // bufIdx is the index buffer's length in indices, and start is the position in it where the
    // draw begins.
    size_t bufIdx, count, start;
    int type;
    in >> bufIdx >> type >> start >> count;
    std::vector<unsigned> idx(count);
    for (auto& x : idx)
      in >> x;
    unsigned lo = *std::min_element(idx.begin(), idx.end()),
             hi = *std::max_element(idx.begin(), idx.end());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    size_t es = type == 16 ? 2 : 4;
    // Positions outside the drawn range stay 0.
    std::vector<unsigned char> buf(bufIdx * es, 0);
    for (size_t i = 0; i < count; ++i) {
      if (es == 2)
        ((unsigned short*)buf.data())[start + i] = idx[i];
      else
        ((unsigned*)buf.data())[start + i] = idx[i];
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, buf.size(), buf.data(), GL_DYNAMIC_DRAW);
    glBeginQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB, q);
    // The last argument is a byte offset: start 6 with 16-bit indices gives 12.
    glDrawRangeElements(GL_TRIANGLES, lo, hi, count, es == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                        (void*)(start * es));
    glEndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
    GLuint64 r = 0;
    // Waits until the driver has the result, so no polling is needed.
    glGetQueryObjectui64v(q, GL_QUERY_RESULT, &r);
    printf("%llu\n", (unsigned long long)r);
    // Lets a process feeding lines through a pipe read each count before sending the next.
    fflush(stdout);
  }
}
