/*
 * Picks a mesh format from the end of a file name, and builds the error a refused file is reported
 * with.
 */
#include "meshes/Mesh.h"

namespace ardentis::meshes {

MeshFormat MeshFormatOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot that opens the name starts no extension: '.obj' is an index list, while 'a.b.OBJ' is an
  // OBJ file.
  if (dot == std::string_view::npos || dot == 0) {
    return MeshFormat::IndexList;
  }
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (extension == "obj") {
    return MeshFormat::Obj;
  }
  if (extension == "gltf") {
    return MeshFormat::Gltf;
  }
  if (extension == "glb") {
    return MeshFormat::Glb;
  }
  return MeshFormat::IndexList;
}

// The base class is initialised first, so it copies reason before the member moves it away.
MeshError::MeshError(std::string reason, std::uint32_t meshNumber, std::string meshName,
                     std::uint64_t line)
    : std::runtime_error(reason),
      reason_(std::move(reason)),
      meshNumber_(meshNumber),
      meshName_(std::move(meshName)),
      line_(line) {}

}  // namespace ardentis::meshes
