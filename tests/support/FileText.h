#pragma once

// Reading a whole file in tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ardentis::fakes {

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ardentis::fakes
