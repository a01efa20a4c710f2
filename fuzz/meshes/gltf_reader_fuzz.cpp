// The glTF reader on any bytes as a glTF document, its buffer files made of the input's own
// bytes: it returns triangle lists whose indices name their vertices, or refuses the input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MeshInvariants.h"
#include "TailBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardentis::meshes;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::TailBuffer files(input);
  try {
    fuzz::CheckMeshes(ParseGltf(input, files));
  } catch (const MeshError&) {
  }
  return 0;
}
