// The OpenGL device on this machine's first OpenGL adapter (llvmpipe where there is no GPU):
//
// 1. The vertices the driver really shades for one draw of the test fan — 9999 indices, 3333
//    triangles cycling around a fan of N vertices — for N from 3 to 63, as its pipeline
//    statistics count them. Where that count leaves N + 1 … a cache of N entries no longer
//    holds the fan, so the table shows the post-transform cache the detection looks for.
// 2. The frame of the adjusted load: the program's scene in its 320 × 189 render window, the
//    3-vertex fan drawn by ten disks, with the load raised as the program's load adjustment
//    raises it (windows of 20 frames; after each one a disk's draw calls double, one disk after
//    the other, until a window measures below 300 frames a second), with the two overlay
//    lines; and how much of that frame lies outside the disks' draw calls (clear, overlay,
//    present with its wait, read-back and hand-over).
//
// Usage: gl_fan_vertices [frames [draw-calls]]
//   frames      frames timed (default 300)
//   draw-calls  the disks' draw calls a frame, spread over the ten disks, in place of the
//               adjustment (to time the load a run of the program found)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/DeviceMath.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"
#include "support/FanMesh.h"

using namespace ardentis::d3d8;
using namespace ardentis::testfan;
using Clock = std::chrono::steady_clock;

namespace {

constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr int kWidth = 320, kHeight = 189;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float tu, tv;
};

// The camera at (0, 1, −distance) looking at the origin, and the program's projection.
void SetCamera(IDirect3DDevice8* device, float distance) {
  const float eye[3] = {0, 1, -distance};
  float z[3] = {0, -1, distance};
  const float zl = std::sqrt(z[1] * z[1] + z[2] * z[2]);
  z[1] /= zl;
  z[2] /= zl;
  const float x[3] = {1, 0, 0};
  const float y[3] = {0, z[2], -z[1]};
  D3DMATRIX view = Identity();
  for (int i = 0; i < 3; ++i) {
    view.m[i][0] = x[i];
    view.m[i][1] = y[i];
    view.m[i][2] = z[i];
  }
  view.m[3][1] = -(y[1] * eye[1] + y[2] * eye[2]);
  view.m[3][2] = -(z[1] * eye[1] + z[2] * eye[2]);
  device->SetTransform(D3DTS_VIEW, &view);
  const float h = 1.0f / std::tan(kPi / 8), w = h / (static_cast<float>(kWidth) / kHeight);
  D3DMATRIX projection{};
  projection.m[0][0] = w;
  projection.m[1][1] = h;
  projection.m[2][2] = 500.0f / 499.0f;
  projection.m[2][3] = 1;
  projection.m[3][2] = -500.0f / 499.0f;
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

// Material, eight lights, ambient, texture stage 0 with a 32 × 32 texture and its mip chain.
ComPtr<IDirect3DTexture8> SetSceneState(IDirect3DDevice8* device) {
  D3DMATERIAL8 material{};
  material.Diffuse = material.Ambient = {1, 1, 1, 0};
  device->SetMaterial(&material);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0, 0.2f, 0.2f, 0};
  const float l = 1.0f / std::sqrt(3.0f);
  light.Direction = {l, l, -l};
  light.Position = {1, 1, -1};
  light.Range = 1000;
  for (DWORD i = 0; i < 8; ++i) {
    device->SetLight(i, &light);
    device->LightEnable(i, TRUE);
  }
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00505000);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  ComPtr<IDirect3DTexture8> texture;
  device->CreateTexture(32, 32, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                        texture.ReleaseAndGetAddressOf());
  for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    texture->LockRect(level, &locked, nullptr, 0);
    for (UINT y = 0; y < desc.Height; ++y) {
      auto* row =
          reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < desc.Width; ++x) {
        row[x] = ((x ^ y) & 4) != 0 ? 0xFFE0C020u : 0xFF2040E0u;
      }
    }
    texture->UnlockRect(level);
  }
  device->SetTexture(0, texture.Get());
  return texture;
}

