#pragma once

// Index streams from mesh files: Wavefront OBJ and glTF 2.0, read with assimp. Each mesh of
// the file gives one stream, its triangles in the file's order; points and lines are left out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcachesim {

enum class MeshFormat { None, Obj, Gltf };

// By the file name's extension, in any case: .obj, .gltf or .glb; None for anything else.
MeshFormat MeshFormatOf(std::string_view Path);

struct Mesh {
  std::string name;
  std::vector<std::uint32_t> indices;  // three per triangle
};

// Refuses a mesh file (or a buffer it names) larger than this.
constexpr std::uint64_t kMaxMeshFileBytes = std::uint64_t{1} << 30;

// Reads every mesh of the file. OBJ keeps one index per corner, so its corners are joined
// where position, normal and texture coordinates are all equal, as a renderer would; glTF's
// own index buffers are kept as they are. Throws InputError with assimp's reason when the
// file cannot be read, is not of its extension's format, or names a file that is not a
// regular file (a FIFO or a device could hang or never end).
std::vector<Mesh> ReadMeshes(const std::string& Path, MeshFormat Format);

}  // namespace vcachesim
