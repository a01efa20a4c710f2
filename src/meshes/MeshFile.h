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
// With fileBytes, the bytes of the file read are kept there (a glTF document's buffer files
// aside), so that what is written back comes from exactly what was read.
MeshFile ReadMeshFile(const std::string& path, MeshFormat format, std::string* fileBytes = nullptr);
inline MeshFile ReadMeshFile(const std::string& path) {
  return ReadMeshFile(path, MeshFormatOf(path));
}

}  // namespace ardentis::meshes
