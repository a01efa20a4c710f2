/*
 * Holds the back buffer's pixels in one of two vectors, 16 bits wide for R5G6B5 and 32 bits for
 * anything else, and describes them through a surface that shares the buffer. The format chooses
 * the vector and the other stays empty, so every reader must branch on the format as the
 * constructor does.
 */
#include "platform/d3d8/software/SoftwareResources.h"

#include <algorithm>

namespace ardentis::d3d8::software {

ColorBuffer::ColorBuffer(UINT w, UINT h, D3DFORMAT f) : width(w), height(h), format(f) {
  // Widened before multiplying, so that large sizes don't wrap in 32 bits.
  const std::size_t count = static_cast<std::size_t>(w) * h;
  if (format == D3DFMT_R5G6B5) {
    pixels16.assign(count, 0);
  } else {
    pixels32.assign(count, 0);
  }
}

void ColorBuffer::CopyAsX8R8G8B8(std::vector<std::uint32_t>& out) const {
  if (format != D3DFMT_R5G6B5) {
    out.resize(pixels32.size());
    std::transform(pixels32.begin(), pixels32.end(), out.begin(),
                   [](std::uint32_t p) { return p | 0xFF000000u; });
    return;
  }
  out.resize(pixels16.size());
  std::transform(pixels16.begin(), pixels16.end(), out.begin(), [](std::uint16_t p) {
    std::uint32_t r = (p >> 11) & 0x1F;
    std::uint32_t g = (p >> 5) & 0x3F;
    std::uint32_t b = p & 0x1F;
    // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 | 7 = 255,
    // and 0 stays 0.
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
  });
}

HRESULT SoftwareSurface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  const UINT bytes = buffer_->format == D3DFMT_R5G6B5 ? 2 : 4;
  *desc = D3DSURFACE_DESC{buffer_->format,
                          D3DRTYPE_SURFACE,
                          D3DUSAGE_RENDERTARGET,
                          D3DPOOL_DEFAULT,
                          buffer_->width * buffer_->height * bytes,
                          D3DMULTISAMPLE_NONE,
                          buffer_->width,
                          buffer_->height};
  return D3D_OK;
}

}  // namespace ardentis::d3d8::software
