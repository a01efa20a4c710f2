#pragma once

// The test fans the device tests and benchmarks draw: the vertex of format 0x112, the fan's
// cycling index list, a flat unit disk facing −z, and the program's own fan (normals tilted
// 45° outwards towards +z, as the test application builds it).

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace ardentis::testfan {

inline constexpr DWORD kFanFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
inline constexpr float kPi = 3.1415927f;

// The fan vertex of format 0x112.
struct FanVertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
static_assert(sizeof(FanVertex) == 32);

// Triangle t is (0, a + 1, a + 2), or (0, a + 1, 1) closing the ring.
inline std::vector<std::uint16_t> FanIndices(int vertexCount, int indexCount) {
  std::vector<std::uint16_t> indices;
  int a = 0;
  for (int t = 0; t < indexCount / 3; ++t) {
    indices.push_back(0);
    indices.push_back(static_cast<std::uint16_t>(a + 1));
    indices.push_back(static_cast<std::uint16_t>(a + 2 == vertexCount ? 1 : a + 2));
    if (++a + 1 >= vertexCount) {
      a = 0;
    }
  }
  return indices;
}

// A unit disk in the z = 0 plane: the centre and a ring of vertexCount - 1, facing -z.
inline std::vector<FanVertex> FlatFanVertices(int vertexCount) {
  std::vector<FanVertex> vertices(vertexCount);
  vertices[0] = {0, 0, 0, 0, 0, -1, 0.5f, 0.5f};
  const int divisor = vertexCount - 1 < 3 ? 3 : vertexCount - 1;
  for (int i = 1; i < vertexCount; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(divisor);
    const float s = std::sin(angle), c = std::cos(angle);
    vertices[i] = {s, c, 0, 0, 0, -1, (s + 1) / 2, (c + 1) / 2};
  }
  return vertices;
}

// The program's fan: the centre and a ring of radius 1 with normals tilted 45° outwards.
inline std::vector<FanVertex> ProgramFanVertices(int n) {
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

}  // namespace ardentis::testfan
