/*
 * Decodes uncompressed bitmaps into opaque 32-bit pixels, top row first. The public functions
 * differ only in where the info header lies and whether a file header names the pixel offset; both
 * routes meet in ReadLayout, which checks the fields against the input and the limits and records
 * the result in a Layout. Decode then allocates the picture and DecodePixels fills it, relying on
 * those checks for its reads. The caller's bitmap is emptied at the start and filled only after
 * the last pixel has decoded, so a failure never leaves a partial picture.
 */
#include "platform/d3dx/BitmapDecoder.h"

#include <array>
#include <new>
#include <optional>
#include <utility>

namespace ardentis::bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionBitfields = 3;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Multi-byte fields are little-endian and put together byte by byte, so neither the host's byte
// order nor alignment matters. These readers check no bounds; the caller must have done so.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(ReadU32(bytes, offset));
}

std::uint32_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return kOpaque | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
}

// The smallest size accepted is 40, so once ReadLayout knows the whole header is present, each
// field it reads up to offset 35 is present too.
bool IsKnownInfoHeaderSize(std::uint32_t size) {
  // BITMAPINFOHEADER and its V2, V3, V4 and V5 successors. 64 is the OS/2 header, whose
  // fields past the first 40 bytes mean other things; 12 is the old core header.
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// What DecodePixels needs to find and unpack the rows. It is meaningful only when ReadLayout
// returned Ok; an error can leave it partly filled. paletteColours stays 0 for 24 and 32 bits, and
// rowStride includes the padding.
struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool topDown = false;
  std::uint32_t bitsPerPixel = 0;
  std::size_t paletteOffset = 0;
  std::uint32_t paletteColours = 0;
  std::size_t pixelOffset = 0;
  std::size_t rowStride = 0;
};

