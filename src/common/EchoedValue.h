#pragma once

// A value the user gave (an environment variable, a word on a line) made fit to be echoed in
// a message: bytes below 0x20, 0x7F and the backslash are written as \xNN, so nothing reaches
// the terminal as a control sequence and a NUL does not end the text; a value longer than
// maxBytes (kMaxEchoedBytes unless said; a file's name is shown whole) is cut there (not
// within a UTF-8 character) and "..." marks the cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace ardentis {

inline constexpr std::size_t kMaxEchoedBytes = 64;

inline std::string EchoedValue(std::string_view value, std::size_t maxBytes = kMaxEchoedBytes) {
  bool cut = false;
  if (value.size() > maxBytes) {
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
      --end;
    }
    value = value.substr(0, end);
    cut = true;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  if (cut) {
    shown += "...";
  }
  return shown;
}

}  // namespace ardentis
