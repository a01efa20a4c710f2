#pragma once

// Devices for the OpenGL device's tests: a device of either kind on a window of its own, the
// scenes both kinds draw, and the comparison of their frames. The OpenGL tests skip, saying
// why, where EGL finds no device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/DeviceMath.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"
#include "support/DeviceHarness.h"

namespace ardentis::d3d8::gltest {

using harness::FanVertex;
using harness::GlAvailable;
using harness::kFanFvf;
using harness::kScreenFvf;
using harness::OnlyAdapter;
using harness::ScreenVertex;
using testfan::ProgramFanVertices;

// A device of one kind (HAL of its first adapter) on a window of the given size, showing its
// frames in a recording sink.
class TestDevice : public harness::DeviceOnWindow {
 public:
  TestDevice(AdapterKind kind, int width, int height, D3DFORMAT format = D3DFMT_X8R8G8B8,
             D3DDEVTYPE type = D3DDEVTYPE_HAL)
      : DeviceOnWindow(OnlyAdapter(kind), width, height, format, type) {}

  IDirect3DDevice8* operator->() const { return device.Get(); }
};

inline D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

// The camera of the program: at (0, 1, −distance) looking at the origin.
inline D3DMATRIX LookAtFromBehind(float distance) {
  const float eye[3] = {0, 1, -distance};
  float z[3] = {-eye[0], -eye[1], -eye[2]};
  const float zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (float& v : z) {
    v /= zl;
  }
  float x[3] = {z[2], 0, -z[0]};  // normalize((0, 1, 0) × z)
  const float xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
  x[0] /= xl;
  x[2] /= xl;
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2],
                      z[0] * x[1] - z[1] * x[0]};
  D3DMATRIX m = Identity();
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = x[i];
    m.m[i][1] = y[i];
    m.m[i][2] = z[i];
  }
  auto dot = [&](const float* a) { return a[0] * eye[0] + a[1] * eye[1] + a[2] * eye[2]; };
  m.m[3][0] = -dot(x);
  m.m[3][1] = -dot(y);
  m.m[3][2] = -dot(z);
  return m;
}

inline D3DMATRIX PerspectiveFov(float fovy, float aspect, float zn, float zf) {
  const float h = 1.0f / std::tan(fovy / 2), w = h / aspect;
  D3DMATRIX m{};
  m.m[0][0] = w;
  m.m[1][1] = h;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

// A texture whose every level is filled by texel(level, x, y), in the format's own bits.
inline ComPtr<IDirect3DTexture8> MakeTexture(
    IDirect3DDevice8* device, UINT size, UINT levels, D3DFORMAT format,
    const std::function<std::uint32_t(UINT level, UINT x, UINT y)>& texel) {
  ComPtr<IDirect3DTexture8> texture;
  EXPECT_EQ(device->CreateTexture(size, size, levels, 0, format, D3DPOOL_MANAGED,
                                  texture.ReleaseAndGetAddressOf()),
            D3D_OK);
  if (!texture) {
    return texture;
  }
  const UINT bytes = format == D3DFMT_X8R8G8B8 ? 4 : 2;
  for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y) {
      BYTE* row = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch;
      for (UINT x = 0; x < desc.Width; ++x) {
        const std::uint32_t value = texel(level, x, y);
        std::memcpy(row + x * bytes, &value, bytes);
      }
    }
    EXPECT_EQ(texture->UnlockRect(level), D3D_OK);
  }
  return texture;
}

// A frame as shown in the window: X8R8G8B8, top row first; the unused byte is cleared.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[y * width + x] & 0x00FFFFFFu; }
};

inline Frame Shown(const harness::RecordingSink& sink) {
  Frame frame{sink.width, sink.height, sink.pixels};
  for (std::uint32_t& p : frame.pixels) {
    p &= 0x00FFFFFFu;
  }
  return frame;
}

inline int ChannelDifference(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

// How far two frames of the same scene may lie apart. Inside shapes, each colour channel of
// each pixel may differ by `tolerance` (rounding of lighting, filtering and blending). Along
// their edges the two rasterisers may decide a pixel whose centre lies on the edge (within
// their 1/256-pixel snapping) differently: such a pixel, one that matches the software
// frame's value at a neighbouring pixel or that one frame covers where the other shows the
// background next to the software frame's edge, may differ at most `edgePixels` times.
struct Agreement {
  int tolerance = 2;
  int edgePixels = 0;
};

inline ::testing::AssertionResult FramesAgree(const Frame& software, const Frame& gl,
                                              Agreement agreement, std::uint32_t background) {
  background &= 0x00FFFFFFu;
  if (software.width != gl.width || software.height != gl.height || software.width == 0) {
    return ::testing::AssertionFailure()
           << "frames of " << software.width << " × " << software.height << " and " << gl.width
           << " × " << gl.height;
  }
  int edges = 0;
  int worst = 0;
  std::ostringstream bad;
  int badCount = 0;
  for (int y = 0; y < gl.height; ++y) {
    for (int x = 0; x < gl.width; ++x) {
      const int difference = ChannelDifference(software.At(x, y), gl.At(x, y));
      if (difference <= agreement.tolerance) {
        worst = std::max(worst, difference);
        continue;
      }
      bool neighbour = false;
      bool nearBackground = false, nearShape = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= gl.width || ny >= gl.height) {
            continue;
          }
          const std::uint32_t around = software.At(nx, ny);
          neighbour = neighbour || ChannelDifference(around, gl.At(x, y)) <= agreement.tolerance;
          (around == background ? nearBackground : nearShape) = true;
        }
      }
      const bool coverage = (software.At(x, y) == background) != (gl.At(x, y) == background);
      if (neighbour || (coverage && nearBackground && nearShape)) {
        ++edges;
        continue;
      }
      if (++badCount <= 8) {
        bad << std::hex << " (" << std::dec << x << ", " << y << "): software 0x" << std::hex
            << software.At(x, y) << ", OpenGL 0x" << gl.At(x, y) << ";";
      }
    }
  }
  if (badCount > 0 || edges > agreement.edgePixels) {
    return ::testing::AssertionFailure()
           << badCount << " pixels differ by more than " << agreement.tolerance << ";" << bad.str()
           << " " << edges << " edge pixels differ (at most " << agreement.edgePixels << " may)";
  }
  return ::testing::AssertionSuccess()
         << "largest difference " << worst << ", " << edges << " edge pixels";
}

// Runs a scene on a device between Clear/BeginScene and EndScene/Present and returns the
// frame the window was shown.
inline Frame Render(TestDevice& device, const std::function<void(TestDevice&)>& scene,
                    D3DCOLOR clear = 0x000000FF) {
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  scene(device);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  return Shown(device.sink);
}

}  // namespace ardentis::d3d8::gltest
