/*
 * Turns what EGL offers into a list of usable OpenGL displays, and makes the contexts that render
 * on them. Candidates come from EGL's device list first, and from the surfaceless and default
 * displays when no device opens. Each is initialised and probed through a throwaway context, and
 * what passes is kept with the driver's description. FindGlDisplays runs this search once per
 * process and holds the result. GlContext::Create later builds a lasting context from such an
 * entry, relying on the config and surfaceless choices that the search stored in it.
 */
#include "platform/d3d8/gl/EglContext.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

namespace ardentis::d3d8::gl {

namespace {

// Compares whole space-separated names, so "EGL_EXT_device_drm" is not found in a list that holds
// just "EGL_EXT_device_drm_render_node". A null list, which eglQueryString gives on failure,
// counts as having no extensions.
bool HasExtension(const char* list, std::string_view name) {
  if (list == nullptr) {
    return false;
  }
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    // For the last name find gives npos, and substr(0, npos) then takes all that remains.
    if (rest.substr(0, space) == name) {
      return true;
    }
    if (space == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(space + 1);
  }
  return false;
}

// Needs a current context of OpenGL 3.0 or later, where extensions are read one by one by index;
// Probe checks the version before calling it.
bool HasGlExtension(const GlFunctions& gl, std::string_view name) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, i));
    if (extension != nullptr && name == extension) {
      return true;
    }
  }
  return false;
}

std::string Text(const GLubyte* text) {
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// A display to try, with the DRM node of its device where EGL names one.
struct Candidate {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string node;
};

// The cast is unchecked, so the caller must name the type that belongs to the function.
template <class Function>
Function Procedure(const char* name) {
  return reinterpret_cast<Function>(eglGetProcAddress(name));
}

std::vector<Candidate> DeviceDisplays(const char* clientExtensions) {
  std::vector<Candidate> candidates;
  auto getPlatformDisplay = Procedure<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  auto queryDevices = Procedure<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
  auto queryDeviceString = Procedure<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
  // A non-null pointer does not prove support, since eglGetProcAddress may return one for a
  // function the display lacks. The extension names are therefore checked as well.
  if (!HasExtension(clientExtensions, "EGL_EXT_device_enumeration") ||
      !HasExtension(clientExtensions, "EGL_EXT_platform_device") || getPlatformDisplay == nullptr ||
      queryDevices == nullptr || queryDeviceString == nullptr) {
    return candidates;
  }
  // The first call asks for the number alone, the second fills the array and writes the count
  // again. If 3 were announced and 2 delivered, the resize below drops the unused third entry.
  EGLint count = 0;
  if (!queryDevices(0, nullptr, &count) || count <= 0) {
    return candidates;
  }
  std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
  if (!queryDevices(count, devices.data(), &count)) {
    return candidates;
  }
  devices.resize(static_cast<std::size_t>(std::max<EGLint>(count, 0)));
  for (EGLDeviceEXT device : devices) {
    Candidate candidate;
    const char* extensions = queryDeviceString(device, EGL_EXTENSIONS);
    const char* node = nullptr;
    // The render node is preferred and the primary node is the second choice; ReadId can look up
    // either name in sysfs. With neither, the node stays empty and the PCI ids stay 0.
    if (HasExtension(extensions, "EGL_EXT_device_drm_render_node")) {
      node = queryDeviceString(device, EGL_DRM_RENDER_NODE_FILE_EXT);
    }
    if (node == nullptr && HasExtension(extensions, "EGL_EXT_device_drm")) {
      node = queryDeviceString(device, EGL_DRM_DEVICE_FILE_EXT);
    }
    candidate.node = node != nullptr ? node : "";
    candidate.display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    if (candidate.display != EGL_NO_DISPLAY) {
      candidates.push_back(candidate);
    }
  }
  return candidates;
}

// The surfaceless display goes before the default one, so it wins in AddOpened when both show the
// same renderer.
std::vector<Candidate> FallbackDisplays(const char* clientExtensions) {
  std::vector<Candidate> candidates;
  auto getPlatformDisplay = Procedure<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") &&
      getPlatformDisplay != nullptr) {
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) {
      candidates.push_back({display, ""});
    }
  }
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY) {
    candidates.push_back({display, ""});
  }
  return candidates;
}

