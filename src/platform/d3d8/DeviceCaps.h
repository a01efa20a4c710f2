#pragma once

// What the runtime's devices can do: the limits the front end checks calls against, and the
// caps record that reports them. Both devices draw the same fixed-function subset; the OpenGL
// device lowers only the texture size to what its driver allows.

#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

inline constexpr UINT kMaxTextureSide = 2048;
inline constexpr DWORD kMaxPrimitiveCount = 0xFFFFF;
inline constexpr UINT kMaxStride = 256;
// The highest vertex index a draw may read. Above 0xFFFF, so 32-bit index buffers can be made;
// 16-bit ones reach 0xFFFF by their size alone.
inline constexpr DWORD kMaxVertexIndex = 0xFFFFFF;
inline constexpr DWORD kMaxActiveLights = 8;
inline constexpr DWORD kMaxLightIndex = 4096;  // light indices above are refused
// The largest resource a device makes; a larger one is out of video memory.
inline constexpr std::uint64_t kMaxResourceBytes = 256u << 20;

// The caps of the fixed-function device as the given type on the given adapter.
D3DCAPS8 FixedFunctionCaps(D3DDEVTYPE type, UINT adapterOrdinal);

}  // namespace ardentis::d3d8
