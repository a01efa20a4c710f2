#pragma once

// A small glTF 2.0 model to break on purpose: one mesh with one triangle-list primitive over
// Vertices positions, its indices in a buffer view of their own. Tests change the document
// (doc) or the buffer (bin) and write it as .gltf with a .bin beside it, or as .glb.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ardentis::fakes {

struct GltfFixture {
  nlohmann::json doc;
  std::string bin;

  // Indices stored as ComponentType (5121, 5123 or 5125).
  static GltfFixture Triangles(std::uint32_t vertices, const std::vector<std::uint32_t>& indices,
                               std::uint32_t componentType = 5123) {
    GltfFixture model;
    model.bin.assign(12 * vertices, '\0');
    for (std::uint32_t v = 0; v < vertices; ++v) {
      const float position[3] = {static_cast<float>(v % 7), static_cast<float>(v / 7), 0};
      std::memcpy(model.bin.data() + 12 * v, position, sizeof position);
    }
    const std::size_t indexOffset = model.bin.size();
    const std::size_t size = componentType == 5121 ? 1 : componentType == 5123 ? 2 : 4;
    for (const std::uint32_t index : indices) {
      for (std::size_t k = 0; k < size; ++k) {
        model.bin += static_cast<char>((index >> (8 * k)) & 0xFF);
      }
    }
    const std::size_t indexBytes = model.bin.size() - indexOffset;
    model.bin.resize((model.bin.size() + 3) / 4 * 4, '\0');
    model.doc = {
        {"asset", {{"version", "2.0"}}},
        {"meshes",
         {{{"name", "Mesh"},
           {"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"mode", 4}}}}}}},
        {"buffers", {{{"uri", "mesh.bin"}, {"byteLength", model.bin.size()}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 12 * vertices}},
          {{"buffer", 0},
           {"byteOffset", indexOffset},
           {"byteLength", std::max<std::size_t>(indexBytes, 1)}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}},
          {{"bufferView", 1},
           {"componentType", componentType},
           {"count", indices.size()},
           {"type", "SCALAR"}}}}};
    return model;
  }

  std::string Gltf() const { return doc.dump(); }

  // The document as a GLB container: the buffer is its BIN chunk, or, without one, stays
  // where the document's URI says.
  std::string Glb(bool binChunk = true) const {
    nlohmann::json inside = doc;
    if (binChunk) {
      inside["buffers"][0].erase("uri");
    }
    std::string json = inside.dump();
    json.resize((json.size() + 3) / 4 * 4, ' ');
    std::string data = binChunk ? bin : std::string();
    data.resize((data.size() + 3) / 4 * 4, '\0');
    std::string glb = "glTF";
    Append32(glb, 2);
    Append32(glb,
             static_cast<std::uint32_t>(12 + 8 + json.size() + (binChunk ? 8 : 0) + data.size()));
    Append32(glb, static_cast<std::uint32_t>(json.size()));
    glb += "JSON";
    glb += json;
    if (binChunk) {
      Append32(glb, static_cast<std::uint32_t>(data.size()));
      glb += std::string("BIN\0", 4);
      glb += data;
    }
    return glb;
  }

  static void Append32(std::string& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
      bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
    }
  }
};

}  // namespace ardentis::fakes
