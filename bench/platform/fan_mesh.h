#pragma once

// The test fan both device benchmarks draw: its vertices (format 0x112, normals tilted 45°
// towards +z) and its cycling index list.

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace ardentis::bench {

inline constexpr DWORD kFanFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
inline constexpr float kPi = 3.1415927f;

struct FanVertex {
  float x, y, z, nx, ny, nz, tu, tv;
};

inline std::vector<FanVertex> FanVertices(int n) {
  std::vector<FanVertex> vertices(n);
  vertices[0] = {0, 0, 0, 0, 0, 1, 0.5f, 0.5f};
  const int divisor = n - 1 < 3 ? 3 : n - 1;
  const float k = 1.0f / std::sqrt(2.0f);
  for (int i = n == 3 ? 0 : 1; i < n; ++i) {
    const float angle = 2 * kPi * static_cast<float>(i) / static_cast<float>(divisor);
    const float s = std::sin(angle), c = std::cos(angle);
    vertices[i] = {s, c, 0, s * k, c * k, k, (s + 1) / 2, (c + 1) / 2};
  }
  return vertices;
}

// Triangle t is (0, a + 1, a + 2), or (0, a + 1, 1) closing the ring.
inline std::vector<std::uint16_t> FanIndices(int n, int indexCount) {
  std::vector<std::uint16_t> indices;
  int a = 0;
  for (int t = 0; t < indexCount / 3; ++t) {
    indices.push_back(0);
    indices.push_back(static_cast<std::uint16_t>(a + 1));
    indices.push_back(static_cast<std::uint16_t>(a + 2 == n ? 1 : a + 2));
    if (++a + 1 >= n) {
      a = 0;
    }
  }
  return indices;
}

inline D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) {
    m.m[i][i] = 1.0f;
  }
  return m;
}

}  // namespace ardentis::bench
