#pragma once

// Reading a mesh file of any format the programs take, by its name: the file, and the buffer
// files a glTF document names, are read through the platform layer (regular files only, of
// at most kMaxMeshFileBytes, refused when they change while being read; buffers only inside
// the document's folder).

#include <string>

#include "meshes/Mesh.h"

namespace ardentis::meshes {

// Throws MeshError with Path() set to Path; a buffer file that is refused is named in the
// reason.
MeshFile ReadMeshFile(const std::string& path, MeshFormat format);
inline MeshFile ReadMeshFile(const std::string& path) {
  return ReadMeshFile(path, MeshFormatOf(path));
}

}  // namespace ardentis::meshes
