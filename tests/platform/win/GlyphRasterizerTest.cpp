// The glyph rasteriser: face resolution, the sizes the overlay font asks for, cells that
// always span the line height, and drawing that stays inside the cell and the bitmap.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "platform/win/GlyphRasterizer.h"

namespace {

using ardentis::platform::GlyphBitmap;
using ardentis::platform::GlyphExtent;
using ardentis::platform::GlyphFont;

// Tests the scaling arithmetic behind font sizes, then the fonts and their drawing. MulDiv turns a
// point size into pixels, GlyphFont::Create turns the pixels into a font or null, Measure gives a
// character's cell, and Draw paints that cell into a bitmap. The drawing tests fill the bitmap
// with a marker, draw one character and let Inspect compare the pixels inside and outside the
// measured cell. Measure and Draw must therefore agree on the cell's size.
struct MulDivCase {
  int Number;
  int Numerator;
  int Denominator;
  int Result;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalvesAwayFromZeroAndReportsOverflow) {
  const MulDivCase& c = GetParam();
  EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Result);
}

// 20 * 96 / 72 is 26.67 and gives 27; 5 / -2 is -2.5 and gives -3. The product INT_MAX * INT_MAX
// must be held in more than 32 bits, since its quotient fits again. A zero denominator or a result
// outside int gives -1, which is also the ordinary result of -1 * 1 / 2, so -1 alone doesn't prove
// a failure.
INSTANTIATE_TEST_SUITE_P(
    Values, MulDivTest,
    ::testing::Values(MulDivCase{12, 96, 72, 16}, MulDivCase{20, 96, 72, 27},
                      MulDivCase{12, 48, 72, 8}, MulDivCase{1, 1, 2, 1}, MulDivCase{-1, 1, 2, -1},
                      MulDivCase{1, 1, 3, 0}, MulDivCase{2, 1, 3, 1}, MulDivCase{5, 1, -2, -3},
                      MulDivCase{-5, -1, -2, -3}, MulDivCase{7, 0, 5, 0},
                      MulDivCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                      MulDivCase{INT_MIN, 1, 1, INT_MIN}, MulDivCase{INT_MAX, 2, 1, -1},
                      MulDivCase{INT_MIN, -1, 1, -1}, MulDivCase{3, 4, 0, -1}));

TEST(ScreenTest, HasNinetySixPixelsPerInch) {
  EXPECT_EQ(ardentis::platform::ScreenPixelsPerInchY(), 96);
}

// The overlay font of the program: "Arial", 12 points, bold, at the screen's resolution.
std::unique_ptr<GlyphFont> ProgramFont() {
  // 12 * 96 / 72 = 16 pixels. Create takes a negative height as the size of the em, and a positive
  // one as the height of the whole cell, so the sign passed below matters.
  const int height = MulDiv(12, ardentis::platform::ScreenPixelsPerInchY(), 72);
  return GlyphFont::Create("Arial", -height, ardentis::platform::kGlyphWeightBold, false);
}

// The top byte is not zero, so no grey pixel that Draw writes, whose top byte is 0, can be
// mistaken for an untouched one.
constexpr std::uint32_t kMarker = 0xAB123456u;

void Fill(GlyphBitmap& bitmap, std::uint32_t value) {
  std::fill(bitmap.Pixels(), bitmap.Pixels() + bitmap.Width() * bitmap.Height(), value);
}

struct FaceCase {
  int Weight;
  bool Italic;
};

class ArialTest : public ::testing::TestWithParam<FaceCase> {};

// Needs Liberation Sans installed, in regular, bold and italic; with another substitute for Arial
// these checks fail.
TEST_P(ArialTest, ResolvesToLiberationSans) {
  auto font = GlyphFont::Create("Arial", -16, GetParam().Weight, GetParam().Italic);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FamilyName(), "Liberation Sans");
  EXPECT_NE(font->FilePath().find("LiberationSans"), std::string::npos) << font->FilePath();
}

INSTANTIATE_TEST_SUITE_P(Styles, ArialTest,
                         ::testing::Values(FaceCase{400, false}, FaceCase{700, false},
                                           FaceCase{400, true}, FaceCase{700, true},
                                           FaceCase{0, false}));

TEST(GlyphFontTest, TheProgramsFontIsSixteenPixelsHigh) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->PixelHeight(), 16);
  EXPECT_EQ(font->LineHeight(), font->Ascent() + font->Descent());
  // The line holds more than the em: room for accents above and descenders below.
  EXPECT_GT(font->LineHeight(), 16);
  EXPECT_LT(font->LineHeight(), 24);
}

