/*
 * Each three input bytes form one 24-bit group, written as four 6-bit digits; empty input gives an
 * empty string.
 */
#pragma once

// Base64 with padding, as a glTF data: URI carries a buffer's bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace ardentis::fakes {

inline std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    const std::size_t n = bytes.size() - k < 3 ? bytes.size() - k : 3;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // Without the cast, a signed char of 0x80 or more would sign-extend over the earlier bytes.
      group = group << 8 | (i < n ? static_cast<unsigned char>(bytes[k + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // n bytes fill n + 1 digits: "M" (0x4D) gives "TQ==".
      out += i <= n ? kDigits[group >> (18 - 6 * i) & 0x3F] : '=';
    }
  }
  return out;
}

}  // namespace ardentis::fakes
