/*
 * Turns a buffer's URI into either bytes held in memory or a relative path for the caller to open;
 * nothing is read from disk here. Text that starts with data: goes through the base64 decoder, and
 * other text is checked for a scheme and then has its % escapes decoded. Each refusal is a
 * MeshError giving only the reason, so the caller adds which buffer it was.
 */
#include "meshes/BufferUri.h"

#include "common/EchoedValue.h"
#include "meshes/Mesh.h"

namespace ardentis::meshes {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  return c == '+' ? 62 : c == '/' ? 63 : -1;
}

std::string DecodeBase64(std::string_view text) {
  while (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
  }
  // Four digits make 3 bytes, and a remainder of 2 or 3 digits makes 1 or 2 more; a single
  // left-over digit has 6 bits, too few for a byte.
  if (text.size() % 4 == 1) {
    throw MeshError("its data: URI is cut short");
  }
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int digit = Base64Digit(c);
    if (digit < 0) {
      throw MeshError("its data: URI holds '" + EchoedValue(std::string_view(&c, 1)) +
                      "', which is not base64");
    }
    // Old bits fall off the top of the unsigned value harmlessly, as at most 12 are needed. "TQ"
    // gives 19 and 16: 12 bits, of which the top 8 are 'M' and the last 4 are dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace

BufferUri DecodeBufferUri(std::string_view uri) {
  BufferUri decoded;
  if (uri.starts_with("data:")) {
    const std::size_t comma = uri.find(',');
    if (comma == std::string_view::npos || !uri.substr(0, comma).ends_with(";base64")) {
      throw MeshError("its data: URI is not base64");
    }
    decoded.data = DecodeBase64(uri.substr(comma + 1));
    return decoded;
  }
  const std::size_t colon = uri.find(':');
  if (colon != std::string_view::npos && uri.substr(0, colon).find('/') == std::string_view::npos) {
    throw MeshError("its URI '" + EchoedValue(uri) +
                    "' has a scheme: only files beside the model and data: URIs are read");
  }
  for (std::size_t i = 0; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == '%') {
      const int high = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(uri[i + 2]) : -1;
      if (low < 0) {
        throw MeshError("its URI '" + EchoedValue(uri) + "' has a bad % escape");
      }
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so that %00 is caught as well as a raw NUL.
    if (c == '\0') {
      throw MeshError("its URI '" + EchoedValue(uri) + "' holds a NUL");
    }
    decoded.relativePath += c;
  }
  return decoded;
}

}  // namespace ardentis::meshes
