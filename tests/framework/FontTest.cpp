// The overlay font against a recording device: texture size and scale, the glyph layout and
// texel rules, the state blocks, and the triangles DrawString emits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/D3DFont.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/win/GlyphRasterizer.h"
#include "support/RecordingDirect3DDevice8.h"

namespace {

using ardentis::d3d8::ComPtr;
using ardentis::fakes::RecordingDirect3DDevice8;

// Runs CD3DFont against a device that logs its calls as strings, hands out a texture with readable
// texels and copies the vertices at each draw. The font's order of use is CreateDeviceResources
// for texture and glyph layout, RestoreDeviceResources for vertex buffer and state blocks, then
// DrawString, ReleaseDeviceResources and DestroyDeviceResources. Device limits and faults must be
// set before the step they affect. Expected glyph positions come from the font's own rectangles or
// from a separately created GlyphFont, so they follow the metrics of the font in use.
constexpr BYTE kUntouched = 0xAB;

// An A4R4G4B4 texture whose rows are padded, so that writing at the wrong pitch shows, and
// whose bytes start as kUntouched, so that any write shows.
class PaddedTexture : public ardentis::fakes::NullDirect3DTexture8 {
 public:
  // A row holds 2 bytes per texel plus 16 bytes of padding, so 256 texels give a pitch of 528
  // instead of 512. The buffer size is computed from pitch_, which works because members are
  // initialised in declaration order and pitch_ is declared before bytes_.
  PaddedTexture(UINT width, UINT height, HRESULT lockResult)
      : width_(width),
        height_(height),
        pitch_(width * 2 + 16),
        lockResult_(lockResult),
        bytes_(std::size_t{pitch_} * height, kUntouched) {}

  DWORD GetLevelCount() override { return 1; }
  // Only a lock of the whole of level 0 succeeds. The scripted failure takes precedence over
  // D3DERR_INVALIDCALL, and failed locks return a null pointer and are not counted, so Locks and
  // Unlocks can be compared.
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    if (FAILED(lockResult_) || level != 0 || rect != nullptr) {
      locked->pBits = nullptr;
      return FAILED(lockResult_) ? lockResult_ : D3DERR_INVALIDCALL;
    }
    locked->Pitch = static_cast<INT>(pitch_);
    locked->pBits = bytes_.data();
    ++Locks;
    return D3D_OK;
  }
  HRESULT UnlockRect(UINT) override {
    ++Unlocks;
    return D3D_OK;
  }

  // The bytes are copied out rather than read through a cast pointer, which avoids alignment and
  // aliasing trouble. With a pitch of 528, texel (3, 2) starts at byte 2 * 528 + 6 = 1062.
  // Coordinates are not checked.
  WORD Texel(UINT x, UINT y) const {
    WORD value;
    std::memcpy(&value, bytes_.data() + std::size_t{y} * pitch_ + x * 2, 2);
    return value;
  }
  bool PaddingUntouched() const {
    for (UINT y = 0; y < height_; ++y) {
      // Starts at the first byte after the row's texels. A writer that took the pitch to be width
      // * 2 would spill into this range from the second row on.
      for (UINT i = width_ * 2; i < pitch_; ++i) {
        if (bytes_[std::size_t{y} * pitch_ + i] != kUntouched) {
          return false;
        }
      }
    }
    return true;
  }
  bool AllUntouched() const {
    for (BYTE b : bytes_) {
      if (b != kUntouched) {
        return false;
      }
    }
    return true;
  }

  int Locks = 0;
  int Unlocks = 0;

 private:
  UINT width_;
  UINT height_;
  UINT pitch_;
  HRESULT lockResult_;
  std::vector<BYTE> bytes_;
};

// A copy made at the time of the draw, because the font refills the same vertex buffer for its
// next batch.
struct Batch {
  UINT Triangles;
  std::vector<TFontVertex> Vertices;  // the buffer's first 3 × Triangles vertices
};

