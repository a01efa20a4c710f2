/*
 * Creates a window with a frame sink attached, then a Direct3D object and a device presenting into
 * that window, so that a test can draw and read the resulting pixels back. Geometry from
 * FanVertices and FanIndices goes through VertexBuffer and IndexBuffer into device buffers, which
 * BindIndexed selects for drawing. DeviceOnWindow accepts any runtime configuration and keeps the
 * outcome of device creation in a field; DeviceHarness fixes the configuration to the software
 * adapter. The vertex structs and their format codes must change together, since the device reads
 * the buffers as raw bytes.
 */
#pragma once

// A software device on a window of its own, for the device tests, with helpers that fill
// buffers and build the test fan's index pattern.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"

namespace ardentis::d3d8::harness {

// The fan vertex of format 0x112.
struct FanVertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};
// This size is also the stream's stride: 3 + 3 + 2 floats. Padding would shift every vertex after
// the first.
static_assert(sizeof(FanVertex) == 32);

// The overlay's pre-transformed vertex of format 0x144.
struct ScreenVertex {
  // Four floats fill bytes 0 to 15, the colour follows at 16 and the texture coordinates at 20.
  float x, y, z, rhw;
  D3DCOLOR color;
  float tu, tv;
};
static_assert(sizeof(ScreenVertex) == 28);

constexpr DWORD kFanFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The test fan's indices: triangle t is (0, a + 1, a + 2), or (0, a + 1, 1) closing the ring.
inline std::vector<std::uint16_t> FanIndices(int vertexCount, int indexCount) {
  std::vector<std::uint16_t> indices;
  int a = 0;
  // With 5 vertices the ring is 1 to 4 and the triangles are (0,1,2), (0,2,3), (0,3,4), (0,4,1);
  // then a returns to 0 and the pattern repeats for as long as indexCount asks. A remainder below
  // three indices is dropped.
  for (int t = 0; t < indexCount / 3; ++t) {
    indices.push_back(0);
    indices.push_back(static_cast<std::uint16_t>(a + 1));
    indices.push_back(static_cast<std::uint16_t>(a + 2 == vertexCount ? 1 : a + 2));
    if (++a + 1 >= vertexCount) {
      a = 0;
    }
  }
  return indices;
}

// A unit disk in the z = 0 plane: the centre and a ring of vertexCount - 1, facing -z.
inline std::vector<FanVertex> FanVertices(int vertexCount) {
  std::vector<FanVertex> vertices(vertexCount);
  vertices[0] = {0, 0, 0, 0, 0, -1, 0.5f, 0.5f};
  // At least three steps per turn: with only two ring vertices they sit at 120 and 240 degrees
  // rather than opposite each other, where the triangle would have no area.
  const int divisor = vertexCount - 1 < 3 ? 3 : vertexCount - 1;
  for (int i = 1; i < vertexCount; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(divisor);
    const float s = std::sin(angle), c = std::cos(angle);
    // Sine gives x and cosine y, so the ring runs clockwise seen from -z, which Direct3D's default
    // culling treats as the front. The texture coordinates map -1..1 to 0..1.
    vertices[i] = {s, c, 0, 0, 0, -1, (s + 1) / 2, (c + 1) / 2};
  }
  return vertices;
}