TEST(GlyphFontTest, BoldIsWiderThanRegular) {
  auto regular = GlyphFont::Create("Arial", -16, 400, false);
  auto bold = GlyphFont::Create("Arial", -16, 700, false);
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  int regularWidth = 0;
  int boldWidth = 0;
  // Widths are summed over the 95 printable characters, so single letters that measure the same in
  // both weights don't decide the result.
  for (int ch = 32; ch <= 126; ++ch) {
    regularWidth += regular->Measure(ch).cx;
    boldWidth += bold->Measure(ch).cx;
  }
  EXPECT_GT(boldWidth, regularWidth);
}

TEST(GlyphFontTest, EveryCellSpansTheLineHeight) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  // The range goes one below 0 and past 127 on purpose: those characters have no width but still
  // report the full line height. For the control characters 0 to 31 and for 127 only the height is
  // checked.
  for (int ch = -1; ch <= 255; ++ch) {
    const GlyphExtent extent = font->Measure(ch);
    EXPECT_EQ(extent.cy, font->LineHeight()) << ch;
    if (ch >= 32 && ch <= 126) {
      EXPECT_GT(extent.cx, 0) << ch;
    }
    if (ch < 0 || ch >= 128) {
      EXPECT_EQ(extent.cx, 0) << ch;
    }
  }
  EXPECT_GT(font->Measure('W').cx, font->Measure('i').cx);
}

TEST(GlyphFontTest, APositiveHeightIsTheCellHeight) {
  for (int height : {12, 16, 19, 40}) {
    auto font = GlyphFont::Create("Arial", height, 400, false);
    ASSERT_NE(font, nullptr);
    // Glyph metrics are rounded to whole pixels, so the line may miss the requested height by one.
    // The em is smaller than the cell, as the cell also holds the room above and below it.
    EXPECT_NEAR(font->LineHeight(), height, 1) << height;
    EXPECT_LT(font->PixelHeight(), height);
  }
}

TEST(GlyphFontTest, RefusesSizesThatMakeNoFont) {
  EXPECT_EQ(GlyphFont::Create("Arial", 0, 400, false), nullptr);
  EXPECT_EQ(GlyphFont::Create("Arial", -5000, 400, false), nullptr);
  // INT_MIN has no positive counterpart in int, so the size must be refused without simply
  // negating it.
  EXPECT_EQ(GlyphFont::Create("Arial", INT_MIN, 400, false), nullptr);
}

TEST(GlyphFontTest, AnUnknownOrMissingNameGetsTheClosestFace) {
  // The cast gives the null pointer the same type as the literals; a bare nullptr would leave the
  // list without a common element type.
  for (const char* name : {"No Such Typeface 1234", "", static_cast<const char*>(nullptr)}) {
    auto font = GlyphFont::Create(name, -16, 400, false);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->FamilyName().empty());
  }
}

// The pixels of a cell drawn at (x, y), checked against the cell and the marker around it.
struct CellReport {
  int Covered = 0;
  bool GreyOnly = true;  // every pixel in the cell has equal colour bytes and no top byte
  bool OutsideUntouched = true;
};

// Splits the bitmap at the rectangle from (x, y) up to, but not including, (x + cx, y + cy).
// Pixels outside must still hold the marker; pixels inside must be grey, and the non-black ones
// are counted.
CellReport Inspect(const GlyphBitmap& bitmap, int x, int y, GlyphExtent cell) {
  CellReport report;
  for (int row = 0; row < bitmap.Height(); ++row) {
    for (int column = 0; column < bitmap.Width(); ++column) {
      const std::uint32_t pixel = bitmap.Pixel(column, row);
      // The lower bound is tested first: for x = INT_MAX it is already false, so x + cell.cx,
      // which would overflow, is not evaluated. The same holds for y.
      const bool inside = column >= x && column < x + cell.cx && row >= y && row < y + cell.cy;
      if (!inside) {
        report.OutsideUntouched = report.OutsideUntouched && pixel == kMarker;
        continue;
      }
      const std::uint32_t blue = pixel & 0xFFu;
      // Repeats the lowest byte in all three colours, 0x80 becoming 0x00808080. A marker left
      // inside the cell fails this, so the check also proves that the whole cell was painted.
      report.GreyOnly = report.GreyOnly && pixel == (blue | blue << 8 | blue << 16);
      report.Covered += blue != 0 ? 1 : 0;
    }
  }
  return report;
}