// Reads the info header at info, the masks and the palette after it. The pixels start at
// pixelOffset, or right after the palette when there is no file header to say.
DecodeStatus ReadLayout(std::span<const std::uint8_t> file, std::size_t info,
                        std::optional<std::uint32_t> pixelOffset, const DecodeLimits& limits,
                        Layout& layout) {
  const std::size_t size = file.size();
  if (size < info + 4) {
    return DecodeStatus::Truncated;
  }
  const std::uint32_t infoSize = ReadU32(file, info);
  if (!IsKnownInfoHeaderSize(infoSize)) {
    return DecodeStatus::BadHeader;
  }
  // The subtraction cannot wrap, because the first check established that size is at least info +
  // 4.
  if (size - info < infoSize) {
    return DecodeStatus::Truncated;
  }
  const std::int32_t width = ReadI32(file, info + 4);
  const std::int32_t height = ReadI32(file, info + 8);
  const std::uint16_t planes = ReadU16(file, info + 12);
  const std::uint16_t bitsPerPixel = ReadU16(file, info + 14);
  const std::uint32_t compression = ReadU32(file, info + 16);
  const std::uint32_t coloursUsed = ReadU32(file, info + 32);

  if (planes != 1) {
    return DecodeStatus::BadHeader;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
      bitsPerPixel != 32) {
    return DecodeStatus::UnsupportedFormat;
  }

  std::size_t tableOffset = info + infoSize;
  if (compression == kCompressionBitfields && bitsPerPixel == 32) {
    // The masks follow a 40-byte header; the longer headers hold them at the same place.
    std::size_t masks = info + 40;
    // With a 40-byte header the three masks are 12 extra bytes that push the palette position back
    // and need their own length check. Longer headers already contain them within infoSize.
    if (infoSize == 40) {
      tableOffset += 12;
      if (size < tableOffset) {
        return DecodeStatus::Truncated;
      }
    }
    // Only the masks that match the plain 32-bit byte order pass, so DecodePixels can treat both
    // kinds alike and never needs the masks.
    if (ReadU32(file, masks) != 0x00FF0000u || ReadU32(file, masks + 4) != 0x0000FF00u ||
        ReadU32(file, masks + 8) != 0x000000FFu) {
      return DecodeStatus::UnsupportedFormat;
    }
  } else if (compression != kCompressionRgb) {
    return DecodeStatus::UnsupportedFormat;
  }

  if (width <= 0 || height == 0) {
    return DecodeStatus::BadDimensions;
  }
  // Widened before negation, because the lowest 32-bit height, -2147483648, has no positive 32-bit
  // counterpart.
  const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  const std::uint64_t columns = static_cast<std::uint64_t>(width);
  // Checked before anything is allocated, so a header alone cannot ask for a picture beyond the
  // limits.
  if (columns > limits.maxWidth || rows > limits.maxHeight || columns * rows > limits.maxPixels) {
    return DecodeStatus::TooLarge;
  }

  layout.width = static_cast<std::uint32_t>(columns);
  layout.height = static_cast<std::uint32_t>(rows);
  layout.topDown = height < 0;
  layout.bitsPerPixel = bitsPerPixel;
  layout.paletteOffset = tableOffset;

  // Both factors are below 2^32, so the 64-bit products cannot overflow.
  std::uint64_t headersEnd = tableOffset;
  if (bitsPerPixel <= 8) {
    const std::uint32_t maxColours = 1u << bitsPerPixel;
    // At 4 bits the most is 16, so a count of 20 is refused. The bound also keeps the palette
    // within the 256 entries DecodePixels sets aside.
    if (coloursUsed > maxColours) {
      return DecodeStatus::BadPalette;
    }
    // A count of 0 stands for the full palette: 256 colours at 8 bits, which take 1024 bytes.
    layout.paletteColours = coloursUsed == 0 ? maxColours : coloursUsed;
    headersEnd += std::uint64_t{layout.paletteColours} * 4;
    if (headersEnd > size) {
      return DecodeStatus::Truncated;
    }
  }
  // Without a file header the pixels follow the colour table, which deeper pictures may
  // carry as well (unused here) when they give a colour count.
  std::uint64_t pixels = headersEnd;
  if (pixelOffset) {
    pixels = *pixelOffset;
  } else if (bitsPerPixel > 8) {
    pixels += std::uint64_t{coloursUsed} * 4;
  }
  // Only an offset from a file header can fail this. A 24-bit file with a 40-byte info header has
  // headersEnd 14 + 40 = 54, so an offset of 50 is refused and 54 or more goes on to the length
  // check.
  if (pixels < headersEnd) {
    return DecodeStatus::BadHeader;  // the pixels would overlap the headers or the palette
  }
  // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, 16 bytes.
  const std::uint64_t stride = (columns * bitsPerPixel + 31) / 32 * 4;
  // The offset is compared first so that size - pixels cannot wrap below zero.
  if (pixels > size || stride * rows > size - pixels) {
    return DecodeStatus::Truncated;
  }
  layout.pixelOffset = static_cast<std::size_t>(pixels);
  layout.rowStride = static_cast<std::size_t>(stride);
  return DecodeStatus::Ok;
}

