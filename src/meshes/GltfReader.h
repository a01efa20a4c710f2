#pragma once

// glTF 2.0, as a .gltf document or a .glb container: every primitive of every mesh, in the
// order the file lists them, with its own index data read and checked (see Mesh.h for what a
// mesh is). Nodes and scenes are not looked at, and no image is ever opened.
//
// Refused, naming the mesh where there is one: a document that is not JSON or nests deeper
// than kMaxJsonDepth or holds more than kMaxJsonContainers objects and arrays; another glTF
// version; an extension in extensionsRequired that changes geometry or is unknown; a strip or a
// fan; an index accessor that is not of unsigned bytes, shorts or ints, or not SCALAR; an index
// count that is not a multiple of 3; an index, or a sparse value, past the primitive's vertices;
// sparse positions out of order or range; a byte offset, length or stride that does not fit its
// buffer view or buffer; a buffer URI that is absolute, has a scheme other than data:, or leads out
// of the model's folder; a buffer shorter than its byteLength; GLB lengths that disagree with the
// file.

#include <cstdint>
#include <string>
#include <string_view>

#include "meshes/Mesh.h"

namespace ardentis::meshes {

constexpr int kMaxJsonDepth = 128;
// Objects and arrays a document may hold: far more than any asset has, and a bound on what
// the parsed document takes (about a hundred bytes each).
constexpr std::uint64_t kMaxJsonContainers = std::uint64_t{1} << 22;

// The files a glTF document's buffers name, relative to its folder (URI escapes already
// decoded). Read returns the file's bytes, or throws MeshError.
class BufferFiles {
 public:
  virtual ~BufferFiles() = default;
  virtual std::string Read(const std::string& relativePath, std::uint64_t byteLength) = 0;
};

MeshFile ParseGltf(std::string_view json, BufferFiles& files);
MeshFile ParseGlb(std::string_view bytes, BufferFiles& files);

}  // namespace ardentis::meshes
