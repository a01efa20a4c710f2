// The framework on the runtime's software device: the overlay font really draws its glyphs,
// and a trivial application starts on the software adapter through the headless binding and
// draws frames into its window.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/D3DFont.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/Runtime.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"

namespace {

using ardentis::d3d8::ComPtr;

// The alpha byte is 0 here and the target has no alpha, which is why comparisons mask pixels with
// 0x00FFFFFF. kYellow is opaque, so a fully covered texel replaces the blue completely.
constexpr D3DCOLOR kBlue = 0x000000FF;
constexpr D3DCOLOR kYellow = 0xFFFFFF00;

// Offers the software adapter alone, so adapter 0 in CreateDevice can be no other, whatever
// hardware the machine has.
ComPtr<IDirect3D8> SoftwareDirect3D() {
  ardentis::d3d8::RuntimeConfig config;
  config.adapters = {ardentis::d3d8::AdapterKind::Software};
  return ComPtr<IDirect3D8>::Adopt(ardentis::d3d8::CreateDirect3D(config));
}

// Counts the frames presented into a window and keeps the last one.
class FrameCounter : public ardentis::platform::FrameSink {
 public:
  // The frame's memory is only read during the call; the pixels are copied so that a test can look
  // at them later.
  void ShowFrame(const ardentis::platform::PresentedFrame& frame) override {
    ++Frames;
    Width = frame.Width;
    Height = frame.Height;
    Last.assign(static_cast<std::size_t>(frame.Width) * frame.Height, 0);
    for (int y = 0; y < frame.Height; ++y) {
      // Pitch counts bytes and may exceed Width * 4, so rows are copied one by one without their
      // padding. Last ends up tightly packed, with pixel (x, y) at y * Width + x.
      std::memcpy(
          Last.data() + static_cast<std::size_t>(y) * frame.Width,
          reinterpret_cast<const BYTE*>(frame.Pixels) + static_cast<std::size_t>(y) * frame.Pitch,
          static_cast<std::size_t>(frame.Width) * 4);
    }
  }
  int Frames = 0;
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Last;
};

// Draws a text on blue, reads the back buffer and walks the same text again with the font's own
// rectangles, comparing each screen pixel with the texel that should have landed on it. The test
// thus depends on one texel being drawn to one pixel.
TEST(SoftwareFontTest, FrameRateTextShowsYellowGlyphPixelsWhereTheGlyphRectanglesAre) {
  constexpr UINT kWidth = 128;
  constexpr UINT kHeight = 32;
  HWND window = CreateWindowObject(kWidth, kHeight);
  ComPtr<IDirect3D8> direct3D = SoftwareDirect3D();
  ASSERT_TRUE(direct3D);
  D3DPRESENT_PARAMETERS params{};
  params.Windowed = TRUE;
  params.BackBufferWidth = kWidth;
  params.BackBufferHeight = kHeight;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = window;
  ComPtr<IDirect3DDevice8> device;
  ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &params, device.ReleaseAndGetAddressOf()),
            D3D_OK);

  CD3DFont font("Arial", 12, CD3DFont::BoldFace);
  // The font takes the device here; RestoreDeviceResources gets no device and so has to come
  // second.
  ASSERT_EQ(font.CreateDeviceResources(device.Get()), S_OK);
  ASSERT_EQ(font.RestoreDeviceResources(), S_OK);

  const char text[] = "12.34 fps";
  constexpr float kX = 4.0f;
  constexpr float kY = 4.0f;
  // Every pixel starts blue, so whatever isn't blue afterwards was drawn by the font.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(font.DrawString(kX, kY, kYellow, text), S_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);

  std::vector<std::uint32_t> pixels;
  UINT width = 0;
  UINT height = 0;
  ASSERT_TRUE(ardentis::d3d8::ReadBackBuffer(device.Get(), pixels, &width, &height));
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);

  // The glyph texture's texels, to know which screen pixels each glyph covers.
  D3DLOCKED_RECT locked{};
  // Locked only after drawing, and unlocked once the last glyph is compared, because texelAlpha
  // reads through this pointer.
  ASSERT_EQ(font.Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto texelAlpha = [&](int x, int y) {
    WORD texel;
    std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 2, 2);
    // The top four bits of the 16-bit texel are its alpha, from 0 to 15: 0xFFFF gives 15 and
    // 0x0FFF gives 0.
    return texel >> 12;
  };

  std::vector<bool> insideGlyph(pixels.size(), false);
  float x = kX;
  int glyphsChecked = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    // The table starts at the space, character 32, so '1' (49) is entry 17. The four values are
    // left, top, right and bottom as fractions of the texture size, hence the multiplications
    // below.
    const float* r = font.GlyphRects[*p - 32];
    const int tx = static_cast<int>(r[0] * font.TextureWidth);
    const int ty = static_cast<int>(r[1] * font.TextureHeight);
    const int w = static_cast<int>((r[2] - r[0]) * font.TextureWidth);
    const int h = static_cast<int>((r[3] - r[1]) * font.TextureHeight);
    int solid = 0;
    int solidYellow = 0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const int px = static_cast<int>(x) + i;
        const int py = static_cast<int>(kY) + j;
        // Without these bounds a glyph running over the right edge would be compared with pixels
        // of the next row.
        ASSERT_LT(px, static_cast<int>(kWidth));
        ASSERT_LT(py, static_cast<int>(kHeight));
        const std::uint32_t pixel = pixels[py * kWidth + px] & 0x00FFFFFFu;
        insideGlyph[py * kWidth + px] = true;
        const int alpha = texelAlpha(tx + i, ty + j);
        // Only the two ends of the scale are compared. Alpha 1 to 14 blends yellow with blue, and
        // the exact result would depend on rounding.
        if (alpha == 15) {
          ++solid;
          solidYellow += pixel == 0x00FFFF00u ? 1 : 0;
        } else if (alpha == 0) {
          EXPECT_EQ(pixel, kBlue) << "uncovered texel of '" << *p << "' at " << i << "," << j;
        }
      }
    }
    if (*p != ' ') {
      // Guards the next comparison, which would also hold with 0 and 0 if the glyph were empty.
      EXPECT_GT(solid, 0) << "'" << *p << "' has fully covered texels";
      EXPECT_EQ(solidYellow, solid) << "'" << *p << "': every fully covered texel is yellow";
      ++glyphsChecked;
    }
    // Moves on by the width of the glyph's rectangle, which has to match the advance in DrawString
    // or the following glyphs would be compared in the wrong place.
    x += static_cast<float>(w);
  }
  font.Texture->UnlockRect(0);
  // The text has nine characters, and the space is not counted.
  EXPECT_EQ(glyphsChecked, 8);

  // Catches stray drawing beside the text. The assertion stops at the first wrong pixel so that a
  // broken frame doesn't report thousands.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (!insideGlyph[i]) {
      ASSERT_EQ(pixels[i] & 0x00FFFFFFu, kBlue)
          << "outside every glyph at " << i % kWidth << "," << i / kWidth;
    }
  }

  // The reverse of the set-up: the font lets go of its resources while the device still exists.
  font.ReleaseDeviceResources();
  font.DestroyDeviceResources();
  device.Reset();
  DestroyWindowObject(window);
}

