/*
 * Turns a typeface into a glyph texture and strings into textured quads cut from it.
 * CreateDeviceResources lays the glyphs out in a bitmap, stores their normalised rectangles in
 * GlyphRects and copies the coverage into the texture; DrawString later derives each quad's size
 * from those rectangles, so texture size, GlyphScale and rectangles must come from the same call.
 * RestoreDeviceResources needs the device, and records the texture into its state blocks, so it
 * follows creation. ReleaseDeviceResources still needs the device to delete those blocks, so it
 * precedes DestroyDeviceResources.
 */
#include "framework/D3DFont.h"

#include <cstring>
#include <memory>

#include "platform/win/GlyphRasterizer.h"

namespace {

constexpr int kFirstGlyph = 32;    // space
constexpr int kLastGlyph = 126;    // '~'
// One entry more than the loop from kFirstGlyph to kLastGlyph fills: the entry for 127 stays zero.
constexpr int kGlyphEntries = 96;  // 32 to 127

// Texture size from the point size.
DWORD TextureSizeFor(DWORD pointHeight) {
  // Both limits are exclusive: 20 points still gets 256 texels, 21 to 40 get 512, and 41 gets
  // 1024.
  if (pointHeight > 40) {
    return 1024;
  }
  if (pointHeight > 20) {
    return 512;
  }
  return 256;
}

// Covered texels are white with the coverage's top four bits as alpha.
WORD TexelFromCoverage(std::uint32_t pixel) {
  // Only the low byte counts as coverage. 0x80 becomes alpha 8 and texel 0x8FFF, while 0x0F shifts
  // down to 0 and gives a fully clear texel.
  const WORD alpha = static_cast<WORD>((pixel & 0xFFu) >> 4);
  return alpha > 0 ? static_cast<WORD>((alpha << 12) | 0x0FFFu) : WORD{0};
}

}  // namespace

CD3DFont::CD3DFont(const char* Name, DWORD Height, DWORD Flags)
    : FontHeight(Height), StyleFlags(Flags) {
  if (Name != nullptr) {
    // strncpy writes no terminator when the name fills the count, hence the explicit one on the
    // last byte. A null name leaves the field's initial empty text.
    std::strncpy(FontName, Name, sizeof(FontName) - 1);
    FontName[sizeof(FontName) - 1] = '\0';
  }
}

CD3DFont::~CD3DFont() {
  ReleaseDeviceResources();
  DestroyDeviceResources();
}

