#pragma once

// Reading a model's setting text: the result of a parse, and the numbers and names in it.
// Names are read in any letter case; numbers are plain decimals, without sign or blanks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ardentis::reuse {

template <class Config>
struct ConfigParse {
  std::optional<Config> config;
  std::string error;  // what is wrong, when config is empty
};

std::string Lowercase(std::string_view text);

// A decimal number that fits 32 bits; nothing for anything else.
std::optional<std::uint32_t> ParseDecimal(std::string_view text);

// The number of entries of a cache: a decimal from 1 to `maxEntries`.
std::optional<std::uint32_t> ParseEntries(std::string_view text, std::uint32_t maxEntries,
                                          std::string& error);

}  // namespace ardentis::reuse
