// The index list reader on any bytes, handed over in pieces of the sizes the first byte
// chooses (so tokens are cut at every place between reads): it must read exactly the indices
// a plain split at blanks gives, or refuse exactly the lists that split refuses, at the line
// of the first bad token.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "MeshInvariants.h"
#include "meshes/IndexList.h"

namespace {

using ardentis::meshes::fuzz::Check;

class PieceSource : public ardentis::meshes::ByteSource {
 public:
  PieceSource(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, piece_, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The indices of Text, or the line of its first token that is not one (0 when all are).
std::uint64_t Reference(std::string_view text, std::vector<std::uint32_t>& indices) {
  std::uint64_t line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i])) {
      line += text[i++] == '\n';
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) {
      ++end;
    }
    const std::string_view token = text.substr(i, end - i);
    std::uint64_t value = 0;
    for (const char c : token) {
      if (c < '0' || c > '9') {
        return line;
      }
      value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 1ull << 40);
    }
    if (value > ardentis::meshes::kLargestIndex) {
      return line;
    }
    indices.push_back(static_cast<std::uint32_t>(value));
    i = end;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::uint32_t> expected;
  const std::uint64_t badLine = Reference(text, expected);
  PieceSource source(text, 1 + data[0] % 64);
  std::vector<std::uint32_t> read;
  try {
    const std::uint64_t count =
        ardentis::meshes::ReadIndices(source, [&](std::span<const std::uint32_t> chunk) {
          read.insert(read.end(), chunk.begin(), chunk.end());
        });
    Check(badLine == 0 && count == read.size() && read == expected);
  } catch (const ardentis::meshes::IndexListError& error) {
    Check(badLine != 0 && error.Line() == badLine);
  }
  return 0;
}