// The PCI ids of a DRM node's device from sysfs ("0x8086"), 0 when there are none.
unsigned ReadId(const std::string& node, const char* file) {
  // "/dev/dri/renderD128" gives "renderD128", and so the file
  // "/sys/class/drm/renderD128/device/vendor".
  const std::size_t slash = node.rfind('/');
  const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
  if (name.empty()) {
    return 0;
  }
  std::ifstream in("/sys/class/drm/" + name + "/device/" + file);
  std::string text;
  if (!(in >> text)) {
    return 0;
  }
  unsigned long value = 0;
  try {
    // Base 16 accepts the "0x" prefix. Text that is not a number throws, and a value above 0xFFFF
    // is no PCI id; both end as 0.
    value = std::stoul(text, nullptr, 16);
  } catch (...) {
    return 0;
  }
  return value <= 0xFFFF ? static_cast<unsigned>(value) : 0;
}

EGLContext MakeContext(const GlDisplay& display) {
  // The bound API is state of the calling thread, and eglCreateContext makes a context for
  // whichever API is bound.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    return EGL_NO_CONTEXT;
  }
  // No version asked: the driver gives its highest version that keeps the fixed-function
  // pipeline (a compatibility profile).
  const EGLint attributes[] = {EGL_NONE};
  return eglCreateContext(display.display,
                          display.config != nullptr ? display.config : EGL_NO_CONFIG_KHR,
                          EGL_NO_CONTEXT, attributes);
}

EGLSurface MakeSurface(const GlDisplay& display) {
  if (display.surfaceless) {
    return EGL_NO_SURFACE;
  }
  // The size does not matter, as drawing goes to a framebuffer object. The config is set here,
  // because Open chooses one whenever the display is not surfaceless.
  const EGLint attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  return eglCreatePbufferSurface(display.display, display.config, attributes);
}

// Reads the driver's description from a first context; false when the context lacks what the
// device needs: OpenGL 3.0 with the fixed-function pipeline, framebuffer objects and colour
// arrays in BGRA order.
bool Probe(GlDisplay& display) {
  const GlFunctions& gl = Functions();
  if (!gl.complete) {
    return false;
  }
  GlDriverInfo& info = display.info;
  GLint major = 0, minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  // OpenGL 3.2 becomes 32. A context older than 3.0 does not know these two queries, so both
  // values stay 0 and it is refused.
  const int version = major * 10 + minor;
  if (version < 30) {
    return false;
  }
  // The profile mask exists from 3.2 on; 3.1 tells of the old pipeline through an extension, and
  // 3.0 still contains it.
  if (version >= 32) {
    GLint profile = 0;
    gl.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    if ((profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) == 0) {
      return false;
    }
  } else if (version == 31 && !HasGlExtension(gl, "GL_ARB_compatibility")) {
    return false;
  }
  // BGRA colour arrays are part of OpenGL from 3.2 on, so the extension matters just for 3.0 and
  // 3.1.
  if (version < 32 && !HasGlExtension(gl, "GL_ARB_vertex_array_bgra")) {
    return false;
  }
  info.renderer = Text(gl.GetString(GL_RENDERER));
  info.vendor = Text(gl.GetString(GL_VENDOR));
  info.version = Text(gl.GetString(GL_VERSION));
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &info.maxTextureSize);
  info.pipelineStatistics =
      (version >= 46 || HasGlExtension(gl, "GL_ARB_pipeline_statistics_query"));
  info.rgb565 = version >= 41 || HasGlExtension(gl, "GL_ARB_ES2_compatibility");
  // Empties the error queue, which can hold more than one entry.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  return !info.renderer.empty();
}