class FontDevice : public RecordingDirect3DDevice8 {
 public:
  // Passed to the texture's constructor, so it must be set before CreateDeviceResources; changing
  // it later does not affect an existing texture.
  HRESULT TextureLockResult = D3D_OK;
  // Holds a reference of its own, so texels and counters can still be read after the font has let
  // go of the texture.
  ComPtr<PaddedTexture> LastTexture;
  std::vector<Batch> Batches;

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    // The base class logs the call and applies the scripted fault. On success its texture is
    // released and a PaddedTexture takes its place.
    HRESULT result = RecordingDirect3DDevice8::CreateTexture(width, height, levels, usage, format,
                                                             pool, texture);
    if (FAILED(result)) {
      return result;
    }
    (*texture)->Release();
    LastTexture = ComPtr<PaddedTexture>::Adopt(new PaddedTexture(width, height, TextureLockResult));
    *texture = ComPtr<PaddedTexture>(LastTexture).Detach();
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    // Three vertices per triangle, read from the beginning of the newest vertex buffer whatever
    // the start value is. That fits the font, which draws triangle lists from vertex 0.
    Batch batch{count, std::vector<TFontVertex>(count * 3)};
    const auto& bytes = VertexBuffers.back()->Bytes;
    std::memcpy(batch.Vertices.data(), bytes.data(),
                std::min(bytes.size(), batch.Vertices.size() * sizeof(TFontVertex)));
    Batches.push_back(std::move(batch));
    return RecordingDirect3DDevice8::DrawPrimitive(type, start, count);
  }
};

class FontTest : public testing::Test {
 protected:
  FontTest() : device_(ComPtr<FontDevice>::Adopt(new FontDevice)) {}

  // The program's font: "Arial", 12 points, bold.
  std::unique_ptr<CD3DFont> MakeFont(const char* name = "Arial", DWORD height = 12,
                                     DWORD flags = CD3DFont::BoldFace) {
    return std::make_unique<CD3DFont>(name, height, flags);
  }
  // Brings a font to the point where DrawString works and then empties the log, so a test sees
  // only the calls it causes itself. EXPECT is used because the ASSERT macros need a function that
  // returns void.
  std::unique_ptr<CD3DFont> ReadyFont() {
    auto font = MakeFont();
    EXPECT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
    EXPECT_EQ(font->RestoreDeviceResources(), S_OK);
    device_->Log.clear();
    return font;
  }
  // Pixel rectangle of a character's glyph.
  struct PixelRect {
    float x1, y1, x2, y2;
  };
  // GlyphRects holds left, top, right and bottom as fractions of the texture, starting with
  // character 32. Multiplying by the texture size gives texels: 0.0625 in a 256-texel texture is
  // 16. Valid characters here are 32 to 127.
  static PixelRect Pixels(const CD3DFont& font, int ch) {
    const float* r = font.GlyphRects[ch - 32];
    const auto w = static_cast<float>(font.TextureWidth);
    const auto h = static_cast<float>(font.TextureHeight);
    return {r[0] * w, r[1] * h, r[2] * w, r[3] * h};
  }

  ComPtr<FontDevice> device_;
};

TEST_F(FontTest, ConstructionCopiesTheNameAndHoldsNoDeviceObjects) {
  const std::string longName(100, 'x');
  CD3DFont font(longName.c_str(), 12, CD3DFont::BoldFace | CD3DFont::ItalicFace);
  // The name is cut to 79 characters, which with the terminating null makes 80.
  EXPECT_EQ(std::string(font.FontName), std::string(79, 'x'));
  EXPECT_EQ(font.FontHeight, 12u);
  EXPECT_EQ(font.StyleFlags, 3u);
  EXPECT_FALSE(font.Device);
  EXPECT_FALSE(font.Texture);
  EXPECT_EQ(font.CallerStateBlock, 0u);
  EXPECT_EQ(font.TextStateBlock, 0u);
  EXPECT_EQ(font.DrawString(0, 0, 0xFFFFFF00, "x"), E_FAIL) << "no device: nothing drawn";
}

