#pragma once

// A UV sphere as the tuner's tests and benchmarks use it: a vertex at each pole, where the
// lattice of the rings bends, and `rings - 1` rings of `segments` vertices; 2 + (rings - 1) ×
// segments vertices in all.

#include <cstdint>
#include <vector>

namespace ardentis::testmesh {

inline std::vector<std::uint32_t> SphereIndices(std::uint32_t rings, std::uint32_t segments) {
  std::vector<std::uint32_t> out;
  const std::uint32_t south = 1 + (rings - 1) * segments;
  auto at = [&](std::uint32_t ring, std::uint32_t s) {
    return 1 + (ring - 1) * segments + s % segments;
  };
  for (std::uint32_t s = 0; s < segments; ++s) {
    out.insert(out.end(), {0, at(1, s), at(1, s + 1)});
  }
  for (std::uint32_t r = 1; r + 1 < rings; ++r) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t a = at(r, s), b = at(r, s + 1), c = at(r + 1, s), d = at(r + 1, s + 1);
      out.insert(out.end(), {a, c, d, a, d, b});
    }
  }
  for (std::uint32_t s = 0; s < segments; ++s) {
    out.insert(out.end(), {at(rings - 1, s + 1), at(rings - 1, s), south});
  }
  return out;
}

}  // namespace ardentis::testmesh