HRESULT CD3DFont::CreateDeviceResources(IDirect3DDevice8* NewDevice) {
  // The reference is taken before the check, so a null argument also drops a device held from an
  // earlier call.
  Device = ardentis::d3d8::ComPtr<IDirect3DDevice8>(NewDevice);
  if (!Device) {
    return E_INVALIDARG;
  }
  // Reset because an earlier call, perhaps on another device, may have left a smaller scale.
  GlyphScale = 1.0f;

  TextureWidth = TextureHeight = TextureSizeFor(FontHeight);
  D3DCAPS8 caps{};
  // A failed query or a reported maximum of 0 keeps the nominal size. With 24 points and a maximum
  // of 256, the 512 texture shrinks to 256 and GlyphScale becomes 0.5.
  if (SUCCEEDED(Device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 &&
      caps.MaxTextureWidth < TextureWidth) {
    GlyphScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(TextureWidth);
    TextureWidth = TextureHeight = caps.MaxTextureWidth;
  }

  Texture.Reset();
  // The managed pool lets the texture outlive a device reset, which is why RestoreDeviceResources
  // does not rebuild it. The single level matches the disabled mip filter in RecordStateBlock.
  HRESULT result = Device->CreateTexture(TextureWidth, TextureHeight, 1, 0, D3DFMT_A4R4G4B4,
                                         D3DPOOL_MANAGED, Texture.ReleaseAndGetAddressOf());
  if (FAILED(result)) {
    return result;
  }
  if (!Texture) {
    return E_FAIL;
  }

  const auto scaledDpi =
      static_cast<int>(static_cast<float>(ardentis::platform::ScreenPixelsPerInchY()) * GlyphScale);
  // A point is 1/72 inch. 24 points at 96 pixels per inch give 32 pixels; with GlyphScale 0.5 the
  // scaled value is 48 and the glyphs are 16 pixels high.
  GlyphPixelHeight = MulDiv(static_cast<int>(FontHeight), scaledDpi, 72);
  const auto font = ardentis::platform::GlyphFont::Create(
      FontName, -GlyphPixelHeight,
      (StyleFlags & BoldFace) != 0 ? ardentis::platform::kGlyphWeightBold
                                   : ardentis::platform::kGlyphWeightNormal,
      (StyleFlags & ItalicFace) != 0);
  if (!font) {
    return E_FAIL;
  }

  // Glyphs packed left to right in rows, one pixel apart in both directions. A glyph that
  // would run past the last row ends the layout: it and the rest keep empty rectangles.
  const int width = static_cast<int>(TextureWidth);
  const int height = static_cast<int>(TextureHeight);
  ardentis::platform::GlyphBitmap bitmap(width, height);
  // Cleared before the layout, so that a break below leaves the remaining entries zero even when
  // the object held rectangles from an earlier texture.
  std::memset(GlyphRects, 0, sizeof(GlyphRects));
  int x = 0;
  int y = 0;
  for (int ch = kFirstGlyph; ch <= kLastGlyph; ++ch) {
    const ardentis::platform::GlyphExtent extent = font->Measure(ch);
    // The gap counts towards the row: at x 250 in a 256 texture a glyph 6 wide gives 257 and
    // wraps, though its own pixels would fit.
    if (x + extent.cx + 1 > width) {
      x = 0;
      y += extent.cy + 1;
    }
    if (y + extent.cy > height) {
      break;
    }
    font->Draw(bitmap, x, y, ch);
    float* rect = GlyphRects[ch - kFirstGlyph];
    // Stored as fractions of the texture, the form the vertices need. At x 10 a glyph 8 wide in a
    // 256 texture runs from 10/256 to 18/256.
    rect[0] = static_cast<float>(x) / static_cast<float>(TextureWidth);
    rect[1] = static_cast<float>(y) / static_cast<float>(TextureHeight);
    rect[2] = static_cast<float>(x + extent.cx) / static_cast<float>(TextureWidth);
    rect[3] = static_cast<float>(y + extent.cy) / static_cast<float>(TextureHeight);
    x += extent.cx + 1;
  }

  D3DLOCKED_RECT locked{};
  result = Texture->LockRect(0, &locked, nullptr, 0);
  if (FAILED(result)) {
    return result;
  }
  // A pitch below two bytes per texel would make the copy run over into the next row, so it is
  // refused, after undoing the lock.
  if (locked.pBits == nullptr || locked.Pitch < width * 2) {
    Texture->UnlockRect(0);
    return E_FAIL;
  }
  auto* rows = static_cast<BYTE*>(locked.pBits);
  for (int row = 0; row < height; ++row) {
    // Rows are stepped by the pitch, which may be larger than width * 2.
    BYTE* line = rows + static_cast<std::ptrdiff_t>(row) * locked.Pitch;
    for (int column = 0; column < width; ++column) {
      const WORD texel = TexelFromCoverage(bitmap.Pixel(column, row));
      std::memcpy(line + column * 2, &texel, sizeof(texel));
    }
  }
  Texture->UnlockRect(0);
  return S_OK;
}

HRESULT CD3DFont::RestoreDeviceResources() {
  if (!Device) {
    return D3DERR_INVALIDCALL;
  }
  HRESULT result =
      Device->CreateVertexBuffer(VertexBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                 D3DPOOL_DEFAULT, VertexBuffer.ReleaseAndGetAddressOf());
  if (FAILED(result)) {
    return result;
  }
  // The same list twice: one block to capture the caller's values into, one with ours.
  RecordStateBlock(&CallerStateBlock);
  RecordStateBlock(&TextStateBlock);
  return S_OK;
}

// Between begin and end the device records these calls instead of applying them. Capturing later
// refreshes just the states a block contains, so a listed state that DrawString changes must stay
// in this list for the caller's value to come back.
HRESULT CD3DFont::RecordStateBlock(DWORD* handle) {
  IDirect3DDevice8* d = Device.Get();
  d->BeginStateBlock();
  d->SetTexture(0, Texture.Get());

  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // Drops nearly invisible pixels. The lowest non-zero texel alpha, 1 of 15, expands to 17 and
  // passes with an opaque colour; with colour alpha 64 it falls to about 4 and is rejected.
  d->SetRenderState(D3DRS_ALPHAREF, 8);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  // Counter-clockwise faces are culled, so DrawString has to wind both triangles of a quad
  // clockwise on screen.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_CLIPPING, TRUE);
  d->SetRenderState(D3DRS_EDGEANTIALIAS, FALSE);
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);

  // Since covered texels are white, modulation yields the vertex colour itself, and the alpha
  // becomes coverage times the colour's alpha.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // Ends the texture cascade after stage 0, whatever the caller had set up for further stages.
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  return d->EndStateBlock(handle);
}

HRESULT CD3DFont::ReleaseDeviceResources() {
  VertexBuffer.Reset();
  if (Device) {
    if (CallerStateBlock != 0) {
      Device->DeleteStateBlock(CallerStateBlock);
    }
    if (TextStateBlock != 0) {
      Device->DeleteStateBlock(TextStateBlock);
    }
  }
  // Zeroed so that a repeated call, such as the destructor's after an explicit release, does not
  // delete the same handles twice.
  CallerStateBlock = 0;
  TextStateBlock = 0;
  return S_OK;
}

