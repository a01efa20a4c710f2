/*
 * Reads the small pieces of setting text, reporting bad input through an empty optional and never
 * by throwing for it.
 */
#include "reuse/SettingText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ardentis::reuse {

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  // Taken as unsigned char because std::tolower is undefined for negative values other than EOF,
  // which a signed char could give.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::optional<std::uint32_t> ParseDecimal(std::string_view text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The error code catches overflow, as in "4294967296", and the end pointer catches leftovers, as
  // in "16x".
  if (text.empty() || ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> ParseEntries(std::string_view text, std::uint32_t maxEntries,
                                          std::string& error) {
  const std::optional<std::uint32_t> entries = ParseDecimal(text);
  if (!entries || *entries < 1 || *entries > maxEntries) {
    error = "the number of entries must be from 1 to " + std::to_string(maxEntries);
    return std::nullopt;
  }
  return entries;
}

}  // namespace ardentis::reuse
