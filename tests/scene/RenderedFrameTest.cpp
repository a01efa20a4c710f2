// Whole frames of the test scene on the software adapter: the framework starts on a window of
// the render panel's size, the stand-in Intro puts the camera at the distances the detection
// uses, and the presented picture is checked by the colours in its regions. Each picture is
// also written as a PPM file next to the test executable, to be looked at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "detect/Settings.h"
#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "scene/Random.h"
#include "scene/TestApplication.h"
#include "support/FakeMainView.h"
#include "support/StandInStates.h"

namespace {

using ardentis::fakes::CreateStandInStates;
using ardentis::fakes::StandInIntroDistance;

constexpr int kWidth = 320;  // the render panel's native window
constexpr int kHeight = 189;

struct Rgb {
  int r, g, b;
};

Rgb Split(std::uint32_t pixel) {
  return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
          static_cast<int>(pixel & 0xFF)};
}

bool IsBackground(std::uint32_t pixel) {
  return (pixel & 0xFFFFFFu) == 0x0000FFu;
}
bool IsYellow(std::uint32_t pixel) {
  const Rgb c = Split(pixel);
  return c.r > 200 && c.g > 200 && c.b < 60;
}
// The lit logo: its orange letter keeps a strong red; its navy field has almost none.
bool IsLetter(std::uint32_t pixel) {
  const Rgb c = Split(pixel);
  return c.r > 40 && c.r > c.b;
}
bool IsField(std::uint32_t pixel) {
  const Rgb c = Split(pixel);
  return !IsBackground(pixel) && c.r < 16 && c.b > c.r;
}

class FrameSink : public ardentis::platform::FrameSink {
 public:
  void ShowFrame(const ardentis::platform::PresentedFrame& frame) override {
    width = frame.Width;
    height = frame.Height;
    pixels.clear();
    for (int y = 0; y < frame.Height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(frame.Pixels) + y * frame.Pitch;
      const auto* first = reinterpret_cast<const std::uint32_t*>(row);
      pixels.insert(pixels.end(), first, first + frame.Width);
    }
  }
  std::uint32_t At(int x, int y) const {
    return pixels.at(static_cast<std::size_t>(y) * width + x);
  }

  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

struct Region {
  int x0, y0, x1, y1;  // inclusive-exclusive
};

class RenderedFrameTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    // Only the software adapter, also when run outside CTest.
    setenv("ARDENTIS_ADAPTERS", "software", 1);
    RestoreDefaultSettings();
    clock_.SetMilliseconds(100000);
    ardentis::platform::InstallClock(&clock_);
    ResetFrameTimerForTesting();
    CD3DApplication::ResetFrameStatisticsForTesting();
    ReseedRandom(20240307);

    ardentis::platform::WindowDescription description;
    description.ClientWidth = kWidth;
    description.ClientHeight = kHeight;
    window_ = CreateWindowObject(description);
    SetFrameSink(window_, &sink_);
    app_ = std::make_unique<CMyD3DApplication>(window_, view_, &CreateStandInStates);
  }
  void TearDown() override {
    app_.reset();
    if (IsWindow(window_)) {
      DestroyWindowObject(window_);
    }
    ardentis::platform::DiscardPostedMessages();
    ResetFrameTimerForTesting();
    ardentis::platform::InstallClock(nullptr);
    StandInIntroDistance() = 42.0f;
  }

  // One frame as the main window's idle handler runs it.
  void Frame() {
    clock_.AdvanceMilliseconds(20);
    ASSERT_EQ(app_->ProcessFrame(), S_OK);
  }

  int Count(const Region& r, bool (*test)(std::uint32_t)) const {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y) {
      for (int x = r.x0; x < r.x1; ++x) {
        n += test(sink_.At(x, y)) ? 1 : 0;
      }
    }
    return n;
  }

  void Save(const std::string& name) const {
    std::ofstream file(name, std::ios::binary);
    file << "P6\n" << sink_.width << " " << sink_.height << "\n255\n";
    for (std::uint32_t p : sink_.pixels) {
      const Rgb c = Split(p);
      file.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
    }
  }

  ardentis::platform::FakeClock clock_;
  ardentis::platform::HeadlessBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding bindingScope_{binding_};
  ardentis::fakes::FakeMainView view_;
  FrameSink sink_;
  HWND window_ = nullptr;
  std::unique_ptr<CMyD3DApplication> app_;
};

