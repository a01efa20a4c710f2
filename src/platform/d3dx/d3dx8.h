#pragma once

// The D3DX functions the program uses, from the companion library libardentis.so, which
// exports these eight and nothing else.
//
// Matrices are row-major with row vectors (a point p becomes p · M), left-handed. The math
// functions return their out pointer; out may be one of the inputs. The texture functions
// return a result code and, on success, a texture with one reference for the caller.

#include "platform/d3d8/d3d8.h"
#include "platform/win/Resource.h"
#include "platform/win/WinTypes.h"

using D3DXMATRIX = D3DMATRIX;
using D3DXVECTOR3 = D3DVECTOR;

// The picture could not be decoded: not a bitmap, or one this library does not read.
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

#define ARDENTIS_D3DX_API __attribute__((visibility("default")))

extern "C" {

// A texture of the bitmap file at path: its size rounded up to powers of two (scaled down to
// what the device allows), X8R8G8B8, the managed pool, the full mip chain down to 1 x 1,
// each level box-filtered from the one above. D3DERR_INVALIDCALL for a missing argument;
// E_FAIL when the file cannot be opened or is not a regular file; D3DXERR_INVALIDDATA for
// a file that is not a bitmap this library reads; otherwise the device's failure code.
ARDENTIS_D3DX_API HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path,
                                                     IDirect3DTexture8** texture);

// The same from the bitmap resource name of module (nullptr: the program's own module), found
// through the resource table (platform/win/Resource.h): a whole BMP file, or a bitmap without
// the file header as resource compilers store them. E_FAIL when there is no such resource.
ARDENTIS_D3DX_API HRESULT D3DXCreateTextureFromResourceA(IDirect3DDevice8* device, HMODULE module,
                                                         const char* name,
                                                         IDirect3DTexture8** texture);

// eye looking at at, up giving the vertical: z = normalize(at - eye), x = normalize(up × z),
// y = z × x; the rows hold x, y, z as columns and the last row (-x·eye, -y·eye, -z·eye, 1).
ARDENTIS_D3DX_API D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                                 const D3DXVECTOR3* at, const D3DXVECTOR3* up);

// out = a · b: a's transformation first, then b's.
ARDENTIS_D3DX_API D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a,
                                                 const D3DXMATRIX* b);

// Perspective projection: h = cot(fovy / 2), w = h / aspect; rows (w, 0, 0, 0), (0, h, 0, 0),
// (0, 0, zf / (zf - zn), 1), (0, 0, -zn · zf / (zf - zn), 0).
ARDENTIS_D3DX_API D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect,
                                                         FLOAT zn, FLOAT zf);

// Rotation by angle radians about z: rows (cos, sin, 0, 0), (-sin, cos, 0, 0), (0, 0, 1, 0),
// (0, 0, 0, 1).
ARDENTIS_D3DX_API D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle);

// The identity with the last row (x, y, z, 1).
ARDENTIS_D3DX_API D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z);

// v / |v|; the zero vector stays the zero vector.
ARDENTIS_D3DX_API D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);

}  // extern "C"
