#pragma once

// The vector helpers of the scene: make, length, add, subtract and scale. The operations
// that write a destination allow it to be one of the operands.

#include <cmath>

#include "platform/d3d8/d3d8.h"

inline D3DVECTOR MakeVector(float x, float y, float z) {
  return D3DVECTOR{x, y, z};
}

inline float VectorLength(const D3DVECTOR& v) {
  return static_cast<float>(std::sqrt(static_cast<double>(v.x) * v.x +
                                      static_cast<double>(v.y) * v.y +
                                      static_cast<double>(v.z) * v.z));
}

inline void VectorAdd(D3DVECTOR& dest, const D3DVECTOR& a, const D3DVECTOR& b) {
  dest = D3DVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}

inline void VectorSubtract(D3DVECTOR& dest, const D3DVECTOR& a, const D3DVECTOR& b) {
  dest = D3DVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline void VectorScale(D3DVECTOR& dest, const D3DVECTOR& v, float factor) {
  dest = D3DVECTOR{v.x * factor, v.y * factor, v.z * factor};
}
