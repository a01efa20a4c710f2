/*
 * Checks the BMP decoder from three sides: hand-written files with known pixels, files encoded by
 * BuildBmp across depths and header sizes, and files bent so that they must be refused. A test
 * takes its bytes from a literal or a BmpSpec, passes them through Decode, DecodeDib or
 * DecodeBitmapResource, and compares the status and the pixels. Valid8Bit and Valid24Bit are the
 * bases that the later tests alter; the helpers work on copies, so no state passes from one test
 * to another. Expected pixels are 0xAARRGGBB with the top row first, whatever the row order in the
 * file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3dx/BitmapDecoder.h"
#include "platform/d3dx/BmpBuilder.h"

namespace {

using ardentis::bmp::Bitmap;
using ardentis::bmp::DecodeBitmap;
using ardentis::bmp::DecodeBitmapResource;
using ardentis::bmp::DecodeDeviceIndependentBitmap;
using ardentis::bmp::DecodeLimits;
using ardentis::bmp::DecodeStatus;
using ardentis::testing::BmpSpec;
using ardentis::testing::BuildBmp;
using ardentis::testing::PutU16;
using ardentis::testing::PutU32;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Passes no limits, so tests that go through here run under the limits DecodeBitmap applies by
// itself.
DecodeStatus Decode(const Bytes& bytes, Bitmap& bitmap) {
  return DecodeBitmap(std::span<const std::uint8_t>(bytes.data(), bytes.size()), bitmap);
}

// Files written out by hand, byte for byte, so that the bit order, the colour order, the row
// order and the padding are pinned independently of the test's own file writer.
TEST(BitmapDecoderLiteral, TwoByTwoBottomUp24Bit) {
  // Each row is 2 x 3 = 6 bytes of colour padded to 8, which gives 54 + 16 = 70 bytes in all. The
  // padding is 0xEE rather than zero, so that reading it as colour would change the result.
  const Bytes file = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header, pixels at 54
                      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,             // size 40, 2 x 2 (bottom-up)
                      1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,            // 1 plane, 24 bits, BI_RGB
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                      // Bottom row: blue, green (B, G, R order), two bytes of padding.
                      0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xEE, 0xEE,
                      // Top row: red, white.
                      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE};
  Bitmap bitmap;
  ASSERT_EQ(Decode(file, bitmap), DecodeStatus::Ok);
  ASSERT_EQ(bitmap.Width, 2u);
  ASSERT_EQ(bitmap.Height, 2u);
  // The file starts with the bottom row, yet red and white from the top row must come first. The
  // format has no alpha here, so the decoder supplies 0xFF.
  EXPECT_EQ(bitmap.Pixels,
            (std::vector<std::uint32_t>{0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u}));
}

TEST(BitmapDecoderLiteral, ThreeByOneTopDown4BitHighNibbleFirst) {
  // The pixel offset is 66 because three palette entries of 4 bytes follow the 54 header bytes. In
  // 0x21 the high nibble is the left pixel, so the indices read 2, 1 and then 0 from the next
  // byte. Index 2 is stored as 0x70, 0x80, 0x90 in blue, green, red order and becomes 0xFF908070.
  const Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,    // pixels at 54 + 3
                                                                        // colours
                      40, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // 3 x -1 (top-down)
                      1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // 4 bits, BI_RGB
                      0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0,
                      0,  // 3 colours used
                      0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 0x70, 0x80, 0x90,
                      0,                        // palette (B, G, R, 0)
                      0x21, 0x00, 0x00, 0x00};  // indices 2, 1, 0
  Bitmap bitmap;
  ASSERT_EQ(Decode(file, bitmap), DecodeStatus::Ok);
  EXPECT_EQ(bitmap.Pixels, (std::vector<std::uint32_t>{0xFF908070u, 0xFF605040u, 0xFF302010u}));
}

TEST(BitmapDecoderLiteral, OneBitLeftmostPixelInHighestBit) {
  // A colour count of 0 stands for the full table of the depth, here 2 entries, so the pixels
  // start at 54 + 8 = 62. Ten pixels fill one byte and the top two bits of the next; the row is
  // then padded to 4 bytes.
  const Bytes file = {'B',        'M',        0, 0, 0,    0,    0,    0, 0, 0, 62, 0, 0, 0,  //
                      40,         0,          0, 0, 10,   0,    0,    0, 1, 0, 0,  0,  // 10 x 1
                      1,          0,          1, 0, 0,    0,    0,    0, 0, 0, 0,  0,  // 1 bit
                      0,          0,          0, 0, 0,    0,    0,    0, 0, 0, 0,  0, 0, 0,
                      0,          0,                                      // 0 colours used: 2
                      0,          0,          0, 0, 0xFF, 0xFF, 0xFF, 0,  // black, white
                      0b10110000, 0b01000000, 0, 0};                      // 1 0 1 1 0 0 0 0 | 0 1
  Bitmap bitmap;
  ASSERT_EQ(Decode(file, bitmap), DecodeStatus::Ok);
  const std::uint32_t b = 0xFF000000u;
  const std::uint32_t w = 0xFFFFFFFFu;
  EXPECT_EQ(bitmap.Pixels, (std::vector<std::uint32_t>{w, b, w, w, b, b, b, b, b, w}));
}

// Every depth, both row orders and every header version: the writer encodes a known picture
// and the decoder must give it back, opaque.
struct ValidCase {
  std::uint16_t bits;
  bool topDown;
  std::uint32_t infoHeaderSize;
  // 0 for plain pixels or 3 for bit fields; 3 also makes the test fill in the channel masks.
  std::uint32_t compression;
};

// GoogleTest needs unique names made of letters and digits. The Bitfields suffix keeps the two
// 32-bit bottom-up cases with a 40-byte header apart, and likewise those with a 124-byte header.
std::string ValidCaseName(const ::testing::TestParamInfo<ValidCase>& info) {
  const ValidCase& c = info.param;
  return std::to_string(c.bits) + "Bit" + (c.topDown ? "TopDown" : "BottomUp") + "Header" +
         std::to_string(c.infoHeaderSize) + (c.compression == 3 ? "Bitfields" : "");
}

class BitmapDecoderValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(BitmapDecoderValid, DecodesThePictureTopRowFirst) {
  const ValidCase& c = GetParam();
  BmpSpec spec;
  // Widths that need row padding at every depth.
  spec.width = c.bits == 1 ? 11 : 5;
  // The sign only selects the row order; either way the picture has three rows, which is why the
  // pixel count below uses a plain 3.
  spec.height = c.topDown ? -3 : 3;
  spec.bitsPerPixel = c.bits;
  spec.infoHeaderSize = c.infoHeaderSize;
  spec.compression = c.compression;
  // Nonzero, so that in rows with padding a decoder that runs on into it produces wrong pixels
  // instead of harmless zeros.
  spec.paddingByte = 0xA5;
  if (c.compression == 3) {
    // The fourth mask only survives in the longer headers. After a 40-byte header there is room
    // for three, and BuildBmp writes the pixels over the fourth.
    spec.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  }
  const std::size_t count = static_cast<std::size_t>(spec.width) * 3;
  std::vector<std::uint32_t> expected(count);
  if (c.bits <= 8) {
    const std::uint32_t colours = 1u << c.bits;
    for (std::uint32_t i = 0; i < colours; ++i) {
      // The factor is odd, so all entries stay distinct after the cut to 24 bits and a wrong index
      // shows up as a wrong colour. The cut is needed: at 8 bits the last entries run past
      // 0xFFFFFF.
      spec.palette.push_back((i * 0x010305u + 0x102030u) & 0x00FFFFFFu);
    }
    for (std::size_t i = 0; i < count; ++i) {
      // Scatters the indices so that neighbours differ: at 4 bits they run 3, 10, 1, 8, and at 1
      // bit they alternate 1, 0, 1, 0. With 11 pixels to a row, the next 1-bit row starts with 0,
      // so swapped rows are noticed as well.
      const std::uint32_t index = static_cast<std::uint32_t>((i * 7 + 3) % colours);
      spec.pixels.push_back(index);
      expected[i] = kOpaque | spec.palette[index];
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t colour =
          static_cast<std::uint32_t>(i * 0x0A1B2Cu + 0x030201u) & 0xFFFFFFu;
      // The first colour is 0x030201, with a different value in each channel, so a swap of red and
      // blue cannot go unseen.
      spec.pixels.push_back(colour);
      // BuildBmp stores 0x5A in the fourth byte of a 32-bit pixel, so expecting 0xFF here also
      // proves that this byte is not used as alpha.
      expected[i] = kOpaque | colour;
    }
  }

  Bitmap bitmap;
  ASSERT_EQ(Decode(BuildBmp(spec), bitmap), DecodeStatus::Ok);
  EXPECT_EQ(bitmap.Width, static_cast<std::uint32_t>(spec.width));
  EXPECT_EQ(bitmap.Height, 3u);
  EXPECT_EQ(bitmap.Pixels, expected);
}

// Gives 5 depths x 2 row orders x 3 header sizes = 30 plain cases, plus 3 with bit fields.
std::vector<ValidCase> AllValidCases() {
  std::vector<ValidCase> cases;
  for (std::uint16_t bits : {1, 4, 8, 24, 32}) {
    for (bool topDown : {false, true}) {
      for (std::uint32_t header : {40u, 108u, 124u}) {
        cases.push_back({bits, topDown, header, 0});
      }
    }
  }
  // With 40 bytes the masks follow the header and push the pixels back by 12 bytes; with 56 and
  // 124 they lie inside the header. The decoder has to find them in both places.
  for (std::uint32_t header : {40u, 56u, 124u}) {
    cases.push_back({32, false, header, 3});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BitmapDecoderValid, ::testing::ValuesIn(AllValidCases()),
                         ValidCaseName);

// A valid 8-bit file (5 x 3, 256 colours) that the failure cases bend.
Bytes Valid8Bit() {
  BmpSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.bitsPerPixel = 8;
  // A full table makes any index byte valid, so a failure case built on this file fails for its
  // own reason. The pixels start at 54 + 1024 = 1078 and the file is 1078 + 3 x 8 = 1102 bytes
  // long.
  spec.palette.assign(256, 0x123456u);
  spec.pixels.assign(15, 7);
  return BuildBmp(spec);
}

// Relies on the BmpSpec defaults for depth and header. A row is 15 bytes padded to 16, so the file
// is 54 + 48 = 102 bytes long; the cuts and offsets in the failure cases depend on that size.
Bytes Valid24Bit() {
  BmpSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.pixels.assign(15, 0x445566u);
  return BuildBmp(spec);
}

// The file is made by a function, so it is built when the test runs and not while the table is
// initialised. The name becomes part of the test name and must be unique, with letters and digits
// only.
struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
  DecodeStatus expected;
};

// Takes the bytes by value, so the change is made to a copy and the caller's file stays intact.
Bytes With(Bytes bytes, const std::function<void(Bytes&)>& change) {
  change(bytes);
  return bytes;
}

// The offset counts from the start of the given vector. The field constants assume a full file, so
// callers with a headerless bitmap subtract 14. PutU32 does not check the range.
Bytes Field32(Bytes bytes, std::size_t offset, std::uint32_t value) {
  PutU32(bytes, offset, value);
  return bytes;
}

Bytes Field16(Bytes bytes, std::size_t offset, std::uint16_t value) {
  PutU16(bytes, offset, value);
  return bytes;
}

// Meant for shortening: a size above the current one would append zeros instead.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

using ardentis::testing::kBitsField;
using ardentis::testing::kColoursUsedField;
using ardentis::testing::kCompressionField;
using ardentis::testing::kHeightField;
using ardentis::testing::kInfoSizeField;
using ardentis::testing::kPixelOffsetField;
using ardentis::testing::kPlanesField;
using ardentis::testing::kWidthField;

// Each entry bends a valid file just enough for one expected code. A cut to 54 + 100 bytes leaves
// 25 of 256 palette entries; a 124-byte header needs 14 + 124 = 138 bytes where 100 are left;
// pixels moved to 55 would need 103 bytes of 102. A colour count of 0xFFFFFFFF would wrap if
// multiplied by 4 in 32 bits, and a height of 0x80000000 has no positive counterpart in 32 bits,
// so these two also probe the arithmetic.
const BrokenCase kBrokenCases[] = {
    {"Empty", [] { return Bytes{}; }, DecodeStatus::Truncated},
    {"OneByte", [] { return Bytes{'B'}; }, DecodeStatus::Truncated},
    {"BadMagic", [] { return With(Valid24Bit(), [](Bytes& b) { b[1] = 'A'; }); },
     DecodeStatus::BadMagic},
    {"FileHeaderOnly", [] { return Cut(Valid24Bit(), 14); }, DecodeStatus::Truncated},
    {"InfoHeaderCut", [] { return Cut(Valid24Bit(), 40); }, DecodeStatus::Truncated},
    {"CoreHeader", [] { return Field32(Valid24Bit(), kInfoSizeField, 12); },
     DecodeStatus::BadHeader},
    {"Os2Header", [] { return Field32(Valid24Bit(), kInfoSizeField, 64); },
     DecodeStatus::BadHeader},
    {"HugeInfoHeader", [] { return Field32(Valid24Bit(), kInfoSizeField, 0xFFFFFFF0u); },
     DecodeStatus::BadHeader},
    {"V5HeaderBeyondEnd", [] { return Cut(Field32(Valid24Bit(), kInfoSizeField, 124), 100); },
     DecodeStatus::Truncated},
    {"TwoPlanes", [] { return Field16(Valid24Bit(), kPlanesField, 2); }, DecodeStatus::BadHeader},
    {"SixteenBits", [] { return Field16(Valid24Bit(), kBitsField, 16); },
     DecodeStatus::UnsupportedFormat},
    {"ZeroBits", [] { return Field16(Valid24Bit(), kBitsField, 0); },
     DecodeStatus::UnsupportedFormat},
    {"Rle8", [] { return Field32(Valid8Bit(), kCompressionField, 1); },
     DecodeStatus::UnsupportedFormat},
    {"Rle4", [] { return Field32(Field16(Valid8Bit(), kBitsField, 4), kCompressionField, 2); },
     DecodeStatus::UnsupportedFormat},
    {"Jpeg", [] { return Field32(Valid24Bit(), kCompressionField, 4); },
     DecodeStatus::UnsupportedFormat},
    {"Png", [] { return Field32(Valid24Bit(), kCompressionField, 5); },
     DecodeStatus::UnsupportedFormat},
    {"BitfieldsOn24Bit", [] { return Field32(Valid24Bit(), kCompressionField, 3); },
     DecodeStatus::UnsupportedFormat},
    {"BitfieldsWithOtherMasks",
     [] {
       BmpSpec spec;
       spec.width = 2;
       spec.height = 2;
       spec.bitsPerPixel = 32;
       // 32 bits with compression 3 is a combination the decoder accepts elsewhere, so the refusal
       // must come from comparing the masks.
       spec.compression = 3;
       spec.masks = {0x000000FFu, 0x0000FF00u, 0x00FF0000u};  // blue and red swapped
       spec.pixels.assign(4, 0);
       return BuildBmp(spec);
     },
     DecodeStatus::UnsupportedFormat},
    {"BitfieldsMasksCut",
     [] {
       BmpSpec spec;
       spec.width = 1;
       spec.height = 1;
       spec.bitsPerPixel = 32;
       spec.compression = 3;
       spec.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
       spec.pixels.assign(1, 0);
       // The masks occupy bytes 54 to 65, so the cut at 60 falls in the middle of the second one.
       return Cut(BuildBmp(spec), 60);
     },
     DecodeStatus::Truncated},
    {"ZeroWidth", [] { return Field32(Valid24Bit(), kWidthField, 0); },
     DecodeStatus::BadDimensions},
    {"NegativeWidth",
     [] { return Field32(Valid24Bit(), kWidthField, static_cast<std::uint32_t>(-5)); },
     DecodeStatus::BadDimensions},
    {"ZeroHeight", [] { return Field32(Valid24Bit(), kHeightField, 0); },
     DecodeStatus::BadDimensions},
    {"WidthOverLimit", [] { return Field32(Valid24Bit(), kWidthField, 16385); },
     DecodeStatus::TooLarge},
    {"TopDownHeightOverLimit",
     [] { return Field32(Valid24Bit(), kHeightField, static_cast<std::uint32_t>(-16385)); },
     DecodeStatus::TooLarge},
    {"MostNegativeHeight", [] { return Field32(Valid24Bit(), kHeightField, 0x80000000u); },
     DecodeStatus::TooLarge},
    {"LargestWidth", [] { return Field32(Valid24Bit(), kWidthField, 0x7FFFFFFFu); },
     DecodeStatus::TooLarge},
    {"TooManyPixels",
     [] { return Field32(Field32(Valid24Bit(), kWidthField, 10000), kHeightField, 10000); },
     DecodeStatus::TooLarge},
    // Within the limits but far more pixels than the file holds.
    {"DimensionsLieAboutData",
     [] { return Field32(Field32(Valid24Bit(), kWidthField, 8000), kHeightField, 8000); },
     DecodeStatus::Truncated},
    {"MoreColoursThanDepthAllows",
     [] { return Field32(Field16(Valid8Bit(), kBitsField, 1), kColoursUsedField, 3); },
     DecodeStatus::BadPalette},
    {"HugeColourCount", [] { return Field32(Valid8Bit(), kColoursUsedField, 0xFFFFFFFFu); },
     DecodeStatus::BadPalette},
    {"PaletteBeyondEnd", [] { return Cut(Valid8Bit(), 54 + 100); }, DecodeStatus::Truncated},
    {"PixelsOverlapPalette", [] { return Field32(Valid8Bit(), kPixelOffsetField, 54); },
     DecodeStatus::BadHeader},
    {"PixelsInsideHeader", [] { return Field32(Valid24Bit(), kPixelOffsetField, 20); },
     DecodeStatus::BadHeader},
    {"PixelOffsetBeyondEnd", [] { return Field32(Valid24Bit(), kPixelOffsetField, 0xFFFFFFFFu); },
     DecodeStatus::Truncated},
    {"PixelOffsetLeavesTooFewBytes",
     [] { return Field32(Valid24Bit(), kPixelOffsetField, 54 + 1); }, DecodeStatus::Truncated},
    {"LastRowPaddingMissing",
     [] {
       Bytes b = Valid24Bit();
       // The byte removed is padding, and every colour byte is still there. The decoder
       // nevertheless demands complete rows, the last one included.
       return Cut(b, b.size() - 1);
     },
     DecodeStatus::Truncated},
    {"IndexPastShortPalette",
     [] {
       BmpSpec spec;
       spec.width = 2;
       spec.height = 1;
       spec.bitsPerPixel = 4;
       // Must match the palette below. Left at 0, it would announce all 16 colours that 4 bits
       // allow, and index 5 would no longer be out of range.
       spec.coloursUsed = 2;
       spec.palette = {0x000000u, 0xFFFFFFu};
       // Index 1 is valid and 5 is not, so the error only appears after a good pixel, and the
       // bitmap must still end up empty.
       spec.pixels = {1, 5};
       return BuildBmp(spec);
     },
     DecodeStatus::BadPalette},
};

// The cases also pin the default limits: 16385 on a side is too large, and so are 10000 x 10000 =
// 100,000,000 pixels, while 8000 x 8000 = 64,000,000 pass the limits and fail only because the
// data is missing.
class BitmapDecoderBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BitmapDecoderBroken, FailsWithItsCodeAndLeavesTheBitmapEmpty) {
  Bitmap bitmap;
  // Starts with leftovers, so the checks below hold only if the decoder clears the bitmap itself
  // on failure.
  bitmap.Width = 9;
  bitmap.Pixels.assign(4, 1);
  EXPECT_EQ(Decode(GetParam().make(), bitmap), GetParam().expected);
  EXPECT_EQ(bitmap.Width, 0u);
  EXPECT_EQ(bitmap.Height, 0u);
  EXPECT_TRUE(bitmap.Pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BitmapDecoderBroken, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BitmapDecoder, IgnoresAFileSizeFieldThatLies) {
  for (std::uint32_t claimed : {0u, 1u, 0xFFFFFFFFu}) {
    Bitmap bitmap;
    EXPECT_EQ(Decode(Field32(Valid24Bit(), ardentis::testing::kFileSizeField, claimed), bitmap),
              DecodeStatus::Ok)
        << claimed;
    // The far corner of the 5 x 3 picture, reached only if the size was taken from the width and
    // height fields.
    EXPECT_EQ(bitmap.At(4, 2), 0xFF445566u);
  }
}

TEST(BitmapDecoder, AcceptsBytesAfterThePixels) {
  Bytes file = Valid8Bit();
  file.resize(file.size() + 33, 0xCC);
  Bitmap bitmap;
  EXPECT_EQ(Decode(file, bitmap), DecodeStatus::Ok);
}

TEST(BitmapDecoder, AppliesTheLimitsItIsGiven) {
  Bitmap bitmap;
  const Bytes file = Valid24Bit();  // 5 x 3
  const std::span<const std::uint8_t> bytes(file.data(), file.size());
  // The three limits are width, height and pixel count. The first three calls each exceed exactly
  // one of them (5 over 4, 3 over 2, 15 over 14), and the last meets all three exactly, so the
  // limits are inclusive.
  EXPECT_EQ(DecodeBitmap(bytes, bitmap, DecodeLimits{4, 100, 1000}), DecodeStatus::TooLarge);
  EXPECT_EQ(DecodeBitmap(bytes, bitmap, DecodeLimits{100, 2, 1000}), DecodeStatus::TooLarge);
  EXPECT_EQ(DecodeBitmap(bytes, bitmap, DecodeLimits{100, 100, 14}), DecodeStatus::TooLarge);
  EXPECT_EQ(DecodeBitmap(bytes, bitmap, DecodeLimits{5, 3, 15}), DecodeStatus::Ok);
}

// Every prefix of a valid file is refused, and no read goes past its end (each prefix is its
// own allocation, so the address sanitizer sees any overrun).
TEST(BitmapDecoder, RefusesEveryTruncationOfAValidFile) {
  for (const Bytes& file : {Valid8Bit(), Valid24Bit()}) {
    // The full length is left out. The last byte of both files is row padding, so even the longest
    // prefix lacks something the decoder requires.
    for (std::size_t size = 0; size < file.size(); ++size) {
      Bitmap bitmap;
      EXPECT_NE(Decode(Cut(file, size), bitmap), DecodeStatus::Ok) << size;
    }
  }
}

// Any single header byte set to an extreme value either still decodes to a consistent
// bitmap or fails; nothing is read outside the file.
TEST(BitmapDecoder, SurvivesEveryHeaderByteCorrupted) {
  for (const Bytes& file : {Valid8Bit(), Valid24Bit()}) {
    // The 16 bytes past the headers are palette entries in the 8-bit file and the first stored row
    // in the 24-bit one.
    for (std::size_t offset = 0; offset < 54 + 16; ++offset) {
      for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Bytes corrupted = file;
        corrupted[offset] = value;
        Bitmap bitmap;
        if (Decode(corrupted, bitmap) == DecodeStatus::Ok) {
          // Setting the low byte of the width to 1, for example, can leave a readable 1 x 3
          // picture, which must then hold 3 pixels. The width is widened first so that the product
          // cannot wrap in 32 bits.
          EXPECT_EQ(bitmap.Pixels.size(), std::size_t{bitmap.Width} * bitmap.Height);
        }
      }
    }
  }
}

// Resource compilers store bitmaps without the file header; the pixels follow the palette.
Bytes WithoutFileHeader(const Bytes& file) {
  // Needs at least the 14 bytes of the file header; a shorter vector would give an invalid range.
  return Bytes(file.begin() + 14, file.end());
}

DecodeStatus DecodeDib(const Bytes& bytes, Bitmap& bitmap) {
  return DecodeDeviceIndependentBitmap(std::span<const std::uint8_t>(bytes.data(), bytes.size()),
                                       bitmap);
}

TEST(BitmapDecoderDib, DecodesWhatTheFileWouldGive) {
  BmpSpec bitfields;
  bitfields.width = 3;
  bitfields.height = -2;
  bitfields.bitsPerPixel = 32;
  // Without a file header there is no stored pixel offset, so the decoder has to step over the 12
  // mask bytes by itself and find the pixels at 40 + 12 = 52.
  bitfields.compression = 3;
  bitfields.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  bitfields.pixels = {1, 2, 3, 4, 5, 6};
  for (const Bytes& file : {Valid8Bit(), Valid24Bit(), BuildBmp(bitfields)}) {
    Bitmap fromFile, fromDib, fromResource;
    ASSERT_EQ(Decode(file, fromFile), DecodeStatus::Ok);
    ASSERT_EQ(DecodeDib(WithoutFileHeader(file), fromDib), DecodeStatus::Ok);
    EXPECT_EQ(fromDib.Pixels, fromFile.Pixels);
    // A resource may be either form.
    for (const Bytes& resource : {file, WithoutFileHeader(file)}) {
      // The same bitmap receives both forms in turn, so the second decode must replace the first
      // result and not add to it.
      ASSERT_EQ(DecodeBitmapResource(resource, fromResource), DecodeStatus::Ok);
      EXPECT_EQ(fromResource.Pixels, fromFile.Pixels);
    }
  }
}

TEST(BitmapDecoderDib, SkipsTheColourTableOfADeeperPicture) {
  // 24 bits with two colour-table entries between the header and the pixels.
  Bytes dib = WithoutFileHeader(Valid24Bit());
  // The field lies at 46 in a file, hence at 32 here. It has to announce the two entries inserted
  // next, which move the pixels from 40 to 48.
  PutU32(dib, ardentis::testing::kColoursUsedField - 14, 2);
  dib.insert(dib.begin() + 40, {1, 2, 3, 0, 4, 5, 6, 0});
  Bitmap bitmap;
  ASSERT_EQ(DecodeDib(dib, bitmap), DecodeStatus::Ok);
  // All pixels are equal, but the table's 8 bytes are no multiple of 3, so reading from the wrong
  // start would put the colour bytes out of step.
  EXPECT_EQ(bitmap.At(0, 0), 0xFF445566u);
  EXPECT_EQ(bitmap.At(4, 2), 0xFF445566u);
}

TEST(BitmapDecoderDib, RefusesBrokenHeadersAndEveryTruncation) {
  const Bytes dib = WithoutFileHeader(Valid8Bit());
  Bitmap bitmap;
  for (std::size_t size = 0; size < dib.size(); ++size) {
    EXPECT_NE(DecodeDib(Cut(dib, size), bitmap), DecodeStatus::Ok) << size;
  }
  // The header size is the first field once the file header is gone, hence offset 0.
  EXPECT_EQ(DecodeDib(Field32(dib, 0, 12), bitmap), DecodeStatus::BadHeader);
  // 8 bits allow 256 colours at most, so 300 is refused as a palette error and not as missing
  // data.
  EXPECT_EQ(DecodeDib(Field32(dib, kColoursUsedField - 14, 300), bitmap), DecodeStatus::BadPalette);
  // A colour count on a deeper picture that puts the pixels past the end.
  EXPECT_EQ(DecodeDib(Field32(WithoutFileHeader(Valid24Bit()), kColoursUsedField - 14, 0xFFFFFFFFu),
                      bitmap),
            DecodeStatus::Truncated);
  // A single byte is too short for either form, even though it matches the first letter of the
  // file signature.
  EXPECT_EQ(DecodeBitmapResource(Bytes{'B'}, bitmap), DecodeStatus::Truncated);
}

}  // namespace
