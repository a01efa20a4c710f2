#pragma once

// The OpenGL devices that EGL finds, without any window system: one display per EGL device
// (EGL_EXT_device_enumeration with EGL_EXT_platform_device), or the surfaceless and default
// displays when there are none. A display is initialised once and kept for the life of the
// process, since several Direct3D objects may use it in turn; each OpenGL device of the
// runtime has a context of its own on it, with no surface (or a 1 × 1 pbuffer where the
// driver needs one), rendering into a framebuffer object.

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/gl/GlFunctions.h"

namespace ardentis::d3d8::gl {

// What a driver tells about itself, read once from a context of its own.
struct GlDriverInfo {
  std::string renderer;    // GL_RENDERER
  std::string vendor;      // GL_VENDOR
  std::string version;     // GL_VERSION
  std::string driverName;  // EGL's name of the driver, or empty
  unsigned vendorId = 0;   // PCI ids where the device is a PCI device, else 0
  unsigned deviceId = 0;
  int maxTextureSize = 0;
  bool pipelineStatistics = false;  // GL_ARB_pipeline_statistics_query
  bool rgb565 = false;              // GL_RGB565 is a colour-renderable format
};

// A display with an OpenGL compatibility profile the device can use.
struct GlDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;  // nullptr: contexts are made without a config
  bool surfaceless = false;    // contexts are made current without a surface
  GlDriverInfo info;
};

// The usable displays, one per renderer, in the order EGL lists its devices; found on the
// first call. The entries live as long as the process.
const std::vector<GlDisplay>& FindGlDisplays();

// One OpenGL context. Every call that touches OpenGL first makes it current on the calling
// thread; resources share it with their device so that they can delete their OpenGL objects
// whichever goes first.
class GlContext {
 public:
  // nullptr when the driver cannot make another context.
  static std::shared_ptr<GlContext> Create(const GlDisplay& display);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // False when the context cannot be made current (lost with its display).
  bool MakeCurrent() const;
  const GlDisplay& Display() const { return display_; }
  const GlFunctions& gl() const { return Functions(); }

 private:
  GlContext(const GlDisplay& display, EGLContext context, EGLSurface surface)
      : display_(display), context_(context), surface_(surface) {}

  const GlDisplay display_;
  EGLContext context_;
  EGLSurface surface_;
};

}  // namespace ardentis::d3d8::gl
