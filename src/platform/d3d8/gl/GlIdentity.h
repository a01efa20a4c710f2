#pragma once

// How an OpenGL driver is named to the program: the adapter identifier built from what the
// driver says about itself.

#include <string_view>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/gl/EglContext.h"

namespace ardentis::d3d8::gl {

// Product, version, subversion and build, each 0 … 65535.
struct DriverVersionNumbers {
  unsigned product = 0;
  unsigned version = 0;
  unsigned subversion = 0;
  unsigned build = 0;
  friend bool operator==(const DriverVersionNumbers&, const DriverVersionNumbers&) = default;
};

// The driver's own version from a GL_VERSION string: the first dotted number after the
// OpenGL version ("4.5 (Compatibility Profile) Mesa 22.3.6" gives 22.3.6.0, "4.6.0 NVIDIA
// 535.104.05" gives 535.104.5.0); the OpenGL version itself when the string names no other.
// Parts above 65535 are cut to 65535. False when the string holds no number at all.
bool ParseDriverVersion(std::string_view glVersion, DriverVersionNumbers& numbers);

// Product and version in the high half, subversion and build in the low half.
LARGE_INTEGER PackDriverVersion(const DriverVersionNumbers& numbers);

// Description: the renderer; Driver: EGL's driver name, else the vendor; the version
// numbers and PCI ids the driver gives.
void FillIdentifier(const GlDriverInfo& info, D3DADAPTER_IDENTIFIER8& identifier);

}  // namespace ardentis::d3d8::gl