HRESULT CD3DFont::DestroyDeviceResources() {
  Texture.Reset();
  Device.Reset();
  return S_OK;
}

HRESULT CD3DFont::DrawString(float X, float Y, D3DCOLOR Colour, const char* Text, DWORD Flags) {
  if (!Device) {
    return E_FAIL;
  }
  if (!VertexBuffer || Text == nullptr) {
    return D3DERR_INVALIDCALL;
  }

  // Capture has to come before apply; otherwise the block would hold the text states and the
  // caller's would be lost.
  Device->CaptureStateBlock(CallerStateBlock);
  Device->ApplyStateBlock(TextStateBlock);
  Device->SetVertexShader(FontVertexFormat);
  Device->SetStreamSource(0, VertexBuffer.Get(), sizeof(TFontVertex));
  // Set after the text block, which would otherwise put point filtering back. Both filters are in
  // the recorded list, so the final restore covers them too.
  if ((Flags & SmoothFilter) != 0) {
    Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }

  const float startX = X;
  const float* space = GlyphRects[0];
  const float lineHeight = (space[3] - space[1]) * static_cast<float>(TextureHeight);

  BYTE* vertices = nullptr;
  // A lock that hands back no memory counts as failed and is undone.
  const auto lock = [&] {
    vertices = nullptr;
    // Discarding hands out fresh memory while the device may still be reading the previous batch,
    // so every batch can start at offset 0.
    HRESULT locked = VertexBuffer->Lock(0, 0, &vertices, D3DLOCK_DISCARD);
    if (SUCCEEDED(locked) && vertices == nullptr) {
      VertexBuffer->Unlock();
      locked = E_FAIL;
    }
    return locked;
  };
  HRESULT result = lock();
  UINT triangles = 0;
  UINT written = 0;  // vertices in the locked buffer
  // Does no bounds check of its own; the flush test in the loop guarantees room for the next six
  // vertices.
  const auto emit = [&](float x, float y, float tu, float tv) {
    const TFontVertex vertex{x, y, 0.9f, 1.0f, Colour, tu, tv};
    std::memcpy(vertices + written * sizeof(TFontVertex), &vertex, sizeof(vertex));
    ++written;
  };

  for (const char* p = Text; SUCCEEDED(result) && *p != '\0'; ++p) {
    const auto ch = static_cast<unsigned char>(*p);
    // A line feed is below 32, so after moving the position it is skipped by the range test that
    // follows.
    if (ch == '\n') {
      X = startX;
      Y += lineHeight;
    }
    if (ch < kFirstGlyph || ch >= kFirstGlyph + kGlyphEntries) {
      continue;
    }
    const float* rect = GlyphRects[ch - kFirstGlyph];
    const float tx1 = rect[0];
    const float ty1 = rect[1];
    const float tx2 = rect[2];
    const float ty2 = rect[3];
    // Dividing by GlyphScale undoes the reduced texture: 8 texels at scale 0.5 are drawn 16 pixels
    // wide.
    const float w = (tx2 - tx1) * static_cast<float>(TextureWidth) / GlyphScale;
    const float h = (ty2 - ty1) * static_cast<float>(TextureHeight) / GlyphScale;

    // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels and keeps point-sampled text sharp.
    emit(X - 0.5f, Y + h - 0.5f, tx1, ty2);
    emit(X - 0.5f, Y - 0.5f, tx1, ty1);
    emit(X + w - 0.5f, Y + h - 0.5f, tx2, ty2);
    emit(X + w - 0.5f, Y - 0.5f, tx2, ty1);
    emit(X + w - 0.5f, Y + h - 0.5f, tx2, ty2);
    emit(X - 0.5f, Y - 0.5f, tx1, ty1);

    triangles += 2;
    // Flushes when another quad would not fit: 49 characters make 294 vertices, which is not above
    // 300 - 6, while the 50th makes 300 and triggers the draw.
    if (triangles * 3 > BatchVertices - 6) {
      VertexBuffer->Unlock();
      Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
      written = 0;
      triangles = 0;
      // On failure the loop condition ends the text here; batches already drawn stay on screen.
      result = lock();
    }
    X += w;
  }

  // After a failed lock nothing is locked, so there is nothing to unlock. No triangles remain for
  // empty text or when the last character just completed a batch.
  if (SUCCEEDED(result)) {
    VertexBuffer->Unlock();
    if (triangles > 0) {
      Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    }
  }

  // Reached after a failed lock as well, so the caller's captured states return on that path too.
  Device->ApplyStateBlock(CallerStateBlock);
  return result;
}