TEST_F(FontTest, TextureSizeFollowsThePointSizeAndTheDeviceLimit) {
  struct Case {
    DWORD points;
    DWORD maxWidth;
    DWORD width;
    float scale;
  };
  // Up to 20 points get 256 texels, up to 40 get 512, and larger sizes get 1024. If the device
  // allows less, the texture shrinks to the limit and the scale is the ratio: 41 points want 1024,
  // and a limit of 256 gives 0.25.
  const Case cases[] = {
      {12, 4096, 256, 1.0f},  {20, 4096, 256, 1.0f}, {21, 4096, 512, 1.0f}, {40, 4096, 512, 1.0f},
      {41, 4096, 1024, 1.0f}, {12, 128, 128, 0.5f},  {12, 256, 256, 1.0f},  {41, 256, 256, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points, max " << c.maxWidth);
    device_->Caps.MaxTextureWidth = c.maxWidth;
    device_->Log.clear();
    auto font = MakeFont("Arial", c.points);
    ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
    EXPECT_EQ(font->TextureWidth, c.width);
    EXPECT_EQ(font->TextureHeight, c.width);
    EXPECT_FLOAT_EQ(font->GlyphScale, c.scale);
    EXPECT_EQ(device_->Calls("CreateTexture"),
              std::vector<std::string>{"CreateTexture(" + std::to_string(c.width) + "," +
                                       std::to_string(c.width) + ",1,0,26,1)"});
  }
}

TEST_F(FontTest, ProgramFontIs16PixelsHighAt96DotsPerInch) {
  auto font = MakeFont();
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  EXPECT_EQ(font->TextureWidth, 256u);
  EXPECT_FLOAT_EQ(font->GlyphScale, 1.0f);
  // A point is 1/72 inch, so 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels.
  EXPECT_EQ(font->GlyphPixelHeight, 16);

  // A smaller texture rasterises smaller glyphs: 96 × 0.5 = 48 dots per inch.
  device_->Caps.MaxTextureWidth = 128;
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  EXPECT_EQ(font->GlyphPixelHeight, 8);
}

TEST_F(FontTest, GlyphsArePackedInRowsOnePixelApart) {
  auto font = MakeFont();
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  // Built separately with the same face, weight and pixel height as MakeFont's default font, so
  // its measurements can serve as the expected sizes.
  const auto reference = ardentis::platform::GlyphFont::Create(
      "Arial", -16, ardentis::platform::kGlyphWeightBold, false);
  ASSERT_NE(reference, nullptr);
  const auto width = static_cast<float>(font->TextureWidth);

  PixelRect previous = Pixels(*font, 32);
  EXPECT_EQ(previous.x1, 0.0f);
  EXPECT_EQ(previous.y1, 0.0f);
  int rows = 1;
  for (int ch = 32; ch <= 126; ++ch) {
    SCOPED_TRACE(testing::Message() << "character " << ch);
    const PixelRect r = Pixels(*font, ch);
    const ardentis::platform::GlyphExtent extent = reference->Measure(ch);
    EXPECT_EQ(r.x2 - r.x1, static_cast<float>(extent.cx));
    EXPECT_EQ(r.y2 - r.y1, static_cast<float>(extent.cy));
    // All glyphs are one line high, which is why the next row can start just below the bottom of
    // whichever glyph came last.
    EXPECT_EQ(extent.cy, reference->LineHeight());
    if (ch == 32) {
      continue;
    }
    // A glyph needs its width plus one free pixel on either side. In a 256-texel texture a
    // 10-pixel glyph still fits after one ending at 244, since 244 + 1 + 10 + 1 = 256. After one
    // ending at 245 it starts a new row.
    if (previous.x2 + 1 + static_cast<float>(extent.cx) + 1 > width) {
      // A new row: from the left, one pixel below the previous row.
      EXPECT_EQ(r.x1, 0.0f);
      EXPECT_EQ(r.y1, previous.y2 + 1);
      ++rows;
    } else {
      EXPECT_EQ(r.x1, previous.x2 + 1);
      EXPECT_EQ(r.y1, previous.y1);
    }
    EXPECT_LE(r.y2, static_cast<float>(font->TextureHeight));
    previous = r;
  }
  // With a single row the wrapping branch would not have been tested.
  EXPECT_GT(rows, 1);
  for (float value : font->GlyphRects[127 - 32]) {
    EXPECT_EQ(value, 0.0f) << "character 127 has no glyph";
  }
}

TEST_F(FontTest, TexelsAreWhiteWithTheCoveragesTopFourBitsAsAlpha) {
  auto font = MakeFont();
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  const PaddedTexture& texture = *device_->LastTexture;
  EXPECT_EQ(texture.Locks, 1);
  EXPECT_EQ(texture.Unlocks, 1);
  EXPECT_TRUE(texture.PaddingUntouched()) << "rows are written at the locked pitch";

  // The glyph of 'W' alone, drawn by the rasteriser into its own bitmap, matches the
  // texture's texels inside its rectangle.
  const auto reference = ardentis::platform::GlyphFont::Create(
      "Arial", -16, ardentis::platform::kGlyphWeightBold, false);
  ASSERT_NE(reference, nullptr);
  const PixelRect r = Pixels(*font, 'W');
  const ardentis::platform::GlyphExtent extent = reference->Measure('W');
  ardentis::platform::GlyphBitmap bitmap(extent.cx, extent.cy);
  reference->Draw(bitmap, 0, 0, 'W');
  int opaque = 0;
  for (int y = 0; y < extent.cy; ++y) {
    for (int x = 0; x < extent.cx; ++x) {
      // The low byte is the coverage, and its upper four bits become the alpha. Coverage 0x9C
      // gives alpha 9 and texel 0x9FFF; coverage 0x0F gives alpha 0, for which the whole texel is
      // 0 and not transparent white.
      const unsigned alpha = (bitmap.Pixel(x, y) & 0xFFu) >> 4;
      const WORD expected = alpha > 0 ? static_cast<WORD>((alpha << 12) | 0x0FFF) : 0;
      ASSERT_EQ(texture.Texel(static_cast<UINT>(r.x1) + x, static_cast<UINT>(r.y1) + y), expected)
          << "at " << x << "," << y;
      opaque += alpha == 15 ? 1 : 0;
    }
  }
  // Guards against a blank glyph, which would match an empty texture without proving anything.
  EXPECT_GT(opaque, 0);

  // Every texel is either empty or white with alpha 1 to 15.
  for (UINT y = 0; y < font->TextureHeight; ++y) {
    for (UINT x = 0; x < font->TextureWidth; ++x) {
      const WORD texel = texture.Texel(x, y);
      ASSERT_TRUE(texel == 0 || (texel & 0x0FFF) == 0x0FFF) << x << "," << y;
    }
  }
}

TEST_F(FontTest, LayoutThatRunsPastTheLastRowStopsThere) {
  // 40 points want 512 texels; a 64-texel device gets 7-pixel glyphs that no longer fit.
  device_->Caps.MaxTextureWidth = 64;
  auto font = MakeFont("Arial", 40);
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  int firstEmpty = 0;
  for (int ch = 33; ch <= 126 && firstEmpty == 0; ++ch) {
    // A placed glyph has a right edge above zero, so a zero there marks the first character that
    // found no room.
    if (font->GlyphRects[ch - 32][2] == 0.0f) {
      firstEmpty = ch;
    }
  }
  ASSERT_NE(firstEmpty, 0) << "the layout must overflow for this test";
  // The layout ends at the first glyph that does not fit. Later characters stay unplaced too, even
  // if a narrower one might have fitted.
  for (int ch = firstEmpty; ch <= 127; ++ch) {
    for (float value : font->GlyphRects[ch - 32]) {
      EXPECT_EQ(value, 0.0f) << "character " << ch;
    }
  }
  for (int ch = 32; ch < firstEmpty; ++ch) {
    EXPECT_LE(font->GlyphRects[ch - 32][3], 1.0f) << "character " << ch;
  }
  // Drawing an unplaced character is a zero-size quad that does not move on.
  ASSERT_EQ(font->RestoreDeviceResources(), S_OK);
  const std::string text{static_cast<char>(firstEmpty), '!'};
  ASSERT_EQ(font->DrawString(4, 4, 0xFFFFFF00, text.c_str()), S_OK);
  ASSERT_EQ(device_->Batches.size(), 1u);
  // Vertex 6 is the first of the second quad. It is at 4 - 0.5 = 3.5, the starting position, so
  // the unplaced character did not advance.
  EXPECT_FLOAT_EQ(device_->Batches[0].Vertices[6].x, 3.5f);
}

TEST_F(FontTest, CreationFailuresAreReturnedAndWriteNothing) {
  {
    device_->Faults.CreateTexture = E_OUTOFMEMORY;
    auto font = MakeFont();
    EXPECT_EQ(font->CreateDeviceResources(device_.Get()), E_OUTOFMEMORY);
    // A failed creation still leaves the font holding its reference to the device.
    EXPECT_TRUE(font->Device) << "held until DestroyDeviceResources";
    EXPECT_FALSE(font->Texture);
    device_->Faults.CreateTexture = D3D_OK;
  }
  {
    device_->TextureLockResult = D3DERR_INVALIDCALL;
    auto font = MakeFont();
    EXPECT_EQ(font->CreateDeviceResources(device_.Get()), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device_->LastTexture->AllUntouched());
    // A lock that failed must not be followed by an unlock.
    EXPECT_EQ(device_->LastTexture->Unlocks, 0);
    device_->TextureLockResult = D3D_OK;
  }
  {
    auto font = MakeFont("Arial", 0);  // a font of no height cannot be made
    EXPECT_EQ(font->CreateDeviceResources(device_.Get()), E_FAIL);
    EXPECT_TRUE(font->Device);
    // The texture is created before the glyph font, so it already exists when the zero height
    // makes the latter fail. DestroyDeviceResources has to clean up this half-built state.
    EXPECT_TRUE(font->Texture);
    font->DestroyDeviceResources();
    EXPECT_FALSE(font->Device);
    EXPECT_FALSE(font->Texture);
  }
  // Only the fixture's reference remains. The first two fonts were never destroyed explicitly, so
  // their destructors must have released the device.
  EXPECT_EQ(device_->RefCount(), 1u);
}

// One block keeps the caller's states and the other sets those for text. Capturing refreshes only
// the states a block was recorded with, so both need the same list. A state added to the text
// block alone would not be put back after drawing.
TEST_F(FontTest, RestoreRecordsTheSameStateListTwice) {
  auto font = MakeFont();
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  device_->Log.clear();
  ASSERT_EQ(font->RestoreDeviceResources(), S_OK);

  const std::vector<std::string> stateList = {
      "BeginStateBlock()",
      "SetTexture(0,1)",
      "SetRenderState(13,1)",         // alpha blending on
      "SetRenderState(6,5)",          // source blend: source alpha
      "SetRenderState(7,6)",          // destination blend: inverse source alpha
      "SetRenderState(5,1)",          // alpha test on
      "SetRenderState(10,8)",         // alpha reference 8
      "SetRenderState(11,7)",         // greater or equal
      "SetRenderState(2,3)",          // solid
      "SetRenderState(8,3)",          // cull counter-clockwise
      "SetRenderState(1,0)",          // no depth buffer
      "SetRenderState(17,0)",         // no stencil
      "SetRenderState(19,1)",         // clipping
      "SetRenderState(16,0)",         // no edge antialiasing
      "SetRenderState(25,0)",         // no clip planes
      "SetRenderState(24,0)",         // no vertex blending
      "SetRenderState(26,0)",         // no indexed vertex blending
      "SetRenderState(14,0)",         // no fog
      "SetTextureStageState(0,1,4)",  // colour: texture × diffuse
      "SetTextureStageState(0,2,2)",
      "SetTextureStageState(0,3,0)",
      "SetTextureStageState(0,4,4)",  // alpha: texture × diffuse
      "SetTextureStageState(0,5,2)",
      "SetTextureStageState(0,6,0)",
      "SetTextureStageState(0,11,1)",  // point filtering
      "SetTextureStageState(0,10,1)",
      "SetTextureStageState(0,12,0)",
      "SetTextureStageState(0,7,0)",
      "SetTextureStageState(0,13,0)",
      "SetTextureStageState(1,1,1)",  // stage 1 off
      "SetTextureStageState(1,4,1)",
      "EndStateBlock()",
  };
  // 8400 bytes are 300 vertices of 28 bytes, or 6 vertices for each of 50 characters.
  std::vector<std::string> expected = {"CreateVertexBuffer(8400,520,0,0)"};
  expected.insert(expected.end(), stateList.begin(), stateList.end());
  expected.insert(expected.end(), stateList.begin(), stateList.end());
  EXPECT_EQ(device_->Log, expected);
  EXPECT_EQ(font->CallerStateBlock, 1u);
  EXPECT_EQ(font->TextStateBlock, 2u);
  // The log line does not identify the texture, so the pointer is compared here.
  EXPECT_EQ(device_->BoundTextures.back(), font->Texture.Get());
}

// The vertex buffer is created first, and its failure returns before any recording begins. Both
// the log and the zero block number show that there is nothing to delete later.
TEST_F(FontTest, FailingVertexBufferRecordsNoStateBlocks) {
  auto font = MakeFont();
  ASSERT_EQ(font->CreateDeviceResources(device_.Get()), S_OK);
  device_->Faults.CreateVertexBuffer = E_OUTOFMEMORY;
  device_->Log.clear();
  EXPECT_EQ(font->RestoreDeviceResources(), E_OUTOFMEMORY);
  EXPECT_EQ(device_->Log, std::vector<std::string>{"CreateVertexBuffer(8400,520,0,0)"});
  EXPECT_EQ(font->CallerStateBlock, 0u);
}

TEST_F(FontTest, ReleaseAndDestroyGiveEverythingBack) {
  auto font = ReadyFont();
  font->ReleaseDeviceResources();
  EXPECT_EQ(device_->Log, (std::vector<std::string>{"DeleteStateBlock(1)", "DeleteStateBlock(2)"}));
  // Resetting the numbers to 0 is what lets a second release pass without deleting the blocks
  // twice.
  EXPECT_EQ(font->CallerStateBlock, 0u);
  EXPECT_EQ(font->TextStateBlock, 0u);
  EXPECT_TRUE(device_->VertexBuffers.back()->Released);
  font->ReleaseDeviceResources();  // nothing left to delete
  EXPECT_EQ(device_->Log.size(), 2u);
  font->DestroyDeviceResources();
  EXPECT_EQ(device_->RefCount(), 1u);
  // The one reference left belongs to the recording device, so the font has given up its own.
  EXPECT_EQ(device_->LastTexture->RefCount(), 1u);
}

TEST_F(FontTest, DrawsOneQuadPerCharacterWithHalfPixelOffsets) {
  auto font = ReadyFont();
  ASSERT_EQ(font->DrawString(10, 20, 0xFFFFFF00, "A"), S_OK);
  // The order matters: the caller's states are captured before the text block changes them, and
  // applied again after the last draw. The stride of 28 is seven 4-byte fields: x, y, z, rhw,
  // colour, tu and tv.
  EXPECT_EQ(device_->Log,
            (std::vector<std::string>{"CaptureStateBlock(1)", "ApplyStateBlock(2)",
                                      "SetVertexShader(324)", "SetStreamSource(0,1,28)",
                                      "DrawPrimitive(4,0,2)", "ApplyStateBlock(1)"}));
  EXPECT_EQ(device_->VertexBuffers.back()->LockFlags, std::vector<DWORD>{D3DLOCK_DISCARD});
  // An offset and size of 0 lock the entire buffer.
  EXPECT_EQ(device_->VertexBuffers.back()->LockRanges,
            (std::vector<std::pair<UINT, UINT>>{{0, 0}}));

  const float* r = font->GlyphRects['A' - 32];
  const PixelRect p = Pixels(*font, 'A');
  const float w = p.x2 - p.x1;
  const float h = p.y2 - p.y1;
  // The corners run bottom left, top left, bottom right, then top right, bottom right, top left,
  // which makes two triangles. Positions are moved by half a pixel, from 10 to 9.5 and from 20 to
  // 19.5, because Direct3D 8 places pixel centres on whole coordinates.
  const struct {
    float x, y, tu, tv;
  } expected[6] = {
      {9.5f, 19.5f + h, r[0], r[3]},     {9.5f, 19.5f, r[0], r[1]},
      {9.5f + w, 19.5f + h, r[2], r[3]}, {9.5f + w, 19.5f, r[2], r[1]},
      {9.5f + w, 19.5f + h, r[2], r[3]}, {9.5f, 19.5f, r[0], r[1]},
  };
  ASSERT_EQ(device_->Batches.size(), 1u);
  for (int i = 0; i < 6; ++i) {
    const TFontVertex& v = device_->Batches[0].Vertices[i];
    EXPECT_FLOAT_EQ(v.x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(v.z, 0.9f);
    EXPECT_FLOAT_EQ(v.rhw, 1.0f);
    EXPECT_EQ(v.colour, 0xFFFFFF00u);
    // Texture coordinates are copied without arithmetic, so exact equality is required.
    EXPECT_EQ(v.tu, expected[i].tu) << i;
    EXPECT_EQ(v.tv, expected[i].tv) << i;
  }
}

TEST_F(FontTest, FiftyOneCharactersAreDrawnInTwoBatches) {
  auto font = ReadyFont();
  const std::string text(51, 'x');
  ASSERT_EQ(font->DrawString(4, 4, 0xFFFFFF00, text.c_str()), S_OK);
  // 50 characters fill the buffer with 300 vertices, or 100 triangles. The 51st goes into a second
  // lock and a draw of 2 triangles.
  EXPECT_EQ(device_->Calls("DrawPrimitive"),
            (std::vector<std::string>{"DrawPrimitive(4,0,100)", "DrawPrimitive(4,0,2)"}));
  const auto& buffer = *device_->VertexBuffers.back();
  EXPECT_EQ(buffer.LockFlags, (std::vector<DWORD>{D3DLOCK_DISCARD, D3DLOCK_DISCARD}));
  EXPECT_EQ(buffer.Unlocks, 2);
  // The 51st character continues where the 50th ended.
  const float w = Pixels(*font, 'x').x2 - Pixels(*font, 'x').x1;
  EXPECT_FLOAT_EQ(device_->Batches[1].Vertices[1].x, 3.5f + 50 * w);

  device_->Log.clear();
  // Exactly 50 characters is the boundary: the buffer is full, but no empty second draw may
  // follow.
  ASSERT_EQ(font->DrawString(4, 4, 0xFFFFFF00, std::string(50, 'x').c_str()), S_OK);
  EXPECT_EQ(device_->Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,100)"});
}

TEST_F(FontTest, ControlAndOtherCharacters) {
  auto font = ReadyFont();
  const float lineHeight = Pixels(*font, ' ').y2 - Pixels(*font, ' ').y1;
  const float wA = Pixels(*font, 'A').x2 - Pixels(*font, 'A').x1;
  struct Case {
    const char* name;
    std::string text;
    UINT triangles;
    // Top-left corner (vertex 1) of the last quad.
    float lastX;
    float lastY;
  };
  // Triangles count the quads: three for the two As and the B around the line feed, two where a
  // character is skipped. In the last text the literal is split before B because B is a
  // hexadecimal digit and would otherwise be read as part of the \xff escape.
  const Case cases[] = {
      {"line feed back to the start, one space glyph lower", "AA\nB", 6, 9.5f, 19.5f + lineHeight},
      {"tab and other control characters draw nothing and do not move", "A\t\x01\rB", 4, 9.5f + wA,
       19.5f},
      {"character 127 is a zero-size quad in place", "A\x7f", 4, 9.5f + wA, 19.5f},
      {"characters from 128 up are skipped",
       "A\xe9\xff"
       "B",
       4, 9.5f + wA, 19.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->Batches.clear();
    ASSERT_EQ(font->DrawString(10, 20, 0xFFFFFF00, c.text.c_str()), S_OK);
    ASSERT_EQ(device_->Batches.size(), 1u);
    const Batch& batch = device_->Batches[0];
    ASSERT_EQ(batch.Triangles, c.triangles);
    // The last quad occupies the final six vertices, so its vertex 1 is five from the end: index 7
    // of 12 for two quads.
    const TFontVertex& corner = batch.Vertices[batch.Vertices.size() - 5];
    EXPECT_FLOAT_EQ(corner.x, c.lastX);
    EXPECT_FLOAT_EQ(corner.y, c.lastY);
  }
  // Character 127's quad has no extent.
  device_->Batches.clear();
  ASSERT_EQ(font->DrawString(10, 20, 0xFFFFFF00, "\x7f"), S_OK);
  // Unlike a control character, it does emit six vertices, all at the same point.
  for (const TFontVertex& v : device_->Batches[0].Vertices) {
    EXPECT_FLOAT_EQ(v.x, 9.5f);
    EXPECT_FLOAT_EQ(v.y, 19.5f);
  }
}

// The buffer is locked before the text is looked at, so even an empty string costs one lock and
// one unlock. The caller's states are put back as usual.
TEST_F(FontTest, EmptyTextLocksAndUnlocksAndDrawsNothing) {
  auto font = ReadyFont();
  ASSERT_EQ(font->DrawString(4, 4, 0xFFFFFF00, ""), S_OK);
  EXPECT_TRUE(device_->Calls("DrawPrimitive").empty());
  EXPECT_EQ(device_->VertexBuffers.back()->LockFlags.size(), 1u);
  EXPECT_EQ(device_->VertexBuffers.back()->Unlocks, 1);
  EXPECT_EQ(device_->Log.back(), "ApplyStateBlock(1)");
}

TEST_F(FontTest, SmoothFilterSwitchesToLinearUntilTheCallersStatesComeBack) {
  auto font = ReadyFont();
  ASSERT_EQ(font->DrawString(4, 4, 0xFFFFFF00, "A", CD3DFont::SmoothFilter), S_OK);
  // The two filter states are set after the text block, because that block sets point filtering
  // and would overwrite them. Both are in the recorded list, so applying the caller's block undoes
  // them.
  EXPECT_EQ(device_->Log,
            (std::vector<std::string>{
                "CaptureStateBlock(1)", "ApplyStateBlock(2)", "SetVertexShader(324)",
                "SetStreamSource(0,1,28)", "SetTextureStageState(0,11,2)",
                "SetTextureStageState(0,10,2)", "DrawPrimitive(4,0,2)", "ApplyStateBlock(1)"}));
}

TEST_F(FontTest, SmallerTextureDrawsGlyphsAtFullSize) {
  device_->Caps.MaxTextureWidth = 128;
  auto font = ReadyFont();
  ASSERT_FLOAT_EQ(font->GlyphScale, 0.5f);
  ASSERT_EQ(font->DrawString(0, 0, 0xFFFFFF00, "A"), S_OK);
  const PixelRect p = Pixels(*font, 'A');
  const TFontVertex& farCorner = device_->Batches[0].Vertices[2];
  // Glyphs rasterised at scale 0.5 are enlarged by 1 / 0.5 = 2 when drawn. A glyph 6 texels wide,
  // drawn at 0, ends at 6 * 2 - 0.5 = 11.5.
  EXPECT_FLOAT_EQ(farCorner.x, (p.x2 - p.x1) * 2 - 0.5f);
  EXPECT_FLOAT_EQ(farCorner.y, (p.y2 - p.y1) * 2 - 0.5f);
}

TEST_F(FontTest, LockFailureDrawsNothingAndRestoresTheCallersStates) {
  // Setting the fault this early is possible because creating and restoring the font do not lock
  // the vertex buffer.
  device_->Faults.LockVertexBuffer = D3DERR_INVALIDCALL;
  auto font = ReadyFont();
  EXPECT_EQ(font->DrawString(4, 4, 0xFFFFFF00, "Hello"), D3DERR_INVALIDCALL);
  EXPECT_TRUE(device_->Calls("DrawPrimitive").empty());
  EXPECT_EQ(device_->VertexBuffers.back()->Unlocks, 0);
  // The text states are already in force when the lock fails, so the error path must apply the
  // caller's block as well.
  EXPECT_EQ(device_->Log.back(), "ApplyStateBlock(1)");
}

}  // namespace
