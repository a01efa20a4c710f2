// The program's own frame on the OpenGL adapter against the software adapter: the framework
// starts the test application on a window of the render panel's size, the stand-in Intro puts
// the camera at distances the detection uses, and the two presented pictures must agree region
// by region (the mean colour of each 20 × 21 pixel block).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "detect/Settings.h"
#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/gl/GlTestSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "scene/Random.h"
#include "scene/TestApplication.h"
#include "support/FakeMainView.h"
#include "support/StandInStates.h"

namespace {

using ardentis::d3d8::gltest::Frame;
using ardentis::fakes::CreateStandInStates;
using ardentis::fakes::StandInIntroDistance;

constexpr int kWidth = 320;  // the render panel's native window
constexpr int kHeight = 189;
constexpr int kRegionWidth = 20;
constexpr int kRegionHeight = 21;

// A hand-set clock that neither device moves, so that both frames are drawn at the same
// instants whatever their work cost.
class HeldClock : public ardentis::platform::FakeClock {
 public:
  bool IsVirtual() const override { return false; }
  void Advance(std::uint64_t) override {}
};

class Sink : public ardentis::platform::FrameSink {
 public:
  void ShowFrame(const ardentis::platform::PresentedFrame& frame) override {
    shown.width = frame.Width;
    shown.height = frame.Height;
    shown.pixels.clear();
    for (int y = 0; y < frame.Height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(frame.Pixels) + y * frame.Pitch;
      const auto* first = reinterpret_cast<const std::uint32_t*>(row);
      shown.pixels.insert(shown.pixels.end(), first, first + frame.Width);
    }
  }
  Frame shown;
};

// The second frame of the program on one kind of adapter (the first leaves the Calibrator),
// with the camera at the given distance.
Frame ProgramFrame(const char* adapters, float distance) {
  setenv("ARDENTIS_ADAPTERS", adapters, 1);
  RestoreDefaultSettings();
  HeldClock clock;
  clock.SetMilliseconds(100000);
  ardentis::platform::InstallClock(&clock);
  ResetFrameTimerForTesting();
  CD3DApplication::ResetFrameStatisticsForTesting();
  ReseedRandom(20240307);
  StandInIntroDistance() = distance;
  Frame frame;
  {
    ardentis::platform::HeadlessBinding binding;
    ardentis::platform::ScopedWindowSystemBinding scope(binding);
    ardentis::fakes::FakeMainView view;
    Sink sink;
    ardentis::platform::WindowDescription description;
    description.ClientWidth = kWidth;
    description.ClientHeight = kHeight;
    HWND window = CreateWindowObject(description);
    SetFrameSink(window, &sink);
    auto app = std::make_unique<CMyD3DApplication>(window, view, &CreateStandInStates);
    EXPECT_EQ(app->Startup(nullptr), S_OK);
    EXPECT_TRUE(app->Device);
    for (int i = 0; i < 2 && app->Device; ++i) {
      clock.AdvanceMilliseconds(20);
      EXPECT_EQ(app->ProcessFrame(), S_OK);
    }
    frame = sink.shown;
    app.reset();
    if (IsWindow(window)) {
      DestroyWindowObject(window);
    }
    ardentis::platform::DiscardPostedMessages();
  }
  ResetFrameTimerForTesting();
  ardentis::platform::InstallClock(nullptr);
  StandInIntroDistance() = 42.0f;
  unsetenv("ARDENTIS_ADAPTERS");
  return frame;
}

struct Mean {
  double r = 0, g = 0, b = 0;
};

Mean RegionMean(const Frame& frame, int x0, int y0) {
  Mean m;
  int n = 0;
  for (int y = y0; y < std::min(y0 + kRegionHeight, frame.height); ++y) {
    for (int x = x0; x < std::min(x0 + kRegionWidth, frame.width); ++x) {
      const std::uint32_t p = frame.At(x, y);
      m.r += (p >> 16) & 0xFF;
      m.g += (p >> 8) & 0xFF;
      m.b += p & 0xFF;
      ++n;
    }
  }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

struct DistanceCase {
  float distance;
  // How far the mean colours of a region may lie apart per channel.
  double tolerance;
};

void PrintTo(const DistanceCase& c, std::ostream* out) {
  *out << c.distance;
}

class GlProgramFrameTest : public testing::TestWithParam<DistanceCase> {
 protected:
  void SetUp() override { ARDENTIS_REQUIRE_GL(); }
};

TEST_P(GlProgramFrameTest, AgreesWithTheSoftwareAdapterRegionByRegion) {
  const double tolerance = GetParam().tolerance;
  const Frame software = ProgramFrame("software", GetParam().distance);
  const Frame gl = ProgramFrame("gl", GetParam().distance);
  ASSERT_EQ(software.width, kWidth);
  ASSERT_EQ(gl.width, kWidth);
  ASSERT_EQ(gl.height, kHeight);
  double worst = 0;
  std::ostringstream bad;
  for (int y = 0; y < kHeight; y += kRegionHeight) {
    for (int x = 0; x < kWidth; x += kRegionWidth) {
      const Mean a = RegionMean(software, x, y), b = RegionMean(gl, x, y);
      const double d = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
      worst = std::max(worst, d);
      if (d > tolerance) {
        bad << " (" << x << ", " << y << "): " << d << ";";
      }
    }
  }
  EXPECT_TRUE(bad.str().empty()) << "regions differ:" << bad.str();
  EXPECT_LE(worst, tolerance);
  // The pictures are not empty: the overlay and the disks show on both.
  int drawn = 0;
  for (std::uint32_t p : gl.pixels) {
    drawn += (p & 0xFFFFFFu) != 0x0000FFu ? 1 : 0;
  }
  EXPECT_GT(drawn, 100);
}

// Close up, and at the distances of the tests. Up close the disks are steep in depth: the
// software device interpolates the lit colour linearly on the screen, OpenGL (as graphics
// hardware does) in perspective, which moves the mean of the regions where one triangle spans
// much depth by a few steps. (At exactly 1.0, the intro's first frame, the near plane cuts the
// disks exactly through the centres of the top row's pixels: the software device's top-left
// rule keeps that row, llvmpipe's rule drops it.)
INSTANTIATE_TEST_SUITE_P(CameraDistances, GlProgramFrameTest,
                         testing::Values(DistanceCase{1.5f, 10.0}, DistanceCase{15.0f, 4.0},
                                         DistanceCase{160.0f, 4.0}),
                         [](const auto& testInfo) {
                           return "Distance" +
                                  std::to_string(static_cast<int>(testInfo.param.distance * 10));
                         });

}  // namespace
