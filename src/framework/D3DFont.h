#pragma once

// CD3DFont draws short lines of text over the rendered scene. At device creation it
// rasterises the printable ASCII characters of one typeface into a 4-bit-alpha glyph texture
// and remembers each character's rectangle in it; at drawing time it emits two screen-space
// triangles per character into a dynamic vertex buffer and draws them in batches of at most
// 50 characters, with its own render states recorded in a state block and the caller's
// states restored afterwards.
//
// Calling order: construction; per device CreateDeviceResources, RestoreDeviceResources, any
// number of DrawString calls between the scene's begin and end, ReleaseDeviceResources (also
// around a device reset, followed by RestoreDeviceResources), DestroyDeviceResources.

#include <cstdint>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/WinTypes.h"

// A text vertex: a transformed screen position, the colour and the glyph texture coordinate.
struct TFontVertex {
  float x;
  float y;
  float z;    // always 0.9
  float rhw;  // always 1.0
  D3DCOLOR colour;
  float tu;
  float tv;
};
static_assert(sizeof(TFontVertex) == 28, "the vertex format 0x144 has 28 bytes");

inline constexpr DWORD FontVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(FontVertexFormat == 0x144);

class CD3DFont {
 public:
  // Construction flags.
  static constexpr DWORD BoldFace = 1;
  static constexpr DWORD ItalicFace = 2;
  // Drawing flag: linear texture filtering.
  static constexpr DWORD SmoothFilter = 4;

  // 8400 bytes: 300 vertices, 100 triangles, 50 characters per batch.
  static constexpr UINT VertexBufferBytes = 8400;
  static constexpr UINT BatchVertices = VertexBufferBytes / sizeof(TFontVertex);

  // A name of more than 79 characters is cut to its first 79.
  CD3DFont(const char* FontName, DWORD Height, DWORD Flags = 0);
  // ReleaseDeviceResources, then DestroyDeviceResources.
  ~CD3DFont();
  CD3DFont(const CD3DFont&) = delete;
  CD3DFont& operator=(const CD3DFont&) = delete;

  // Keeps a counted reference to Device and builds the glyph texture.
  HRESULT CreateDeviceResources(IDirect3DDevice8* Device);
  // Creates the vertex buffer and records the two state blocks.
  HRESULT RestoreDeviceResources();
  // Releases the vertex buffer and deletes the state blocks. S_OK.
  HRESULT ReleaseDeviceResources();
  // Releases the texture and the device. S_OK.
  HRESULT DestroyDeviceResources();

  // Draws Text with its top-left corner at (X, Y), in pixels from the top-left of the render
  // target. Line feeds go back to X and one line down; other characters below 32 and those
  // from 128 up draw nothing and do not move on.
  HRESULT DrawString(float X, float Y, D3DCOLOR Colour, const char* Text, DWORD Flags = 0);

  // Fields, in their order.
  char FontName[80] = {};
  DWORD FontHeight = 0;  // points
  DWORD StyleFlags = 0;
  ardentis::d3d8::ComPtr<IDirect3DDevice8> Device;
  ardentis::d3d8::ComPtr<IDirect3DTexture8> Texture;
  ardentis::d3d8::ComPtr<IDirect3DVertexBuffer8> VertexBuffer;
  DWORD TextureWidth = 0;
  DWORD TextureHeight = 0;  // always TextureWidth
  // 1.0, or smaller when the device's maximum texture width forced a smaller texture.
  float GlyphScale = 1.0f;
  // Texture rectangles (tu1, tv1, tu2, tv2) of characters 32 to 127, entry character − 32.
  // Character 127 has none (all zero), and neither has a character that no longer fitted
  // the texture.
  float GlyphRects[96][4] = {};
  DWORD CallerStateBlock = 0;  // 0: none
  DWORD TextStateBlock = 0;

  // The pixel height the glyphs were rasterised at (0 before the first texture).
  int GlyphPixelHeight = 0;

 private:
  HRESULT RecordStateBlock(DWORD* handle);
};
