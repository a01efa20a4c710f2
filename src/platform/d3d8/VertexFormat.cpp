/*
 * Turns a vertex format code into byte offsets by walking the fields in their fixed order and
 * adding up their sizes; a refused code returns early with valid still false.
 */
#include "platform/d3d8/VertexFormat.h"

namespace ardentis::d3d8 {

VertexLayout DescribeVertexFormat(DWORD fvf) {
  VertexLayout layout;
  constexpr DWORD kKnown =
      D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
  const DWORD position = fvf & (D3DFVF_XYZ | D3DFVF_XYZRHW);
  // Having both position bits set fails too, since the pair equals neither one.
  if ((fvf & ~kKnown) != 0 || (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW)) {
    return layout;
  }
  layout.pretransformed = position == D3DFVF_XYZRHW;
  // Pre-transformed vertices carry no normal.
  if (layout.pretransformed && (fvf & D3DFVF_NORMAL) != 0) {
    return layout;
  }
  UINT offset = layout.pretransformed ? 16 : 12;
  if ((fvf & D3DFVF_NORMAL) != 0) {
    layout.normalOffset = static_cast<int>(offset);
    offset += 12;
  }
  if ((fvf & D3DFVF_DIFFUSE) != 0) {
    layout.diffuseOffset = static_cast<int>(offset);
    offset += 4;
  }
  // Specular gets no offset of its own, but its 4 bytes still move the texture coordinates along.
  if ((fvf & D3DFVF_SPECULAR) != 0) {
    offset += 4;
  }
  if ((fvf & D3DFVF_TEX1) != 0) {
    layout.texCoordOffset = static_cast<int>(offset);
    offset += 8;
  }
  layout.size = offset;
  layout.valid = true;
  return layout;
}

}  // namespace ardentis::d3d8
