#pragma once

// What every mesh a reader hands over must be, whatever the file: a triangle list whose
// every index names one of its vertices. A reader that returns anything else aborts the run.

#include <cstdlib>

#include "meshes/Mesh.h"

namespace ardentis::meshes::fuzz {

inline void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

inline void CheckMeshes(const MeshFile& file) {
  std::uint32_t previous = 0;
  for (const Mesh& mesh : file.meshes) {
    Check(mesh.number > previous);
    previous = mesh.number;
    Check(!mesh.indices.empty() && mesh.indices.size() % 3 == 0);
    for (const std::uint32_t index : mesh.indices) {
      Check(index < mesh.vertexCount);
    }
  }
}

}  // namespace ardentis::meshes::fuzz