TEST(GlyphDrawTest, PrintableCharactersDrawInsideTheirOpaqueCellOnly) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  GlyphBitmap bitmap(64, 48);
  for (int ch = 32; ch <= 126; ++ch) {
    Fill(bitmap, kMarker);
    font->Draw(bitmap, 10, 12, ch);
    const CellReport report = Inspect(bitmap, 10, 12, font->Measure(ch));
    EXPECT_TRUE(report.OutsideUntouched) << ch;
    EXPECT_TRUE(report.GreyOnly) << ch;
    // A space covers nothing, yet its cell must still turn from marker to black, which GreyOnly
    // has just checked.
    if (ch == ' ') {
      EXPECT_EQ(report.Covered, 0);
    } else {
      EXPECT_GT(report.Covered, 0) << ch;
    }
  }
}

TEST(GlyphDrawTest, TheLetterAIsFullyCoveredSomewhereAndBlackAtItsCorners) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  GlyphBitmap bitmap(32, 32);
  font->Draw(bitmap, 0, 0, 'A');
  const GlyphExtent cell = font->Measure('A');
  std::uint32_t brightest = 0;
  for (int row = 0; row < cell.cy; ++row) {
    for (int column = 0; column < cell.cx; ++column) {
      brightest = std::max(brightest, bitmap.Pixel(column, row) & 0xFFu);
    }
  }
  EXPECT_EQ(brightest, 0xFFu);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0u);                      // above the cap height
  EXPECT_EQ(bitmap.Pixel(cell.cx - 1, cell.cy - 1), 0u);  // below the baseline
}

struct EdgeCase {
  const char* Name;
  int X;
  int Y;
};

class GlyphEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(GlyphEdgeTest, DrawingOverTheEdgeStaysInsideTheBitmap) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  // Smaller than a cell, whose line height is above 16, so drawing is cut off at the bottom
  // wherever the cell starts inside.
  GlyphBitmap bitmap(12, 10);
  for (int ch : {'W', 'g', 'j', '|', '@'}) {
    Fill(bitmap, kMarker);
    font->Draw(bitmap, GetParam().X, GetParam().Y, ch);
    const CellReport report = Inspect(bitmap, GetParam().X, GetParam().Y, font->Measure(ch));
    EXPECT_TRUE(report.OutsideUntouched) << ch;
    EXPECT_TRUE(report.GreyOnly) << ch;
  }
}

// At (8, 6) only 4 by 4 pixels of the bitmap remain for the cell. 12 and 10 are the first column
// and row past the edge, so nothing may be drawn there. Near INT_MAX, position plus cell size
// doesn't fit in int, so clipping can't rely on that plain sum.
INSTANTIATE_TEST_SUITE_P(Positions, GlyphEdgeTest,
                         ::testing::Values(EdgeCase{"TopLeftOutside", -5, -7},
                                           EdgeCase{"BottomRight", 8, 6},
                                           EdgeCase{"JustPastTheRight", 12, 0},
                                           EdgeCase{"JustPastTheBottom", 0, 10},
                                           EdgeCase{"FarNegative", INT_MIN, INT_MIN},
                                           EdgeCase{"FarPositive", INT_MAX, INT_MAX},
                                           EdgeCase{"NearTheLimit", INT_MAX - 3, 2}),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(GlyphDrawTest, CharactersFrom128UpDrawNothing) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  GlyphBitmap bitmap(32, 32);
  for (int ch : {128, 200, 255, 1000, -1}) {
    Fill(bitmap, kMarker);
    font->Draw(bitmap, 0, 0, ch);
    // An empty cell makes Inspect treat every pixel as outside, so the whole bitmap has to keep
    // the marker.
    EXPECT_TRUE(Inspect(bitmap, 0, 0, GlyphExtent{0, 0}).OutsideUntouched) << ch;
  }
}

TEST(GlyphDrawTest, AnEmptyBitmapTakesNothing) {
  auto font = ProgramFont();
  ASSERT_NE(font, nullptr);
  // A negative height counts as 0. Reading a pixel of the empty bitmap gives 0 instead of reaching
  // into storage it doesn't have.
  GlyphBitmap empty(0, -3);
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  font->Draw(empty, 0, 0, 'A');
  EXPECT_EQ(empty.Pixel(0, 0), 0u);
}

}  // namespace
