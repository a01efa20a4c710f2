#pragma once

// Writing a tuned order back into the file it came from, in its own format, with nothing but
// the order of triangles changed: an OBJ file's face lines change places (every other line
// stays as it is, and a face stays among its mesh's, so its group and material are kept); a
// GLB file's index bytes are rewritten in place, in their own component type; an index list
// is written anew.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "meshes/Mesh.h"

namespace ardentis::tune {

// A file that cannot be tuned without changing more than its order; what() says why.
struct NotTunable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws NotTunable when the file read from `bytes` cannot be written back.
void CheckTunable(meshes::MeshFormat format, std::string_view bytes, const meshes::MeshFile& file);

// For an OBJ mesh, the face of each triangle (see TuneInput::faceOf); empty for the other
// formats, whose triangles move alone.
std::vector<std::uint32_t> FacesOf(meshes::MeshFormat format, std::string_view bytes,
                                   const meshes::Mesh& mesh);

// The file with each mesh's triangles in the order of `tuned` (one list per mesh of `file`,
// the mesh's triangles reordered, corners at most rotated; for OBJ whole faces as they are).
std::string RewriteTriangleOrder(meshes::MeshFormat format, std::string_view bytes,
                                 const meshes::MeshFile& file,
                                 const std::vector<std::vector<std::uint32_t>>& tuned);

}  // namespace ardentis::tune