TEST_P(RenderedFrameTest, BlueBackgroundLogoDisksAndYellowOverlay) {
  const float distance = GetParam();
  StandInIntroDistance() = distance;
  ASSERT_EQ(app_->Startup(nullptr), S_OK);
  ASSERT_TRUE(app_->Device);
  ASSERT_NE(ardentis::d3d8::GetDeviceControl(app_->Device.Get()), nullptr)
      << "not the software adapter";
  ASSERT_TRUE(app_->LogoTexture);
  EXPECT_TRUE(view_.MessageBoxes.empty());

  Frame();  // Calibrator to Intro
  Frame();
  ASSERT_EQ(app_->StateManager->CurrentState()->StateName, "Intro");
  ASSERT_EQ(app_->CameraDistance, distance);
  ASSERT_EQ(sink_.width, kWidth);
  ASSERT_EQ(sink_.height, kHeight);
  Save("rendered_frame_distance_" + std::to_string(static_cast<int>(distance)) + ".ppm");

  // The overlay: the frame rate at (4, 4), the status line at (4, 22), both yellow, and no
  // yellow below them.
  constexpr int kBelowOverlay = 42;
  EXPECT_GT(Count({4, 4, 80, 22}, IsYellow), 20);
  EXPECT_GT(Count({4, 22, 80, kBelowOverlay}, IsYellow), 20);
  EXPECT_EQ(Count({0, kBelowOverlay, kWidth, kHeight}, IsYellow), 0);
  // The top right corner is clear of the overlay.
  EXPECT_TRUE(IsBackground(sink_.At(kWidth - 1, 0)) || distance < 15.0f);

  // The disks float about the origin, which the camera sees at the picture's centre; their
  // radius of 1 in pixels, for a 45 degree view over 189 rows.
  const int cx = kWidth / 2;
  const int cy = kHeight / 2;
  const double radius = kHeight / 2.0 / std::tan(3.1415927 / 8) / std::hypot(distance, 1.0f);

  if (distance >= 15.0f) {
    // Small disks: the centre is covered, everything farther than a disk away is background.
    EXPECT_GT(81 - Count({cx - 4, cy - 4, cx + 5, cy + 5}, IsBackground), 4);
    const int outside = static_cast<int>(radius * 1.5) + 6;
    const Region around[] = {{0, kBelowOverlay, kWidth, cy - outside},
                             {0, cy + outside, kWidth, kHeight},
                             {0, kBelowOverlay, cx - outside, kHeight},
                             {cx + outside, 0, kWidth, kHeight}};
    for (const Region& r : around) {
      EXPECT_EQ(Count(r, IsBackground), (r.x1 - r.x0) * (r.y1 - r.y0))
          << "region " << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
  }
  if (distance >= 15.0f && distance < 100.0f) {
    // Big enough to show the logo: its orange letter and its navy field, both lit.
    const int inner = static_cast<int>(radius * 0.7);
    const Region disk{cx - inner, cy - inner, cx + inner, cy + inner};
    EXPECT_EQ(Count(disk, IsBackground), 0);
    EXPECT_GT(Count(disk, IsLetter), 10);
    EXPECT_GT(Count(disk, IsField), 10);
  }
  if (distance < 15.0f) {
    // Close up the disks fill the view down to their lower edge, which a disk at the origin
    // shows at 0.8 of the way from the centre to the bottom (they have drifted a little);
    // below it the background shows.
    const Region covered{0, kBelowOverlay, kWidth, cy + 10};
    EXPECT_EQ(Count(covered, IsBackground), 0);
    EXPECT_GT(Count(covered, IsLetter), 1000);
    EXPECT_GT(Count(covered, IsField), 1000);
    const Region belowEdge{cx - 20, kHeight - 5, cx + 20, kHeight};
    EXPECT_EQ(Count(belowEdge, IsBackground),
              (belowEdge.x1 - belowEdge.x0) * (belowEdge.y1 - belowEdge.y0));
  }
}

INSTANTIATE_TEST_SUITE_P(CameraDistances, RenderedFrameTest, ::testing::Values(1.0f, 15.0f, 160.0f),
                         [](const auto& testInfo) {
                           return "Distance" + std::to_string(static_cast<int>(testInfo.param));
                         });

}  // namespace
