#pragma once

// Decoder for uncompressed Windows bitmap files (BMP): a file header, an info header of 40
// bytes or one of its longer versions (52, 56, 108, 124 bytes), a palette for 1, 4 and 8 bits
// per pixel, and rows of 1, 4, 8, 24 or 32 bits per pixel padded to 4 bytes, stored bottom-up
// (positive height) or top-down (negative height). 32-bit files may also be BI_BITFIELDS with
// the ordinary masks (red 0x00FF0000, green 0x0000FF00, blue 0x000000FF).
//
// Everything else is refused: compressed files, other depths and masks, palette indices past
// the palette, and files whose fields do not fit the bytes given. Every offset and size is
// checked against the input before it is read. Alpha is not kept: the pictures are opaque.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ardentis::bmp {

enum class DecodeStatus {
  Ok,
  Truncated,          // the input ends before a header, the palette or the pixels
  BadMagic,           // not "BM"
  BadHeader,          // unknown info header size, planes not 1, offsets that do not fit
  UnsupportedFormat,  // compression, depth or masks this decoder does not read
  BadDimensions,      // zero or negative width, zero height
  TooLarge,           // beyond the decoder's size limits
  BadPalette,         // more colours than the depth allows, or a pixel past the palette
  OutOfMemory,
};

struct DecodeLimits {
  std::uint32_t maxWidth = 16384;
  std::uint32_t maxHeight = 16384;
  std::uint64_t maxPixels = std::uint64_t{1} << 26;  // 8192 x 8192
};

struct Bitmap {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  // 0xAARRGGBB with alpha 0xFF, Width per row, the top row first.
  std::vector<std::uint32_t> Pixels;

  std::uint32_t At(std::uint32_t x, std::uint32_t y) const {
    return Pixels[static_cast<std::size_t>(y) * Width + x];
  }
};

// A whole file, starting with "BM". On failure the bitmap is left empty.
DecodeStatus DecodeBitmap(std::span<const std::uint8_t> file, Bitmap& bitmap,
                          const DecodeLimits& limits = {});

// A bitmap without the file header, starting with the info header, the pixels right after
// the palette: the way bitmap resources are stored in an executable.
DecodeStatus DecodeDeviceIndependentBitmap(std::span<const std::uint8_t> dib, Bitmap& bitmap,
                                           const DecodeLimits& limits = {});

// A resource: a whole file when it starts with "BM", otherwise a bitmap without file header.
DecodeStatus DecodeBitmapResource(std::span<const std::uint8_t> bytes, Bitmap& bitmap,
                                  const DecodeLimits& limits = {});

}  // namespace ardentis::bmp
