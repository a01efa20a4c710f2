#pragma once

// A device on a window of its own, for the device tests, with helpers that fill its buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"
#include "support/FanMesh.h"
#include "support/NeedsPackage.h"

namespace ardentis::d3d8::harness {

using testfan::FanIndices;
using testfan::FanVertex;
using testfan::FlatFanVertices;
using testfan::kFanFvf;

// The overlay's pre-transformed vertex of format 0x144.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float tu, tv;
};
static_assert(sizeof(ScreenVertex) == 28);

constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class RecordingSink : public platform::FrameSink {
 public:
  void ShowFrame(const platform::PresentedFrame& frame) override {
    ++frames;
    width = frame.Width;
    height = frame.Height;
    pixels.clear();
    for (int y = 0; y < frame.Height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(frame.Pixels) + y * frame.Pitch;
      const auto* first = reinterpret_cast<const std::uint32_t*>(row);
      pixels.insert(pixels.end(), first, first + frame.Width);
    }
  }
  std::uint32_t At(int x, int y) const { return pixels[y * width + x] & 0x00FFFFFFu; }

  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

inline RuntimeConfig SoftwareOnly(reuse::ReuseModel cache = kDefaultSoftwareVertexCache) {
  RuntimeConfig config;
  config.adapters = {AdapterKind::Software};
  config.vertexCache = cache;
  return config;
}

inline RuntimeConfig OnlyAdapter(AdapterKind kind) {
  RuntimeConfig config;
  config.adapters = {kind};
  return config;
}

// True when the runtime offers at least one OpenGL adapter on this machine.
inline bool GlAvailable() {
  static const bool available = !CreateGlAdapters(OnlyAdapter(AdapterKind::Gl)).empty();
  return available;
}

// Mesa's EGL and OpenGL drivers offer llvmpipe on any machine, so where scripts/test.sh has
// installed them a missing device is a fault.
#define ARDENTIS_REQUIRE_GL()                                                                \
  ARDENTIS_NEED_PACKAGE(::ardentis::d3d8::harness::GlAvailable(), "libegl-mesa0",            \
                        "EGL finds no OpenGL device here (no EGL vendor library, no device " \
                        "platform and no default display)")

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
    if (direct3d->GetAdapterCount() > 0) {
      result = direct3d->CreateDevice(0, type, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, device.ReleaseAndGetAddressOf());
    }
  }
  ~DeviceOnWindow() {
    device = nullptr;
    direct3d = nullptr;
    DestroyWindowObject(window);
  }
  DeviceOnWindow(const DeviceOnWindow&) = delete;
  DeviceOnWindow& operator=(const DeviceOnWindow&) = delete;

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

  static void Fill(IDirect3DVertexBuffer8* buffer, const void* data, UINT bytes) {
    BYTE* locked = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &locked, D3DLOCK_NOSYSLOCK), D3D_OK);
    std::memcpy(locked, data, bytes);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
  }

  // A 16-bit index buffer for 16-bit indices, a 32-bit one for 32-bit indices.
  template <class Index>
  ComPtr<IDirect3DIndexBuffer8> IndexBuffer(const std::vector<Index>& indices) {
    static_assert(sizeof(Index) == 2 || sizeof(Index) == 4);
    ComPtr<IDirect3DIndexBuffer8> buffer;
    const UINT bytes = static_cast<UINT>(indices.size() * sizeof(Index));
    const D3DFORMAT format = sizeof(Index) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
    EXPECT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, format, D3DPOOL_DEFAULT,
                                        buffer.ReleaseAndGetAddressOf()),
              D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK), D3D_OK);
    std::memcpy(data, indices.data(), bytes);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    return buffer;
  }
  // The indices in the given format (each below 65536 for D3DFMT_INDEX16).
  ComPtr<IDirect3DIndexBuffer8> IndexBuffer(const std::vector<std::uint16_t>& indices,
                                            D3DFORMAT format) {
    if (format == D3DFMT_INDEX32) {
      return IndexBuffer(std::vector<std::uint32_t>(indices.begin(), indices.end()));
    }
    return IndexBuffer(indices);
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
  explicit DeviceHarness(reuse::ReuseModel cache = kDefaultSoftwareVertexCache, int width = 32,
                         int height = 24, D3DFORMAT format = D3DFMT_X8R8G8B8,
                         D3DDEVTYPE type = D3DDEVTYPE_HAL)
      : DeviceOnWindow(SoftwareOnly(cache), width, height, format, type) {}

  // Binds an indexed triangle list of fan vertices (format 0x112) for drawing.
  void BindIndexed(const ComPtr<IDirect3DVertexBuffer8>& vertices,
                   const ComPtr<IDirect3DIndexBuffer8>& indices) {
    EXPECT_EQ(device->SetVertexShader(kFanFvf), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(0, vertices.Get(), sizeof(FanVertex)), D3D_OK);
    EXPECT_EQ(device->SetIndices(indices.Get(), 0), D3D_OK);
  }
};

}  // namespace ardentis::d3d8::harness
