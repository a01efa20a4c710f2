/*
 * Implements a handful of D3DX matrix and vector functions with C linkage on top of small
 * value-returning helpers. Matrices are for row vectors, so translation sits in row 3 and in a
 * product a takes effect before b. Each function writes its result through out and returns out,
 * which lets calls be nested.
 */
#include <cmath>

#include "platform/d3dx/d3dx8.h"

namespace {

D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The length is taken in double precision, so that components near the float range's ends
// neither overflow to an infinite length nor underflow to a zero one.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  const double x = v.x;
  const double y = v.y;
  const double z = v.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  // A zero vector comes back as zero instead of dividing into NaN.
  if (length == 0.0) {
    return {0.0f, 0.0f, 0.0f};
  }
  return {static_cast<float>(x / length), static_cast<float>(y / length),
          static_cast<float>(z / length)};
}

D3DXMATRIX Identity() {
  D3DXMATRIX m{};
  for (int i = 0; i < 4; ++i) {
    m.m[i][i] = 1.0f;
  }
  return m;
}

}  // namespace

extern "C" {

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  const D3DXVECTOR3 z = Normalized(Subtract(*at, *eye));
  const D3DXVECTOR3 x = Normalized(Cross(*up, z));
  // z and x are already perpendicular unit vectors, so their cross product needs no normalising.
  // If eye equals at, or up is parallel to the view direction, x and y come out as zero vectors.
  const D3DXVECTOR3 y = Cross(z, x);
  *out = D3DXMATRIX{{{x.x, y.x, z.x, 0.0f},
                     {x.y, y.y, z.y, 0.0f},
                     {x.z, y.z, z.z, 0.0f},
                     {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1.0f}}};
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // Built in a local so that out may be the same matrix as a or b.
  D3DXMATRIX product;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      product.m[row][column] = a->m[row][0] * b->m[0][column] + a->m[row][1] * b->m[1][column] +
                               a->m[row][2] * b->m[2][column] + a->m[row][3] * b->m[3][column];
    }
  }
  *out = product;
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect, FLOAT zn,
                                       FLOAT zf) {
  // fovy is the vertical angle in radians, and zn and zf must differ. Depth runs from 0 to 1 after
  // the division by w, which equals the view z: with zn 1 and zf 5 the terms are 1.25 and -1.25,
  // so z = 1 gives 0 and z = 5 gives 5 / 5 = 1.
  const float h = 1.0f / std::tan(fovy / 2.0f);
  const float w = h / aspect;
  *out = D3DXMATRIX{{{w, 0.0f, 0.0f, 0.0f},
                     {0.0f, h, 0.0f, 0.0f},
                     {0.0f, 0.0f, zf / (zf - zn), 1.0f},
                     {0.0f, 0.0f, -zn * zf / (zf - zn), 0.0f}}};
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  *out = Identity();
  // A quarter turn takes (1, 0, 0) to (0, 1, 0), as row 0 becomes (0, 1).
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z) {
  *out = Identity();
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  *out = Normalized(*v);
  return out;
}

}  // extern "C"
