// The OBJ reader on any text: it returns triangle lists whose indices name their vertices,
// with every corner joined to the first one of the same numbers, or refuses the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MeshInvariants.h"
#include "meshes/ObjReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardentis::meshes;
  try {
    const MeshFile file = ParseObj(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::CheckMeshes(file);
    for (const Mesh& mesh : file.meshes) {
      // Vertices are numbered in order of first appearance.
      std::uint32_t next = 0;
      for (const std::uint32_t index : mesh.indices) {
        fuzz::Check(index <= next);
        next += index == next;
      }
      fuzz::Check(next == mesh.vertexCount);
      fuzz::Check(!mesh.objFaceLines.empty());
    }
  } catch (const MeshError&) {
  }
  return 0;
}