// Expects a layout that ReadLayout accepted and a vector already sized to width × height. On
// BadPalette the rows done so far stay in the vector, which Decode then discards.
DecodeStatus DecodePixels(std::span<const std::uint8_t> file, const Layout& layout,
                          std::vector<std::uint32_t>& pixels) {
  std::array<std::uint32_t, 256> palette{};
  for (std::uint32_t i = 0; i < layout.paletteColours; ++i) {
    const std::size_t entry = layout.paletteOffset + std::size_t{i} * 4;
    // Palette entries are stored blue, green, red and a fourth byte that is ignored.
    palette[i] = Rgb(file[entry + 2], file[entry + 1], file[entry]);
  }

  for (std::uint32_t fileRow = 0; fileRow < layout.height; ++fileRow) {
    const std::uint8_t* row = file.data() + layout.pixelOffset + fileRow * layout.rowStride;
    // Bottom-up files begin with the lowest row: at height 3, file row 0 goes to y = 2 and file
    // row 2 to y = 0.
    const std::uint32_t y = layout.topDown ? fileRow : layout.height - 1 - fileRow;
    std::uint32_t* out = pixels.data() + static_cast<std::size_t>(y) * layout.width;
    switch (layout.bitsPerPixel) {
      case 1:
      case 4:
      case 8: {
        const std::uint32_t bits = layout.bitsPerPixel;
        const std::uint32_t mask = (1u << bits) - 1;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
          // The leftmost pixel sits in the most significant bits of its byte.
          const std::uint32_t bit = x * bits;
          // At 4 bits, pixel 0 shifts by 4 and takes the high half of the byte; pixel 1 starts at
          // bit 4, shifts by 0 and takes the low half.
          const std::uint32_t shift = 8 - bits - bit % 8;
          const std::uint32_t index = (row[bit / 8] >> shift) & mask;
          // Reachable when the file gives fewer colours than the depth allows, such as index 12
          // with a palette of 10.
          if (index >= layout.paletteColours) {
            return DecodeStatus::BadPalette;
          }
          out[x] = palette[index];
        }
        break;
      }
      case 24:
        for (std::uint32_t x = 0; x < layout.width; ++x) {
          const std::uint8_t* p = row + std::size_t{x} * 3;
          out[x] = Rgb(p[2], p[1], p[0]);
        }
        break;
      case 32:
        for (std::uint32_t x = 0; x < layout.width; ++x) {
          // The fourth byte of each pixel is skipped, since Rgb sets alpha to opaque.
          const std::uint8_t* p = row + std::size_t{x} * 4;
          out[x] = Rgb(p[2], p[1], p[0]);
        }
        break;
    }
  }
  return DecodeStatus::Ok;
}

DecodeStatus Decode(std::span<const std::uint8_t> file, const Layout& layout, Bitmap& bitmap) {
  // Decoding goes into a local vector, so bitmap is untouched until every pixel has passed.
  std::vector<std::uint32_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(layout.width) * layout.height);
  } catch (const std::bad_alloc&) {
    return DecodeStatus::OutOfMemory;
  }
  const DecodeStatus status = DecodePixels(file, layout, pixels);
  if (status != DecodeStatus::Ok) {
    return status;
  }
  bitmap.Width = layout.width;
  bitmap.Height = layout.height;
  bitmap.Pixels = std::move(pixels);
  return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus DecodeBitmap(std::span<const std::uint8_t> file, Bitmap& bitmap,
                          const DecodeLimits& limits) {
  bitmap = Bitmap{};
  // Two bytes are enough to judge the signature, so a short input with other letters reports
  // BadMagic, while one that starts with "BM" but ends within the file header reports Truncated.
  if (file.size() < 2) {
    return DecodeStatus::Truncated;
  }
  if (file[0] != 'B' || file[1] != 'M') {
    return DecodeStatus::BadMagic;
  }
  if (file.size() < kFileHeaderSize) {
    return DecodeStatus::Truncated;
  }
  // The file size field is not trusted; the bytes given are what counts.
  Layout layout;
  // The field at offset 10 gives the start of the pixels, counted from the start of the file.
  const DecodeStatus status = ReadLayout(file, kFileHeaderSize, ReadU32(file, 10), limits, layout);
  return status == DecodeStatus::Ok ? Decode(file, layout, bitmap) : status;
}

DecodeStatus DecodeDeviceIndependentBitmap(std::span<const std::uint8_t> dib, Bitmap& bitmap,
                                           const DecodeLimits& limits) {
  bitmap = Bitmap{};
  Layout layout;
  // With no file header the info header is at 0 and the pixel position is derived: 40 + 1024 =
  // 1064 for a 40-byte header with a full 8-bit palette.
  const DecodeStatus status = ReadLayout(dib, 0, std::nullopt, limits, layout);
  return status == DecodeStatus::Ok ? Decode(dib, layout, bitmap) : status;
}

DecodeStatus DecodeBitmapResource(std::span<const std::uint8_t> bytes, Bitmap& bitmap,
                                  const DecodeLimits& limits) {
  // The signature cannot hide a valid headerless bitmap: that begins with its header size, and
  // none of the accepted sizes has 'B' (66) as its low byte. Inputs under two bytes fall through
  // and come back as Truncated.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    return DecodeBitmap(bytes, bitmap, limits);
  }
  return DecodeDeviceIndependentBitmap(bytes, bitmap, limits);
}

}  // namespace ardentis::bmp
