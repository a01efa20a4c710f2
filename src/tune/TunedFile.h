#pragma once

// Writing a tuned order back into the file it came from, in its own format, with nothing but
// the order of triangles changed: an OBJ file's face lines change places (every other line
// stays as it is, and a face stays among its mesh's, so its group and material are kept); a
// .gltf or GLB file's index bytes are rewritten where they live, in their own component type:
// in place in a GLB file's own chunk, inside a data: URI (the JSON's text changes only inside
// that string), or in a buffer file, written anew beside the tuned file under the name its
// URI gives (the tuned file itself then stays byte for byte); an index list is written anew.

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

// A file written beside the tuned file: its name relative to the tuned file's folder.
struct BesideFile {
  std::string relativePath;
  std::string bytes;
};

struct TunedOutput {
  std::string bytes;               // the tuned file
  std::vector<BesideFile> beside;  // a .gltf document's buffer files with rewritten indices
};

// Throws NotTunable where writing the tuned file to `outputPath` would need more than that
// file and the buffer files beside it: a buffer file's name that leads out of the output's
// folder, one that is the input's own buffer file, a buffer file that another buffer of the
// document also names, or another file the document names (a buffer, an image) that is not
// beside the output. Checks only what a .gltf or GLB file needs.
void CheckTunedOutput(meshes::MeshFormat format, std::string_view bytes,
                      const meshes::MeshFile& file, const std::string& inputPath,
                      const std::string& outputPath);

// The tuned file and the buffer files beside it; a glTF file's buffer files are read from
// beside `inputPath`. `tuned` holds one list per mesh of `file`: the mesh's triangles
// reordered, corners at most rotated (for OBJ, whole faces as they are).
TunedOutput RewriteTunedFile(meshes::MeshFormat format, std::string_view bytes,
                             const meshes::MeshFile& file,
                             const std::vector<std::vector<std::uint32_t>>& tuned,
                             const std::string& inputPath);

// Writes the buffer files beside `outputPath` first, each whole or not at all, then the tuned
// file, so that it never names a buffer file that is missing or half written; a file this
// created goes again should a later one fail. Empty, or the error.
std::string WriteTunedOutput(const std::string& outputPath, const TunedOutput& output);

}  // namespace ardentis::tune
