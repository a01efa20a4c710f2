#pragma once

// The buffer files of a fuzzed glTF document: whatever name the document gives, the file
// reads as the same bytes, the input's last 4 KiB, so index data comes from the fuzzer's own
// bytes too.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "meshes/GltfReader.h"

namespace ardentis::meshes::fuzz {

class TailBuffer : public BufferFiles {
 public:
  explicit TailBuffer(std::string_view input)
      : bytes_(input.substr(input.size() - std::min<std::size_t>(input.size(), 4096))) {}
  std::string Read(const std::string&, std::uint64_t) override { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace ardentis::meshes::fuzz