// Keeps a copy of the latest frame only, while the frame counter goes on over all of them.
class RecordingSink : public platform::FrameSink {
 public:
  void ShowFrame(const platform::PresentedFrame& frame) override {
    ++frames;
    width = frame.Width;
    height = frame.Height;
    pixels.clear();
    for (int y = 0; y < frame.Height; ++y) {
      // Pitch is in bytes and may exceed the visible row. Copying just Width pixels per row packs
      // them, which is what lets At index with y * width + x.
      const auto* row = reinterpret_cast<const std::uint8_t*>(frame.Pixels) + y * frame.Pitch;
      const auto* first = reinterpret_cast<const std::uint32_t*>(row);
      pixels.insert(pixels.end(), first, first + frame.Width);
    }
  }
  // Masks off the top byte, which carries no colour in X8R8G8B8. Needs a recorded frame and
  // coordinates inside it.
  std::uint32_t At(int x, int y) const { return pixels[y * width + x] & 0x00FFFFFFu; }

  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

inline RuntimeConfig SoftwareOnly(VertexCacheConfig cache = {}) {
  RuntimeConfig config;
  config.adapters = {AdapterKind::Software};
  config.vertexCache = cache;
  return config;
}

inline D3DPRESENT_PARAMETERS WindowedParameters(HWND window, UINT width = 0, UINT height = 0,
                                                D3DFORMAT format = D3DFMT_X8R8G8B8) {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  parameters.BackBufferFormat = format;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  return parameters;
}

// A device (HAL of the runtime's first adapter) on a window of the given size, showing its
// frames in a recording sink, with helpers that make filled buffers.
class DeviceOnWindow {
 public:
  DeviceOnWindow(const RuntimeConfig& config, int width, int height, D3DFORMAT format,
                 D3DDEVTYPE type) {
    window = CreateWindowObject(width, height);
    SetFrameSink(window, &sink);
    direct3d = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(config));
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(window, 0, 0, format);
    // Without an adapter no device is requested: device stays null and result keeps E_FAIL, which
    // a test can check.
    if (direct3d->GetAdapterCount() > 0) {
      result = direct3d->CreateDevice(0, type, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, device.ReleaseAndGetAddressOf());
    }
  }
  // The window is a bare handle destroyed in this body, so the device has to be released here
  // first; left to the members' own destructors, it would outlive its window.
  ~DeviceOnWindow() {
    device = nullptr;
    direct3d = nullptr;
    DestroyWindowObject(window);
  }
  // The window was given the address of this object's sink, and a copy would also destroy the same
  // window twice.
  DeviceOnWindow(const DeviceOnWindow&) = delete;
  DeviceOnWindow& operator=(const DeviceOnWindow&) = delete;

  // The format code has to describe Vertex; nothing here compares the two.
  template <class Vertex>
  ComPtr<IDirect3DVertexBuffer8> VertexBuffer(const std::vector<Vertex>& vertices, DWORD fvf) {
    ComPtr<IDirect3DVertexBuffer8> buffer;
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT,
                                         buffer.ReleaseAndGetAddressOf()),
              D3D_OK);
    Fill(buffer.Get(), vertices.data(), bytes);
    return buffer;
  }

  // Lock(0, 0) covers the whole buffer, so bytes must not exceed its size. Being static, it can
  // also refill a buffer made earlier.
  static void Fill(IDirect3DVertexBuffer8* buffer, const void* data, UINT bytes) {
    BYTE* locked = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &locked, D3DLOCK_NOSYSLOCK), D3D_OK);
    std::memcpy(locked, data, bytes);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
  }

  ComPtr<IDirect3DIndexBuffer8> IndexBuffer(const std::vector<std::uint16_t>& indices) {
    ComPtr<IDirect3DIndexBuffer8> buffer;
    const UINT bytes = static_cast<UINT>(indices.size() * 2);
    EXPECT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        buffer.ReleaseAndGetAddressOf()),
              D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK), D3D_OK);
    std::memcpy(data, indices.data(), bytes);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    return buffer;
  }

  DeviceStatistics Statistics() {
    DeviceStatistics statistics;
    EXPECT_TRUE(GetDeviceStatistics(device.Get(), &statistics));
    return statistics;
  }

  HWND window = nullptr;
  RecordingSink sink;
  ComPtr<IDirect3D8> direct3d;
  ComPtr<IDirect3DDevice8> device;
  HRESULT result = E_FAIL;
};

// One software device on a window of the given size.
class DeviceHarness : public DeviceOnWindow {
 public:
  explicit DeviceHarness(VertexCacheConfig cache = {}, int width = 32, int height = 24,
                         D3DFORMAT format = D3DFMT_X8R8G8B8, D3DDEVTYPE type = D3DDEVTYPE_HAL)
      : DeviceOnWindow(SoftwareOnly(cache), width, height, format, type) {}

  // Binds an indexed triangle list of fan vertices (format 0x112) for drawing.
  void BindIndexed(const ComPtr<IDirect3DVertexBuffer8>& vertices,
                   const ComPtr<IDirect3DIndexBuffer8>& indices) {
    // In Direct3D 8 a vertex format code passed as the shader handle selects the fixed-function
    // pipeline.
    EXPECT_EQ(device->SetVertexShader(kFanFvf), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(0, vertices.Get(), sizeof(FanVertex)), D3D_OK);
    // Base vertex 0: the fan's indices count from the start of the stream.
    EXPECT_EQ(device->SetIndices(indices.Get(), 0), D3D_OK);
  }
};

}  // namespace ardentis::d3d8::harness
