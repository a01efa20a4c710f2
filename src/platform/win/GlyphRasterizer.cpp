/*
 * Draws single ASCII characters as gray pixels into a 32-bit bitmap, with Fontconfig choosing the
 * font file and FreeType rendering it. GlyphFont::Create resolves the request to a file, sets the
 * size and stores the line's ascent and descent, or returns null when a step fails. Measure and
 * Draw then load one character at a time into the glyph slot of the shared face. Each load
 * replaces the last, so one font must not be used by two threads at once, although both methods
 * are const.
 */
#include "platform/win/GlyphRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

// Computes number * numerator / denominator, rounded to nearest with halves away from zero: 5 * 1
// / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3. A zero denominator or a result outside int
// gives -1, which can also be a genuine result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) {
    return -1;
  }
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const std::uint64_t magnitude =
      product < 0 ? static_cast<std::uint64_t>(-product) : static_cast<std::uint64_t>(product);
  // Widened before it is negated, because the lowest int has no positive counterpart in int.
  const std::uint64_t divisor =
      denominator < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(denominator))
                      : static_cast<std::uint64_t>(denominator);
  const std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
  const std::int64_t result =
      negative ? -static_cast<std::int64_t>(quotient) : static_cast<std::int64_t>(quotient);
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
    return -1;
  }
  return static_cast<int>(result);
}

namespace ardentis::platform {

int ScreenPixelsPerInchY() {
  return 96;
}

// The pixel count uses the clamped members, so width_ and height_ must be declared before pixels_.
// A negative side counts as 0 and gives an empty bitmap.
GlyphBitmap::GlyphBitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

// Pixels lie row by row from the top; a position outside reads as 0, the same as a blank pixel.
std::uint32_t GlyphBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    return 0;
  }
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

namespace {

constexpr int kMaxPixelHeight = 4096;

// 26.6 fixed point, rounded up to whole pixels.
int CeilPixels(FT_Pos value) {
  // 64 units are one pixel: 64 gives 127 / 64 = 1, and 65 gives 128 / 64 = 2.
  return static_cast<int>((value + 63) / 64);
}

struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

// What the font match produced. The two flags ask Face::Load to imitate a weight or slant that the
// matched file lacks.
struct Resolved {
  std::string family;
  std::string file;
  int index = 0;
  bool embolden = false;
  bool oblique = false;
};

// A configuration of our own rather than the library's implicit one, so that it is released
// at exit like everything else we allocate.
class FontConfiguration {
 public:
  FontConfiguration() : config_(FcInitLoadConfigAndFonts()) {}
  ~FontConfiguration() {
    if (config_ != nullptr) {
      FcConfigDestroy(config_);
    }
  }
  FontConfiguration(const FontConfiguration&) = delete;
  FontConfiguration& operator=(const FontConfiguration&) = delete;
  FcConfig* Get() const { return config_; }

 private:
  FcConfig* config_;
};

// Loaded on the first call and kept until exit, since finding the installed fonts is slow. A
// failed load stays null, which Resolve checks.
FcConfig* Configuration() {
  static FontConfiguration configuration;
  return configuration.Get();
}

// Fontconfig answers with the nearest font it has, so the family found may differ from the one
// asked for. With no face name, no family is added and the configuration's defaults decide.
bool Resolve(const char* faceName, int weight, bool italic, Resolved& resolved) {
  FcConfig* config = Configuration();
  PatternPtr pattern(FcPatternCreate());
  if (config == nullptr || !pattern) {
    return false;
  }
  if (faceName != nullptr && faceName[0] != '\0') {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // Both substitutions have to be applied to the pattern before FcFontMatch, which relies on the
  // values they fill in.
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) {
    return false;
  }
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(config, pattern.get(), &result));
  if (!match || result != FcResultMatch) {
    return false;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    return false;
  }
  // The text belongs to the match pattern, which is destroyed on return, so it is copied.
  resolved.file = reinterpret_cast<const char*>(file);
  FcChar8* family = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch &&
      family != nullptr) {
    resolved.family = reinterpret_cast<const char*>(family);
  }
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &resolved.index);
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
    resolved.embolden = embolden != FcFalse;
  }
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
  // Slanting is imitated only when italic was asked for and an upright face came back; a real
  // italic must not be slanted twice.
  resolved.oblique = italic && slant == FC_SLANT_ROMAN;
  return true;
}

}  // namespace