// Initialises a candidate and checks that the device can use it.
bool Open(const Candidate& candidate, GlDisplay& display) {
  display = GlDisplay{};
  display.display = candidate.display;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(candidate.display, &major, &minor) || major * 10 + minor < 14) {
    return false;
  }
  const char* extensions = eglQueryString(candidate.display, EGL_EXTENSIONS);
  display.surfaceless = HasExtension(extensions, "EGL_KHR_surfaceless_context");
  const bool configless = HasExtension(extensions, "EGL_KHR_no_config_context") ||
                          HasExtension(extensions, "EGL_MESA_configless_context");
  // A config is needed for a pbuffer, or when the driver cannot make a context without one.
  // Otherwise it stays null, which MakeContext passes on as EGL_NO_CONFIG_KHR. A surface type of 0
  // puts no demand on surfaces.
  if (!display.surfaceless || !configless) {
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                 display.surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
    EGLint found = 0;
    if (!eglChooseConfig(candidate.display, attributes, &display.config, 1, &found) || found < 1) {
      return false;
    }
  }
  EGLContext context = MakeContext(display);
  if (context == EGL_NO_CONTEXT) {
    return false;
  }
  EGLSurface surface = MakeSurface(display);
  bool usable = false;
  if ((display.surfaceless || surface != EGL_NO_SURFACE) &&
      eglMakeCurrent(candidate.display, surface, surface, context)) {
    usable = Probe(display);
    // Released before it is destroyed, since EGL puts off destroying a context that is still
    // current.
    eglMakeCurrent(candidate.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(candidate.display, context);
  if (surface != EGL_NO_SURFACE) {
    eglDestroySurface(candidate.display, surface);
  }
  if (!usable) {
    return false;
  }
  if (HasExtension(extensions, "EGL_MESA_query_driver")) {
    auto driverName = Procedure<PFNEGLGETDISPLAYDRIVERNAMEPROC>("eglGetDisplayDriverName");
    const char* name = driverName != nullptr ? driverName(candidate.display) : nullptr;
    display.info.driverName = name != nullptr ? name : "";
  }
  if (!candidate.node.empty()) {
    display.info.vendorId = ReadId(candidate.node, "vendor");
    display.info.deviceId = ReadId(candidate.node, "device");
  }
  return true;
}

// Appends in candidate order. A known display is skipped before Open, so it is not probed again.
void AddOpened(const std::vector<Candidate>& candidates, std::vector<GlDisplay>& displays) {
  for (const Candidate& candidate : candidates) {
    // A display EGL hands out twice is the same display.
    const bool known = std::any_of(displays.begin(), displays.end(), [&](const GlDisplay& d) {
      return d.display == candidate.display;
    });
    GlDisplay display;
    if (known || !Open(candidate, display)) {
      continue;
    }
    // Devices that show the same renderer are one adapter.
    const bool same = std::any_of(displays.begin(), displays.end(), [&](const GlDisplay& d) {
      return d.info.renderer == display.info.renderer;
    });
    // The first of several equal renderers stays, and its node supplies the PCI ids.
    if (!same) {
      displays.push_back(display);
    }
  }
}

std::vector<GlDisplay> Find() {
  std::vector<GlDisplay> displays;
  // Without a display this asks for the client extensions. An EGL that lacks them returns null,
  // which leaves just the default display to try.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  AddOpened(DeviceDisplays(clientExtensions), displays);
  if (displays.empty()) {
    AddOpened(FallbackDisplays(clientExtensions), displays);
  }
  // Nothing found leaves EGL's error set; later callers must not see it.
  eglGetError();
  return displays;
}

}  // namespace

const std::vector<GlDisplay>& FindGlDisplays() {
  // The initialisation runs once even with several threads calling, and an empty result is kept
  // too.
  static const std::vector<GlDisplay> displays = Find();
  return displays;
}

// On success the new context is current on the calling thread, so the device can issue OpenGL
// calls at once.
std::shared_ptr<GlContext> GlContext::Create(const GlDisplay& display) {
  EGLContext context = MakeContext(display);
  if (context == EGL_NO_CONTEXT) {
    return nullptr;
  }
  EGLSurface surface = MakeSurface(display);
  if (!display.surfaceless && surface == EGL_NO_SURFACE) {
    eglDestroyContext(display.display, context);
    return nullptr;
  }
  // From here the object owns context and surface, so a failing MakeCurrent frees both through the
  // destructor.
  std::shared_ptr<GlContext> made(new GlContext(display, context, surface));
  if (!made->MakeCurrent()) {
    return nullptr;
  }
  return made;
}

GlContext::~GlContext() {
  // Unbinding first lets EGL destroy the context now; another context that is current stays
  // untouched.
  if (eglGetCurrentContext() == context_) {
    eglMakeCurrent(display_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display_.display, context_);
  if (surface_ != EGL_NO_SURFACE) {
    eglDestroySurface(display_.display, surface_);
  }
}

bool GlContext::MakeCurrent() const {
  // eglGetCurrentContext answers for the thread's bound API, so the API must be right before the
  // comparison below. An already current context returns early and saves a switch.
  if (eglQueryAPI() != EGL_OPENGL_API) {
    eglBindAPI(EGL_OPENGL_API);
  }
  if (eglGetCurrentContext() == context_) {
    return true;
  }
  return eglMakeCurrent(display_.display, surface_, surface_, context_) == EGL_TRUE;
}

}  // namespace ardentis::d3d8::gl
