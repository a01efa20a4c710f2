#pragma once

// The mesh files a user asks to measure on the adapter, read and checked before anything is
// drawn: every format vcachesim reads (index list, OBJ, glTF, GLB), through the same readers,
// the file's bytes kept for writing a tuned order back. A mesh that cannot be drawn as the
// file gives it is refused, never altered to make it drawable.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "meshes/Mesh.h"
#include "platform/d3d8/d3d8.h"

struct TMeshInput {
  std::string Path;  // as the user named it
  ardentis::meshes::MeshFormat Format = ardentis::meshes::MeshFormat::IndexList;
  std::string Bytes;  // the file as it was read
  ardentis::meshes::MeshFile Contents;
};

// A mesh file refused: the file as named, and why, in words for the user.
class TMeshInputError : public std::runtime_error {
 public:
  TMeshInputError(std::string path, std::string reason);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The file read and checked: it can be read, holds at least one triangle mesh, and every mesh
// has triangles, each index naming one of its vertices. Throws TMeshInputError.
TMeshInput ReadMeshInput(const std::string& path);

// Throws TMeshInputError when a mesh of the file is too large for the device to draw in one
// call: more triangles than MaxPrimitiveCount, or an index above MaxVertexIndex.
void CheckMeshFitsDevice(const TMeshInput& input, const D3DCAPS8& caps);

// "mesh 2 'body'", for messages.
std::string MeshLabel(const ardentis::meshes::Mesh& mesh);