// Owns the FreeType handles. The face goes before its library, because FT_Done_FreeType also
// destroys the faces still open in it. Null handles let Create return at any step.
struct GlyphFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  Resolved resolved;
  int ascent = 0;
  int descent = 0;

  ~Face() {
    if (face != nullptr) {
      FT_Done_Face(face);
    }
    if (library != nullptr) {
      FT_Done_FreeType(library);
    }
  }

  // Loads the character's outline at the font's size into the glyph slot, with the
  // synthetic weight and slant applied; false when there is nothing to draw or measure.
  bool Load(int character) {
    // Embedded bitmaps are skipped because slanting works on outlines only. A character the font
    // lacks loads its missing-glyph shape and is no failure.
    if (FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) !=
        0) {
      return false;
    }
    // Emboldening also widens the advance, so Measure, which loads through here too, sees the bold
    // width.
    if (resolved.embolden) {
      FT_GlyphSlot_Embolden(face->glyph);
    }
    if (resolved.oblique) {
      FT_GlyphSlot_Oblique(face->glyph);
    }
    return true;
  }
};

// A positive height is that of the whole line, a negative one that of the em; 0 and sizes beyond
// the limit are refused.
std::unique_ptr<GlyphFont> GlyphFont::Create(const char* faceName, int height, int weight,
                                             bool italic) {
  if (height == 0 || height < -kMaxPixelHeight || height > kMaxPixelHeight) {
    return nullptr;
  }
  weight = weight == 0 ? kGlyphWeightNormal : std::clamp(weight, 1, 1000);
  auto face = std::make_unique<Face>();
  if (!Resolve(faceName, weight, italic, face->resolved)) {
    return nullptr;
  }
  if (FT_Init_FreeType(&face->library) != 0) {
    // Keeps the destructor from releasing a library that was never set up.
    face->library = nullptr;
    return nullptr;
  }
  if (FT_New_Face(face->library, face->resolved.file.c_str(), face->resolved.index, &face->face) !=
      0) {
    face->face = nullptr;
    return nullptr;
  }
  FT_Face ft = face->face;
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
    return nullptr;
  }
  FT_Select_Charmap(ft, FT_ENCODING_UNICODE);

  // The line as the face declares it for clipping (the OS/2 Windows metrics), else the
  // horizontal header's.
  long lineAscent = ft->ascender;
  // FreeType counts the descender as negative below the baseline; here it becomes a positive
  // depth.
  long lineDescent = -static_cast<long>(ft->descender);
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      os2 != nullptr && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
    lineAscent = os2->usWinAscent;
    lineDescent = os2->usWinDescent;
  }
  // The sum is the divisor of the em calculation below.
  if (lineAscent + lineDescent <= 0) {
    return nullptr;
  }

  FT_Error sized = 0;
  if (height < 0) {
    sized = FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(-height));
  } else {
    // The em that makes the line exactly height pixels.
    const FT_F26Dot6 em = static_cast<FT_F26Dot6>(
        (static_cast<long long>(height) * 64 * ft->units_per_EM + (lineAscent + lineDescent) / 2) /
        (lineAscent + lineDescent));
    // At 72 dpi a point is a pixel, so em is in 1/64 pixels. A height of 16 with 1000 units per em
    // and a line of 900 + 250 units gives 1024575 / 1150 = 890, about 13.9 pixels. The lower bound
    // keeps a tiny em from becoming 0.
    sized = FT_Set_Char_Size(ft, 0, std::max<FT_F26Dot6>(em, 1), 72, 72);
  }
  if (sized != 0) {
    return nullptr;
  }
  // The scale is valid only once the size is set. Ascent and descent are rounded up separately, so
  // their sum can exceed the requested height: in the example above, 13 + 4 = 17 for 16.
  const FT_Fixed scale = ft->size->metrics.y_scale;
  face->ascent = CeilPixels(FT_MulFix(lineAscent, scale));
  face->descent = CeilPixels(FT_MulFix(lineDescent, scale));
  if (face->ascent + face->descent <= 0) {
    return nullptr;
  }
  return std::unique_ptr<GlyphFont>(new GlyphFont(std::move(face)));
}

