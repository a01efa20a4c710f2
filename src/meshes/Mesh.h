#pragma once

// What a mesh is to both programs: one triangle list, its indices exactly as the file stores
// them (checked, never repaired), with what a reader had to say about it.
//
// - A glTF primitive of triangles is one mesh; a strip or a fan is refused; points and lines
//   are named in MeshFile::leftOut and not measured; a primitive without indices is drawn as
//   0, 1, 2, ... and says so (unindexed).
// - An OBJ mesh is the faces of one object or group (`o`, `g`), split where `usemtl` names
//   another material. A polygon of N corners is cut into a fan from its first corner,
//   (c0 c1 c2) (c0 c2 c3) ..., counted in polygonsTriangulated. Corners are one vertex where
//   their position, texture coordinate and normal numbers all agree: in
//     f 1/1 2/2 3/3
//     f 1/1 3/3 4/4
//     f 1/2 4/4 5/5
//   the corners 1/1 and 3/3 are shared by the first two faces, while 1/2 is a vertex of its
//   own. Vertices are numbered in the order their corner first appears.
// - An index list is one mesh.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardentis::meshes {

enum class MeshFormat { IndexList, Obj, Gltf, Glb };

// By the file name's extension, in any letter case: .obj, .gltf, .glb; an index list
// otherwise.
MeshFormat MeshFormatOf(std::string_view path);

// Where a glTF primitive's indices are stored, so a tuner can write back a new triangle
// order in place. Absent for an unindexed primitive.
struct GltfIndexData {
  std::uint32_t accessor = 0;
  std::uint32_t bufferView = 0;
  std::uint32_t buffer = 0;
  std::uint64_t byteOffset = 0;     // of the first index in the buffer
  std::uint32_t componentType = 0;  // 5121, 5123 or 5125
  bool sparse = false;              // some values come from a sparse substitution
};

struct Mesh {
  std::string name;
  std::uint32_t number = 0;  // from 1, counting every mesh of the file, those left out too
  std::uint32_t vertexCount = 0;
  std::vector<std::uint32_t> indices;  // a triangle list, each index below vertexCount

  std::uint64_t polygonsTriangulated = 0;
  std::uint64_t pointsLeftOut = 0;  // OBJ `p` elements among the faces
  std::uint64_t linesLeftOut = 0;   // OBJ `l` elements among the faces
  bool unindexed = false;

  std::optional<GltfIndexData> gltfIndices;
  // OBJ: the line of each face, in order; a face of N corners gave N - 2 triangles.
  std::vector<std::uint32_t> objFaceLines;
};

// A mesh of the file that is not measured (points, lines) and why.
struct LeftOut {
  std::string name;
  std::uint32_t number = 0;
  std::string what;  // "points", "lines", "a line loop", "a line strip"
};

struct MeshFile {
  std::vector<Mesh> meshes;
  std::vector<LeftOut> leftOut;
};

// A file refused. Reason() is our own text (anything taken from the file is escaped); the
// mesh (number 0 for none) and the line (0 for none) say where.
class MeshError : public std::runtime_error {
 public:
  explicit MeshError(std::string reason, std::uint32_t meshNumber = 0, std::string meshName = {},
                     std::uint64_t line = 0);

  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }
  std::uint32_t MeshNumber() const { return meshNumber_; }
  const std::string& MeshName() const { return meshName_; }
  std::uint64_t Line() const { return line_; }

  void SetPath(std::string path) { path_ = std::move(path); }

 private:
  std::string path_;
  std::string reason_;
  std::uint32_t meshNumber_;
  std::string meshName_;
  std::uint64_t line_;
};

// Largest mesh file (and glTF buffer) read.
constexpr std::uint64_t kMaxMeshFileBytes = std::uint64_t{1} << 30;

}  // namespace ardentis::meshes