// The overlay font's part of a frame: its state blocks and one batch of quads per line.
class Overlay {
 public:
  explicit Overlay(IDirect3DDevice8* device) : device_(device) {
    device->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                          glyphs_.ReleaseAndGetAddressOf());
    D3DLOCKED_RECT locked{};
    glyphs_->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 256; ++y) {
      auto* row =
          reinterpret_cast<std::uint16_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 256; ++x) {
        row[x] = ((x * 7 + y * 3) % 11) < 5 ? 0xFFFF : 0;
      }
    }
    glyphs_->UnlockRect(0);
    device->CreateVertexBuffer(8400, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                               buffer_.ReleaseAndGetAddressOf());
    caller_ = Record();
    text_ = Record();
  }

  void DrawString(float x, float y, int characters) {
    device_->CaptureStateBlock(caller_);
    device_->ApplyStateBlock(text_);
    device_->SetVertexShader(kScreenFvf);
    device_->SetStreamSource(0, buffer_.Get(), sizeof(ScreenVertex));
    BYTE* data = nullptr;
    buffer_->Lock(0, 0, &data, D3DLOCK_DISCARD);
    auto* v = reinterpret_cast<ScreenVertex*>(data);
    for (int i = 0; i < characters; ++i) {
      const float x0 = x + 9.0f * static_cast<float>(i) - 0.5f, y0 = y - 0.5f;
      const float x1 = x0 + 9, y1 = y0 + 16;
      const float u = static_cast<float>(i % 20) / 20;
      const ScreenVertex quad[6] = {{x0, y1, 0.9f, 1, 0xFFFFFF00, u, 0.1f},
                                    {x0, y0, 0.9f, 1, 0xFFFFFF00, u, 0.0f},
                                    {x1, y1, 0.9f, 1, 0xFFFFFF00, u + 0.04f, 0.1f},
                                    {x1, y0, 0.9f, 1, 0xFFFFFF00, u + 0.04f, 0.0f},
                                    {x1, y1, 0.9f, 1, 0xFFFFFF00, u + 0.04f, 0.1f},
                                    {x0, y0, 0.9f, 1, 0xFFFFFF00, u, 0.0f}};
      std::memcpy(v + 6 * i, quad, sizeof quad);
    }
    buffer_->Unlock();
    device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * characters);
    device_->ApplyStateBlock(caller_);
  }

 private:
  DWORD Record() {
    device_->BeginStateBlock();
    device_->SetTexture(0, glyphs_.Get());
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 8);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    DWORD token = 0;
    device_->EndStateBlock(&token);
    return token;
  }

  IDirect3DDevice8* device_;
  ComPtr<IDirect3DTexture8> glyphs_;
  ComPtr<IDirect3DVertexBuffer8> buffer_;
  DWORD caller_ = 0, text_ = 0;
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct FrameTimes {
  double clear = 0, draws = 0, overlay = 0, present = 0;
  double Total() const { return clear + draws + overlay + present; }
};

// One frame of the program's: clear, ten disks with their draw calls, two overlay lines,
// present. The disks stand where the floating disks roughly are, spinning.
FrameTimes Frame(IDirect3DDevice8* device, Overlay& overlay, IDirect3DVertexBuffer8* vertices,
                 IDirect3DIndexBuffer8* indices, const std::vector<int>& repeats, int frame) {
  FrameTimes times;
  const auto t0 = Clock::now();
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);
  device->BeginScene();
  device->SetVertexShader(kFanFvf);
  device->SetStreamSource(0, vertices, 32);
  device->SetIndices(indices, 0);
  const auto t1 = Clock::now();
  for (int i = 0; i < 10; ++i) {
    const float angle = 0.01f * static_cast<float>(frame) * static_cast<float>(i + 1);
    D3DMATRIX world = Identity();
    world.m[0][0] = world.m[1][1] = std::cos(angle);
    world.m[0][1] = std::sin(angle);
    world.m[1][0] = -std::sin(angle);
    world.m[3][0] = static_cast<float>(i % 5) * 12.0f - 24.0f;
    world.m[3][1] = static_cast<float>(i / 5) * 14.0f - 7.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    for (int r = 0; r < repeats[i]; ++r) {
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 3333);
    }
  }
  const auto t2 = Clock::now();
  overlay.DrawString(4, 4, 10);   // "300.00 fps"
  overlay.DrawString(4, 22, 12);  // "Detecting..."
  device->EndScene();
  const auto t3 = Clock::now();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  const auto t4 = Clock::now();
  times.clear = Milliseconds(t1 - t0);
  times.draws = Milliseconds(t2 - t1);
  times.overlay = Milliseconds(t3 - t2);
  times.present = Milliseconds(t4 - t3);
  return times;
}

