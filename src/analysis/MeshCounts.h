#pragma once

// A user's mesh drawn on the adapter: what the mesh is, and per index-buffer layout the
// vertices the adapter shaded for one draw of it, what the profile predicts, and what it
// shaded for the tuned order. A count that could not be made is empty.

#include <cstdint>
#include <optional>
#include <string>

namespace ardentis::analysis {

struct MeshLayoutCounts {
  std::optional<std::uint64_t> shaded;     // counted on the adapter
  std::optional<std::uint64_t> predicted;  // by the profile, when it has a model
  std::optional<std::uint64_t> tuned;      // counted on the adapter for the tuned order
};

struct MeshCounts {
  std::string file;        // as the user named it
  std::uint32_t mesh = 0;  // its number in the file, from 1
  std::string name;        // as the file names it; may be empty
  std::uint64_t triangles = 0;
  std::uint64_t indices = 0;
  std::uint64_t distinct = 0;  // distinct vertices the indices name
  MeshLayoutCounts own;
  MeshLayoutCounts shared;
};

}  // namespace ardentis::analysis
