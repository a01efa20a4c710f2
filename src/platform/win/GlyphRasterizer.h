#pragma once

// The text rasteriser behind the overlay font's glyph texture: a font chosen by face name,
// pixel height, weight and slant (fontconfig finds the face, so "Arial" gives the
// metric-compatible Liberation Sans), measured and drawn one character at a time into a
// 32-bit memory bitmap, white anti-aliased glyphs on an opaque black cell.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// number × numerator / denominator with a 64-bit product, rounded to the nearest integer
// with halves away from zero; −1 when denominator is 0 or the result does not fit 32 bits.
int MulDiv(int number, int numerator, int denominator);

namespace ardentis::platform {

// Logical pixels per inch of the screen, vertically, that point sizes are turned into pixels
// with. Always 96.
int ScreenPixelsPerInchY();

// A 32-bit top-down memory bitmap: Width × Height pixels 0x00RRGGBB (blue in the lowest
// byte), rows Pitch() bytes apart, starting all black.
class GlyphBitmap {
 public:
  // Negative sizes count as 0.
  GlyphBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return width_ * 4; }
  const std::uint32_t* Pixels() const { return pixels_.data(); }
  std::uint32_t* Pixels() { return pixels_.data(); }
  // 0 for a position outside the bitmap.
  std::uint32_t Pixel(int x, int y) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
};

// The cell of one character: cx its advance width, cy the font's full line height.
struct GlyphExtent {
  int cx = 0;
  int cy = 0;
};

constexpr int kGlyphWeightNormal = 400;
constexpr int kGlyphWeightBold = 700;

// One face at one size. Not thread-safe: use a font from one thread at a time.
class GlyphFont {
 public:
  // faceName: a family name, resolved through fontconfig (nullptr or empty: the default
  // sans-serif face); a name without an installed face gets fontconfig's closest match.
  // height: negative, the character (em) height in pixels; positive, the cell height, as the
  // ascent and descent of the face's line together. weight: 1 to 1000, 400 regular, 700
  // bold, 0 regular. A weight or slant the face lacks is synthesised when fontconfig asks
  // for it. nullptr when the height is 0 or beyond 4096 pixels, or no scalable face can be
  // found and loaded.
  static std::unique_ptr<GlyphFont> Create(const char* faceName, int height, int weight,
                                           bool italic);
  ~GlyphFont();
  GlyphFont(const GlyphFont&) = delete;
  GlyphFont& operator=(const GlyphFont&) = delete;

  // The face fontconfig resolved the request to.
  const std::string& FamilyName() const;
  const std::string& FilePath() const;
  // The character (em) height in pixels.
  int PixelHeight() const;
  // Above and below the baseline, each rounded up to whole pixels; their sum is the line
  // height, the cy of every cell.
  int Ascent() const;
  int Descent() const;
  int LineHeight() const { return Ascent() + Descent(); }

  // Characters are 8-bit codes of which 0 to 127 are ASCII; codes from 128 up (and
  // negative ones) have no glyph: cx 0.
  GlyphExtent Measure(int character) const;
  // Fills the cell (x, y, x + cx, y + cy) black and draws the character's anti-aliased
  // coverage into it as grey (coverage in each of the three colour bytes), baseline at
  // y + Ascent(). Nothing is drawn outside the cell or the bitmap; codes from 128 up draw
  // nothing at all.
  void Draw(GlyphBitmap& bitmap, int x, int y, int character) const;

 private:
  struct Face;
  explicit GlyphFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

}  // namespace ardentis::platform
