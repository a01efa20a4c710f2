#pragma once

// The test geometry and the floating disks. The test fan is a centre vertex and a ring of
// unit radius in the z = 0 plane, drawn as an indexed triangle list that walks around the
// ring again and again; its vertex values and index pattern are plain functions, and the
// Direct3D buffers are only where they are written. The disks drift and spin; their motion
// is a fixed-step entity over the ten disk records.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/WinTypes.h"
#include "scene/PhysManager.h"

// ---------------------------------------------------------------------------------------------
// Test fan

// One fan vertex, vertex format 0x112 (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).
struct TFanVertex {
  D3DVECTOR Position;
  D3DVECTOR Normal;
  float tu;
  float tv;
};
static_assert(sizeof(TFanVertex) == 32, "a fan vertex is 32 bytes");
static_assert(offsetof(TFanVertex, Position) == 0);
static_assert(offsetof(TFanVertex, Normal) == 12);
static_assert(offsetof(TFanVertex, tu) == 24);
static_assert(offsetof(TFanVertex, tv) == 28);

inline constexpr DWORD kFanVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
static_assert(kFanVertexFormat == 0x112);

// A fan has 3 to 65536 vertices (its indices are 16 bits).
inline constexpr std::int64_t kMinFanVertexCount = 3;
inline constexpr std::int64_t kMaxFanVertexCount = 65536;

// The single-precision pi of the fan's angles.
inline constexpr float kFanPi = 3.1415927f;

// The fan's vertices into vertices[0 .. VertexCount - 1]. For VertexCount 3 the three are the
// corners of a triangle (no centre); otherwise vertex 0 is the centre and the others lie on
// the ring at angles 2 pi i / (VertexCount - 1), i = 1 .. VertexCount - 1, running clockwise
// seen from +z. Needs 3 <= VertexCount <= 65536.
void FillFanVertices(TFanVertex* vertices, std::uint32_t VertexCount);
std::vector<TFanVertex> FanVertices(std::uint32_t VertexCount);

// The cyclic triangle pattern into indices[0 .. IndexCount - 1]: (0, 1, 2), (0, 2, 3), ...,
// (0, N - 1, 1), then again. Needs 3 <= FanVertexCount <= 65536 and IndexCount a positive
// multiple of 3.
void FillFanIndices(WORD* indices, std::int32_t FanVertexCount, std::int32_t IndexCount);
std::vector<WORD> FanIndices(std::int32_t FanVertexCount, std::int32_t IndexCount);

// Copies vertices or indices into the start of a buffer through Lock and Unlock. S_OK; E_FAIL
// when the buffer cannot be locked.
HRESULT WriteFanVertices(IDirect3DVertexBuffer8* buffer, const std::vector<TFanVertex>& vertices);
HRESULT WriteIndices(IDirect3DIndexBuffer8* buffer, const std::vector<WORD>& indices);
HRESULT WriteIndices(IDirect3DIndexBuffer8* buffer, const std::vector<DWORD>& indices);

// A write-only default-pool vertex buffer holding the fan. VertexBuffer is emptied first and
// receives the buffer once it exists. S_OK; E_FAIL when the buffer cannot be created or
// locked (after a failed lock the unfilled buffer stays in VertexBuffer); E_INVALIDARG for a
// vertex count outside 3 .. 65536 or no device.
HRESULT CreateFanVertexBuffer(IDirect3DDevice8* Device, std::uint32_t VertexCount,
                              ardentis::d3d8::ComPtr<IDirect3DVertexBuffer8>& VertexBuffer);

// A write-only default-pool 16-bit index buffer of IndexCount indices holding the pattern.
// IndexCount must be a multiple of 3 (an assertion of unit DataManager, line 163). S_OK;
// E_FAIL when the buffer cannot be created or locked (nothing is written then; the buffer
// stays in IndexBuffer); E_INVALIDARG for fewer than 3 indices, a vertex count outside
// 3 .. 65536 or no device.
HRESULT CreateFanIndexBuffer(IDirect3DDevice8* Device, std::int32_t FanVertexCount,
                             std::int32_t IndexCount,
                             ardentis::d3d8::ComPtr<IDirect3DIndexBuffer8>& IndexBuffer);

// ---------------------------------------------------------------------------------------------
// Floating disks

struct TFloatingDisk {
  D3DVECTOR DrawPosition;    // interpolated position drawn this frame
  D3DVECTOR Position;        // position at the newest step
  D3DVECTOR Velocity;        // velocity at the newest step, per step
  D3DVECTOR PrevPosition;    // position at the step before
  D3DVECTOR PrevVelocity;    // velocity at the step before
  float SpinRate;            // signed; magnitude in [0.1, 0.4333...)
  std::int32_t RepeatCount;  // draw calls per frame
};

// Motion constants.
inline constexpr std::int32_t kDiskStepTime = 20;  // milliseconds
inline constexpr std::int32_t kDiskHistoryCount = 2;
inline constexpr float kDriftLength = 0.03f;
inline constexpr float kRestoringCoefficient = 0.0001f;
inline constexpr float kDamping = 0.98f;

// Drawn at the origin, a new random spin (sign first, then magnitude), RepeatCount 1. The
// other fields are left for the motion's Start.
void InitDisk(TFloatingDisk& Disk);

// A random step in the xy plane of length 0.03.
D3DVECTOR RandomDrift();

// Moves DiskCount records together on a 20 ms step with two step times of history. The
// records belong to the caller and must outlive the entity.
class TRDiskEntity : public TEntity {
 public:
  TRDiskEntity(TFloatingDisk* Records, std::int32_t Count);

  void Simulate(DWORD Time, std::int32_t Slot) override;
  void Interpolate(DWORD Time, float Fraction) override;
  void PushTime(DWORD Time) override;

  TFloatingDisk* DiskRecords;
  std::int32_t DiskCount;
};
