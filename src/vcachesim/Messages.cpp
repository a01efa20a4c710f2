/*
 * Builds message text in which paths, names and tokens are cut to a length and escaped to
 * printable ASCII, so that a newline in them cannot split the message.
 */
#include "vcachesim/Messages.h"

#include "meshes/Mesh.h"

namespace vcachesim {

std::string Escaped(std::string_view Text, std::size_t Shown) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string quoted;
  for (const char c : Text.substr(0, Shown)) {
    // Plain char may be signed; as an unsigned byte, 0xE9 passes the range test correctly and
    // indexes kHex with 14 and 9, giving \xe9.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\0':
        quoted += "\\0";
        break;
      case '\\':
      case '\'':
        quoted += '\\';
        quoted += c;
        break;
      default:
        if (byte < 0x20 || byte > 0x7E) {
          quoted += "\\x";
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 15];
        } else {
          quoted += c;
        }
    }
  }
  // Shown counts bytes of the input, so the escaped result can be longer.
  if (Text.size() > Shown) {
    quoted += "...";
  }
  return quoted;
}

std::string Quoted(std::string_view Text, std::size_t Shown) {
  return "'" + Escaped(Text, Shown) + "'";
}

std::string DescribeMeshError(const ardentis::meshes::MeshError& Error) {
  std::string text = "cannot read " + QuotedPath(Error.Path()) + ": ";
  // Number 0 means that the error concerns no particular mesh.
  if (Error.MeshNumber() != 0) {
    text +=
        "mesh " + std::to_string(Error.MeshNumber()) + " " + Quoted(Error.MeshName(), 200) + ": ";
  }
  return text + Error.Reason();
}

}  // namespace vcachesim
