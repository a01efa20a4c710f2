#pragma once

// The small pieces of arithmetic both devices need: matrix products, colour unpacking and
// reading a vertex's fields.

#include <cstring>

#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

inline D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) {
    m.m[i][i] = 1.0f;
  }
  return m;
}

// out = a · b, row vectors: a is applied first. out may be a or b.
inline void Multiply(const float a[4][4], const float b[4][4], float out[4][4]) {
  float result[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      result[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    }
  }
  std::memcpy(out, result, sizeof result);
}

inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out;
  Multiply(a.m, b.m, out.m);
  return out;
}

// An ARGB colour as r, g, b, a from 0 to 1.
inline void UnpackColor(D3DCOLOR color, float& r, float& g, float& b, float& a) {
  constexpr float k = 1.0f / 255.0f;
  a = static_cast<float>((color >> 24) & 0xFF) * k;
  r = static_cast<float>((color >> 16) & 0xFF) * k;
  g = static_cast<float>((color >> 8) & 0xFF) * k;
  b = static_cast<float>(color & 0xFF) * k;
}

// Vertex fields may lie at any byte offset.
inline float ReadFloat(const BYTE* p) {
  float value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline DWORD ReadDword(const BYTE* p) {
  DWORD value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace ardentis::d3d8
