/*
 * Encodes a BmpSpec as the bytes of a complete BMP file. BuildBmp works out the row stride and the
 * offsets first, allocates the whole buffer once, and then fills in headers, masks, palette and
 * pixel rows in that order. It writes the header values as given without judging them, so a test
 * can describe a file that a decoder must refuse. PutU16, PutU32 and the field offsets are shared
 * with tests that overwrite single fields afterwards.
 */
#pragma once

// Writes small BMP files byte by byte for the decoder and texture tests, so that each test
// says which header field it bends.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ardentis::testing {

struct BmpSpec {
  // Written to the header as it stands, but a negative width produces no pixel data.
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top-down
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t infoHeaderSize = 40;
  std::uint32_t compression = 0;
  // Not derived from the palette's size. A palette shorter than the depth allows needs its count
  // here, because 0 means a full table.
  std::uint32_t coloursUsed = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB, written as blue, green, red, 0
  // Written after a 40-byte header for compression 3 (BI_BITFIELDS), inside longer headers.
  std::vector<std::uint32_t> masks;
  // The picture, top row first: palette indices for 1, 4 and 8 bits, 0x00RRGGBB otherwise.
  std::vector<std::uint32_t> pixels;
  std::uint8_t paddingByte = 0;
};

inline void PutU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// four bytes must already exist, since nothing here grows the vector.
inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Field offsets in the file.
constexpr std::size_t kFileSizeField = 2;
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kInfoSizeField = 14;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kPlanesField = 26;
constexpr std::size_t kBitsField = 28;
constexpr std::size_t kCompressionField = 30;
constexpr std::size_t kColoursUsedField = 46;

inline std::vector<std::uint8_t> BuildBmp(const BmpSpec& spec) {
  const std::uint32_t width = spec.width > 0 ? static_cast<std::uint32_t>(spec.width) : 0;
  // Negates in 64 bits, because the most negative height has no positive counterpart in 32 bits.
  const std::uint32_t rows = static_cast<std::uint32_t>(
      spec.height < 0 ? -static_cast<std::int64_t>(spec.height) : spec.height);
  // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  const std::size_t stride = (std::size_t{width} * spec.bitsPerPixel + 31) / 32 * 4;
  const bool masksAfterHeader = spec.infoHeaderSize == 40 && !spec.masks.empty();
  const std::size_t paletteOffset = 14 + spec.infoHeaderSize + (masksAfterHeader ? 12 : 0);
  const std::size_t pixelOffset = paletteOffset + spec.palette.size() * 4;
  // The zero fill matters twice: header fields not written below read as 0, and the packed depths
  // OR their pixels into the rows.
  std::vector<std::uint8_t> bytes(pixelOffset + stride * rows, 0);

  bytes[0] = 'B';
  bytes[1] = 'M';
  PutU32(bytes, kFileSizeField, static_cast<std::uint32_t>(bytes.size()));
  PutU32(bytes, kPixelOffsetField, static_cast<std::uint32_t>(pixelOffset));
  PutU32(bytes, kInfoSizeField, spec.infoHeaderSize);
  PutU32(bytes, kWidthField, static_cast<std::uint32_t>(spec.width));
  PutU32(bytes, kHeightField, static_cast<std::uint32_t>(spec.height));
  PutU16(bytes, kPlanesField, 1);
  PutU16(bytes, kBitsField, spec.bitsPerPixel);
  PutU32(bytes, kCompressionField, spec.compression);
  PutU32(bytes, 34, static_cast<std::uint32_t>(stride * rows));
  PutU32(bytes, kColoursUsedField, spec.coloursUsed);
  // 54 is the end of a 40-byte header and also the place of the masks inside longer ones. This
  // must run before the palette and pixels are written, since a fourth mask after a 40-byte header
  // lands where they begin.
  for (std::size_t i = 0; i < spec.masks.size() && i < 4; ++i) {
    PutU32(bytes, 54 + i * 4, spec.masks[i]);
  }
  for (std::size_t i = 0; i < spec.palette.size(); ++i) {
    PutU32(bytes, paletteOffset + i * 4, spec.palette[i] & 0x00FFFFFFu);
  }

  for (std::uint32_t fileRow = 0; fileRow < rows; ++fileRow) {
    // With a positive height the last picture row is stored first: of 3 rows, file row 0 holds y =
    // 2.
    const std::uint32_t y = spec.height < 0 ? fileRow : rows - 1 - fileRow;
    std::uint8_t* row = bytes.data() + pixelOffset + fileRow * stride;
    std::size_t rowBytes = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      // Throws std::out_of_range if the spec has fewer pixels than its dimensions need.
      const std::uint32_t value = spec.pixels.at(std::size_t{y} * width + x);
      switch (spec.bitsPerPixel) {
        case 1:
        case 4:
        case 8: {
          const std::size_t bit = std::size_t{x} * spec.bitsPerPixel;
          // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0. A value too large for the depth would spill into its neighbour.
          row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - spec.bitsPerPixel - bit % 8));
          rowBytes = bit / 8 + 1;
          break;
        }
        case 24:
          row[x * 3] = static_cast<std::uint8_t>(value);
          row[x * 3 + 1] = static_cast<std::uint8_t>(value >> 8);
          row[x * 3 + 2] = static_cast<std::uint8_t>(value >> 16);
          rowBytes = std::size_t{x} * 3 + 3;
          break;
        case 32:
          // The fourth byte is not alpha; a decoder must not take it as such.
          PutU32(bytes, pixelOffset + fileRow * stride + x * 4, value | 0x5A000000u);
          rowBytes = std::size_t{x} * 4 + 4;
          break;
      }
    }
    // Starts after the last byte that holds a pixel; 11 pixels of 1 bit use 2 bytes, and the other
    // 2 are filled.
    for (std::size_t i = rowBytes; i < stride; ++i) {
      row[i] = spec.paddingByte;
    }
  }
  return bytes;
}

}  // namespace ardentis::testing
