#pragma once

// Flexible vertex formats as both devices read them: which formats they draw, and where each
// field lies in a vertex.

#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// The layout of a flexible vertex format, as the device reads it.
struct VertexLayout {
  bool valid = false;
  bool pretransformed = false;  // XYZRHW
  UINT size = 0;                // bytes
  int normalOffset = -1;
  int diffuseOffset = -1;
  int texCoordOffset = -1;  // set 0
};
// valid false for a format the device cannot draw (no position, or unknown bits).
VertexLayout DescribeVertexFormat(DWORD fvf);

}  // namespace ardentis::d3d8