struct Load {
  IDirect3DVertexBuffer8* vertices;
  IDirect3DIndexBuffer8* indices;
};

FrameTimes Average(IDirect3DDevice8* device, Overlay& overlay, Load load,
                   const std::vector<int>& repeats, int frames) {
  FrameTimes sum;
  for (int f = 0; f < frames; ++f) {
    const FrameTimes t = Frame(device, overlay, load.vertices, load.indices, repeats, f);
    sum.clear += t.clear;
    sum.draws += t.draws;
    sum.overlay += t.overlay;
    sum.present += t.present;
  }
  const double n = frames;
  return {sum.clear / n, sum.draws / n, sum.overlay / n, sum.present / n};
}

class NullSink : public ardentis::platform::FrameSink {
 public:
  void ShowFrame(const ardentis::platform::PresentedFrame& frame) override {
    checksum_ += frame.Pixels[frame.Width * frame.Height / 2];
  }

 private:
  std::uint64_t checksum_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const int wantedCalls = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  RuntimeConfig config;
  config.adapters = {AdapterKind::Gl};
  auto direct3d = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(config));
  if (direct3d->GetAdapterCount() == 0) {
    std::printf("No OpenGL adapter: EGL finds no device here.\n");
    return 1;
  }
  D3DADAPTER_IDENTIFIER8 identifier{};
  direct3d->GetAdapterIdentifier(0, 0, &identifier);
  HWND window = CreateWindowObject(kWidth, kHeight);
  NullSink sink;
  SetFrameSink(window, &sink);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = window;
  parameters.Windowed = TRUE;
  ComPtr<IDirect3DDevice8> device;
  if (FAILED(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, device.ReleaseAndGetAddressOf()))) {
    std::printf("The OpenGL device cannot be created.\n");
    return 1;
  }
  std::printf("Adapter: %s (driver %s, %u.%u.%u.%u)\n\n", identifier.Description, identifier.Driver,
              static_cast<unsigned>(identifier.DriverVersion.u.HighPart) >> 16,
              static_cast<unsigned>(identifier.DriverVersion.u.HighPart) & 0xFFFF,
              identifier.DriverVersion.u.LowPart >> 16,
              identifier.DriverVersion.u.LowPart & 0xFFFF);

  const ComPtr<IDirect3DTexture8> texture = SetSceneState(device.Get());
  SetCamera(device.Get(), 160.0f);

  // 1. Counted vertices of one 9999-index draw for each fan size.
  std::printf("Vertices shaded by one draw of 9999 indices (3333 triangles) of a fan of N:\n");
  std::printf("%4s %8s %10s\n", "N", "shaded", "per tri");
  // Counting is on for these draws only: the timed frames below run under no query.
  bool counted = SetShadedCounting(device.Get(), true);
  for (int n = 3; n <= 63; ++n) {
    ComPtr<IDirect3DVertexBuffer8> vertices;
    ComPtr<IDirect3DIndexBuffer8> indices;
    device->CreateVertexBuffer(n * 32, D3DUSAGE_WRITEONLY, kFanFvf, D3DPOOL_DEFAULT,
                               vertices.ReleaseAndGetAddressOf());
    device->CreateIndexBuffer(9999 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                              indices.ReleaseAndGetAddressOf());
    BYTE* data = nullptr;
    vertices->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
    const auto fan = ProgramFanVertices(n);
    std::memcpy(data, fan.data(), fan.size() * sizeof fan[0]);
    vertices->Unlock();
    indices->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
    const auto list = FanIndices(n, 9999);
    std::memcpy(data, list.data(), list.size() * 2);
    indices->Unlock();
    device->SetStreamSource(0, vertices.Get(), 32);
    device->SetIndices(indices.Get(), 0);
    device->SetVertexShader(kFanFvf);
    device->BeginScene();
    ResetDeviceStatistics(device.Get());
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n, 0, 3333);
    DeviceStatistics statistics;
    GetDeviceStatistics(device.Get(), &statistics);
    device->EndScene();
    if (statistics.VerticesProcessed == 0) {
      counted = false;
    }
    std::printf("%4d %8llu %10.3f\n", n,
                static_cast<unsigned long long>(statistics.VerticesProcessed),
                static_cast<double>(statistics.VerticesProcessed) / 3333.0);
  }
  SetShadedCounting(device.Get(), false);
  if (!counted) {
    std::printf("(the driver offers no pipeline statistics: nothing counted)\n");
  }

  // 2. The adjusted load's frame.
  ComPtr<IDirect3DVertexBuffer8> vertices;
  ComPtr<IDirect3DIndexBuffer8> indices;
  device->CreateVertexBuffer(3 * 32, D3DUSAGE_WRITEONLY, kFanFvf, D3DPOOL_DEFAULT,
                             vertices.ReleaseAndGetAddressOf());
  device->CreateIndexBuffer(9999 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                            indices.ReleaseAndGetAddressOf());
  BYTE* data = nullptr;
  vertices->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
  const auto fan = ProgramFanVertices(3);
  std::memcpy(data, fan.data(), fan.size() * sizeof fan[0]);
  vertices->Unlock();
  indices->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
  const auto list = FanIndices(3, 9999);
  std::memcpy(data, list.data(), list.size() * 2);
  indices->Unlock();
  Overlay overlay(device.Get());
  const Load load{vertices.Get(), indices.Get()};

  std::vector<int> repeats(10, 1);
  for (int f = 0; f < 20; ++f) {
    Frame(device.Get(), overlay, load.vertices, load.indices, repeats, f);  // warm up
  }
  if (wantedCalls > 0) {
    for (int i = 0; i < 10; ++i) {
      repeats[i] = wantedCalls / 10 + (i < wantedCalls % 10 ? 1 : 0);
    }
  } else {
    // As the load adjustment does: the doubling follows every window, the last one too.
    int disk = 0;
    bool below = false;
    while (!below && repeats[9] < 10000) {
      below = 1000.0 / Average(device.Get(), overlay, load, repeats, 20).Total() < 300.0;
      repeats[disk] *= 2;
      disk = (disk + 1) % 10;
    }
  }
  int calls = 0;
  for (int r : repeats) {
    calls += r;
  }
  // The program times windows of 20 frames: their median, beside the mean of all frames.
  std::vector<double> windows;
  for (int w = 0; w < std::max(1, frames / 20); ++w) {
    windows.push_back(Average(device.Get(), overlay, load, repeats, 20).Total());
  }
  std::sort(windows.begin(), windows.end());
  const double median = windows[windows.size() / 2];
  const FrameTimes loaded = Average(device.Get(), overlay, load, repeats, frames);
  const FrameTimes empty = Average(device.Get(), overlay, load, std::vector<int>(10, 0), frames);
  std::printf(
      "\nAdjusted load: %d draw calls of 3333 triangles a frame, %d × %d window, %d frames\n",
      calls, kWidth, kHeight, frames);
  const double fixed = empty.Total();
  std::printf("  frame                          %8.3f ms (%.1f fps)\n", loaded.Total(),
              1000.0 / loaded.Total());
  std::printf("  median window of 20 frames     %8.3f ms a frame\n", median);
  std::printf("    in the disks' draw calls     %8.3f ms\n", loaded.draws);
  std::printf("    clear and scene start        %8.3f ms\n", loaded.clear);
  std::printf("    overlay (two lines)          %8.3f ms\n", loaded.overlay);
  std::printf("    present                      %8.3f ms (waits for the frame, reads it back)\n",
              loaded.present);
  // The driver finishes the draw calls' triangles while Present waits, so Present holds
  // work of the draw calls too: what lies outside them is what a frame without the disks
  // costs.
  std::printf("  a frame without the disks      %8.3f ms (present %.3f ms)\n", fixed,
              empty.present);
  std::printf(
      "  outside the draw calls         %8.3f ms = %.1f %% of the frame; the draw calls' "
      "work %.3f ms\n",
      fixed, 100.0 * fixed / loaded.Total(), loaded.Total() - fixed);
  device = nullptr;
  direct3d = nullptr;
  DestroyWindowObject(window);
  return 0;
}
