#pragma once

// A glTF buffer's URI: embedded data (data:...;base64,...) or a file beside the document.

#include <optional>
#include <string>
#include <string_view>

namespace ardentis::meshes {

struct BufferUri {
  std::optional<std::string> data;  // the decoded bytes of a data: URI
  std::string relativePath;         // otherwise the file, escapes decoded
};

// Throws MeshError (reason only) for a URI that is neither: another scheme, an absolute
// path, a bad escape or base64 text, or a NUL.
BufferUri DecodeBufferUri(std::string_view uri);

}  // namespace ardentis::meshes
