/*
 * Builds Direct3D's adapter identifier from the strings and ids an OpenGL driver reports.
 * FillIdentifier copies the names, has ParseDriverVersion pick the driver's number out of the
 * version string, packs that into Direct3D's 64-bit form and derives a GUID from the renderer
 * name. Nothing is kept between calls, so the same driver information gives the same identifier.
 */
#include "platform/d3d8/gl/GlIdentity.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ardentis::d3d8::gl {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The dotted number starting at text[at]: its parts, and where it ends.
std::vector<unsigned> ReadNumber(std::string_view text, std::size_t& at) {
  std::vector<unsigned> parts;
  while (at < text.size() && IsDigit(text[at])) {
    unsigned long value = 0;
    while (at < text.size() && IsDigit(text[at])) {
      // Capped after every digit, so a long run cannot overflow: 70000 goes 7, 70, 700, 7000,
      // 65535.
      value = std::min<unsigned long>(value * 10 + static_cast<unsigned>(text[at] - '0'), 65535);
      ++at;
    }
    parts.push_back(static_cast<unsigned>(value));
    // A dot joins two parts only when a digit follows it, so the last dot in "22.3." ends the
    // number.
    if (at + 1 < text.size() && text[at] == '.' && IsDigit(text[at + 1])) {
      ++at;
    } else {
      break;
    }
  }
  return parts;
}

DriverVersionNumbers FromParts(const std::vector<unsigned>& parts) {
  DriverVersionNumbers numbers;
  unsigned* fields[] = {&numbers.product, &numbers.version, &numbers.subversion, &numbers.build};
  // Parts beyond the fourth are dropped and missing ones stay 0.
  for (std::size_t i = 0; i < parts.size() && i < 4; ++i) {
    *fields[i] = parts[i];
  }
  return numbers;
}

void Copy(char (&field)[512], const std::string& text) {
  // Cuts longer text to 511 characters and still ends it with a null.
  std::snprintf(field, sizeof field, "%s", text.c_str());
}

}  // namespace

bool ParseDriverVersion(std::string_view glVersion, DriverVersionNumbers& numbers) {
  numbers = DriverVersionNumbers{};
  std::size_t at = 0;
  while (at < glVersion.size() && !IsDigit(glVersion[at])) {
    ++at;
  }
  if (at == glVersion.size()) {
    return false;
  }
  const std::vector<unsigned> glParts = ReadNumber(glVersion, at);
  // The driver's number is the next one with a dot that stands on its own, not inside a
  // word such as "OpenGL ES" or a build hash.
  while (at < glVersion.size()) {
    if (IsDigit(glVersion[at]) &&
        (at == 0 || glVersion[at - 1] == ' ' || glVersion[at - 1] == '-')) {
      std::size_t end = at;
      std::vector<unsigned> parts = ReadNumber(glVersion, end);
      // A lone number without a dotted part is passed over whole.
      if (parts.size() >= 2) {
        numbers = FromParts(parts);
        return true;
      }
      at = end;
    } else {
      ++at;
    }
  }
  numbers = FromParts(glParts);
  return true;
}

LARGE_INTEGER PackDriverVersion(const DriverVersionNumbers& numbers) {
  LARGE_INTEGER packed{};
  packed.u.HighPart =
      static_cast<LONG>(((numbers.product & 0xFFFFu) << 16) | (numbers.version & 0xFFFFu));
  packed.u.LowPart = ((numbers.subversion & 0xFFFFu) << 16) | (numbers.build & 0xFFFFu);
  return packed;
}

void FillIdentifier(const GlDriverInfo& info, D3DADAPTER_IDENTIFIER8& identifier) {
  identifier = D3DADAPTER_IDENTIFIER8{};
  Copy(identifier.Description, info.renderer);
  Copy(identifier.Driver, !info.driverName.empty() ? info.driverName : info.vendor);
  DriverVersionNumbers numbers;
  // The result can be ignored: without any number the fields are all 0.
  ParseDriverVersion(info.version, numbers);
  identifier.DriverVersion = PackDriverVersion(numbers);
  identifier.VendorId = info.vendorId;
  identifier.DeviceId = info.deviceId;
  // A stable identity per renderer: its name folded into the GUID's bytes.
  std::uint64_t hash = 1469598103934665603ull;
  // Each step wraps modulo 2^64 and depends on the characters before it, so their order counts
  // too.
  for (char c : info.renderer) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  identifier.DeviceIdentifier.Data1 = 0x41524447;  // "ARDG"
  identifier.DeviceIdentifier.Data2 = 0x4C20;
  identifier.DeviceIdentifier.Data3 = 0x4431;
  for (int i = 0; i < 8; ++i) {
    identifier.DeviceIdentifier.Data4[i] = static_cast<BYTE>(hash >> (8 * i));
  }
}

}  // namespace ardentis::d3d8::gl