// The least an application can be: it clears the target each frame.
class ClearingApplication : public CD3DApplication {
 public:
  using CD3DApplication::CD3DApplication;
  int Rendered = 0;

  // The empty scene is enough, since the cleared colour alone identifies the frame. Presenting is
  // left to ProcessFrame, which is why FrameCounter can count independently of Rendered.
  HRESULT RenderFrame() override {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.0f, 0);
    if (SUCCEEDED(Device->BeginScene())) {
      Device->EndScene();
    }
    ++Rendered;
    return S_OK;
  }
};

// Runs a whole life on the real runtime: start, five frames, close. Clock, timer, frame statistics
// and quit request are shared by the process, so they are set up first and put back at the end.
TEST(SoftwareStartupTest, TrivialApplicationReachesActiveAndReadyAndDrawsFrames) {
  ardentis::platform::FakeClock clock;
  ardentis::platform::InstallClock(&clock);
  clock.SetMilliseconds(5000);
  ResetFrameTimerForTesting();
  CD3DApplication::ResetFrameStatisticsForTesting();
  ardentis::platform::HeadlessBinding binding;
  ardentis::platform::ScopedWindowSystemBinding bindingScope(binding);
  SetDirect3DCreator(nullptr);  // the runtime's own Direct3DCreate8

  ardentis::platform::WindowDescription description;
  description.ClientWidth = 160;
  description.ClientHeight = 120;
  description.Style = WS_CHILD | WS_VISIBLE;
  HWND window = CreateWindowObject(description);
  FrameCounter counter;
  SetFrameSink(window, &counter);

  {
    // The inner scope destroys the application while the clock, the binding and the frame sink it
    // works with are still there.
    ClearingApplication app(window);
    ASSERT_EQ(app.Startup(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_TRUE(binding.RecordedBoxes().Boxes().empty());
    EXPECT_TRUE(app.Active);
    EXPECT_TRUE(app.Ready);
    ASSERT_TRUE(app.Device);
    ASSERT_GE(app.AdapterCount, 1u);
    EXPECT_STREQ(app.Adapters[app.CurrentAdapter].Identifier.Description,
                 "Ardentis Software Adapter");
    EXPECT_EQ(app.BackBufferDesc.Width, 160u);
    EXPECT_EQ(app.BackBufferDesc.Height, 120u);

    for (int frame = 0; frame < 5; ++frame) {
      // The fake clock stands still by itself, so time has to be moved on for every frame.
      clock.AdvanceMilliseconds(20);
      ASSERT_EQ(app.ProcessFrame(), S_OK);
    }
    EXPECT_EQ(app.Rendered, 5);
    EXPECT_EQ(counter.Frames, 5);
    EXPECT_EQ(counter.Width, 160);
    EXPECT_EQ(counter.Height, 120);
    ASSERT_FALSE(counter.Last.empty());
    // Row 60, column 80 is the middle of the 160 by 120 frame.
    EXPECT_EQ(counter.Last[60 * 160 + 80] & 0x00FFFFFFu, 0x00336699u);

    // Closing the window through the message loop tears the device down and ends the loop.
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    // PostMessageA only queues WM_CLOSE; nothing is torn down until the loop delivers it here.
    binding.RunUntilIdle();
    EXPECT_FALSE(app.Device);
    EXPECT_FALSE(app.Direct3D);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(ardentis::platform::QuitRequested());
  }

  ardentis::platform::ClearQuitRequest();
  ardentis::platform::DiscardPostedMessages();
  ResetFrameTimerForTesting();
  // The clock is a local object, so it must be uninstalled before the test returns.
  ardentis::platform::InstallClock(nullptr);
}

}  // namespace
