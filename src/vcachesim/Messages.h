#pragma once

// What vcachesim tells its user when it cannot go on, and how it quotes what it was given.

#include <stdexcept>
#include <string>
#include <string_view>

namespace ardentis::meshes {
class MeshError;
}

namespace vcachesim {

// A bad command line: the message is followed by a pointer to --help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Input that cannot be read or simulated.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Text safe to print on a terminal: its first Shown bytes, with "..." when there is more; a
// quote, a backslash, control bytes (NUL too) and bytes above 0x7E are written as escapes
// (\n, \t, \r, \0, \\, \', \xHH).
std::string Escaped(std::string_view Text, std::size_t Shown);

// The same in single quotes; a token of the input shows its first 40 bytes.
std::string Quoted(std::string_view Text, std::size_t Shown = 40);

// A file name, in full unless it is absurdly long.
inline std::string QuotedPath(std::string_view Path) {
  return Quoted(Path, 1024);
}

// "cannot read 'PATH': mesh N 'NAME': REASON".
std::string DescribeMeshError(const ardentis::meshes::MeshError& Error);

}  // namespace vcachesim
