/*
 * Fills the table of OpenGL entry points once, on the first call to Functions(), by expanding the
 * header's two name lists into one eglGetProcAddress lookup per entry.
 */
#include "platform/d3d8/gl/GlFunctions.h"

namespace ardentis::d3d8::gl {

namespace {

template <class Function>
bool Look(Function& function, const char* name) {
  function = reinterpret_cast<Function>(eglGetProcAddress(name));
  return function != nullptr;
}

GlFunctions Load() {
  GlFunctions table;
  bool complete = true;
// The lookup stands left of && so that one missing entry does not skip the later ones.
#define ARDENTIS_GL_REQUIRED(name, type) complete = Look(table.name, "gl" #name) && complete;
#define ARDENTIS_GL_OPTIONAL(name, type) Look(table.name, "gl" #name);
  ARDENTIS_GL_REQUIRED_FUNCTIONS(ARDENTIS_GL_REQUIRED)
  ARDENTIS_GL_OPTIONAL_FUNCTIONS(ARDENTIS_GL_OPTIONAL)
#undef ARDENTIS_GL_REQUIRED
#undef ARDENTIS_GL_OPTIONAL
  table.complete = complete;
  return table;
}

}  // namespace

const GlFunctions& Functions() {
  static const GlFunctions table = Load();
  return table;
}

}  // namespace ardentis::d3d8::gl
