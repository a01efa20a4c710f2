#pragma once

// Scaling of decoded pictures for textures: the power-of-two sizes textures are made in and
// the box filter that builds each level of a mip chain from the one above.

#include <cstdint>

#include "platform/d3dx/BitmapDecoder.h"

namespace ardentis::bmp {

// The smallest power of two not below value (1 for 0); 2^31 for anything larger.
std::uint32_t RoundUpToPowerOfTwo(std::uint32_t value);

// The picture scaled to width x height (both at least 1) by area averaging: every target
// pixel is the mean of the source area it covers, each source pixel weighted by the part of
// it that lies inside, rounded to nearest per channel. Halving a side averages pixel pairs.
// An empty source or target size gives an empty bitmap.
Bitmap ResampleBox(const Bitmap& source, std::uint32_t width, std::uint32_t height);

// The next level of a mip chain: each side halved, never below 1.
Bitmap NextMipLevel(const Bitmap& source);

}  // namespace ardentis::bmp