GlyphFont::GlyphFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}

GlyphFont::~GlyphFont() = default;

const std::string& GlyphFont::FamilyName() const {
  return face_->resolved.family;
}

const std::string& GlyphFont::FilePath() const {
  return face_->resolved.file;
}

int GlyphFont::PixelHeight() const {
  // This is the em in pixels, not the height of the line.
  return face_->face->size->metrics.y_ppem;
}

int GlyphFont::Ascent() const {
  return face_->ascent;
}

int GlyphFont::Descent() const {
  return face_->descent;
}

// Characters outside 0 to 127, or that fail to load, get width 0 and the full line height, so Draw
// leaves the bitmap alone for them.
GlyphExtent GlyphFont::Measure(int character) const {
  GlyphExtent extent{0, LineHeight()};
  if (character < 0 || character >= 128 || !face_->Load(character)) {
    return extent;
  }
  // Rounded to the nearest pixel: an advance of 500 gives 532 / 64 = 8. A negative advance counts
  // as 0.
  extent.cx = std::max(0, static_cast<int>((face_->face->glyph->advance.x + 32) / 64));
  return extent;
}

void GlyphFont::Draw(GlyphBitmap& bitmap, int x, int y, int character) const {
  if (character < 0 || character >= 128) {
    return;
  }
  const GlyphExtent extent = Measure(character);
  // The cell clipped to the bitmap, in 64-bit so that no position can overflow.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + extent.cx, bitmap.Width());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + extent.cy, bitmap.Height());
  if (left >= right || top >= bottom) {
    return;
  }
  std::uint32_t* pixels = bitmap.Pixels();
  const auto width = static_cast<std::size_t>(bitmap.Width());
  // The whole cell is cleared first, so drawing over an older character leaves none of it behind,
  // even when the new one has no ink.
  for (std::int64_t row = top; row < bottom; ++row) {
    std::fill(pixels + row * width + left, pixels + row * width + right, 0u);
  }

  if (!face_->Load(character)) {
    return;
  }
  FT_GlyphSlot slot = face_->face->glyph;
  // Rendering turns the slot's outline into a bitmap in place, so each drawing needs a fresh Load.
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
    return;
  }
  const FT_Bitmap& glyph = slot->bitmap;
  if (glyph.pixel_mode != FT_PIXEL_MODE_GRAY || glyph.buffer == nullptr) {
    return;
  }
  const std::int64_t originX = std::int64_t{x} + slot->bitmap_left;
  // The baseline lies Ascent pixels below y, and bitmap_top counts upward from it: y 10, ascent 13
  // and top 9 put the first glyph row at 14.
  const std::int64_t originY = std::int64_t{y} + Ascent() - slot->bitmap_top;
  const std::int64_t pitch = glyph.pitch;
  // With an upward flow the buffer starts at the bottom row.
  const unsigned char* topRow =
      pitch >= 0 ? glyph.buffer : glyph.buffer + (std::int64_t{glyph.rows} - 1) * -pitch;
  // Ink is clipped to the cell as well as to the bitmap, so a slanted or bold overhang does not
  // touch neighboring cells. The bounds also keep the source indexes below from going negative.
  const std::int64_t rowStart = std::max(top, originY);
  const std::int64_t rowEnd = std::min(bottom, originY + glyph.rows);
  const std::int64_t columnStart = std::max(left, originX);
  const std::int64_t columnEnd = std::min(right, originX + glyph.width);
  const unsigned maxGray = glyph.num_grays > 1 ? glyph.num_grays - 1u : 255u;
  for (std::int64_t row = rowStart; row < rowEnd; ++row) {
    const unsigned char* source = topRow + (row - originY) * pitch;
    std::uint32_t* target = pixels + row * width;
    for (std::int64_t column = columnStart; column < columnEnd; ++column) {
      const std::uint32_t coverage = source[column - originX] * 255u / maxGray;
      // The coverage goes into each of the three low bytes and the top byte stays 0: 128 becomes
      // 0x808080. Pixels are replaced, not blended.
      target[column] = coverage | (coverage << 8) | (coverage << 16);
    }
  }
}

}  // namespace ardentis::platform
