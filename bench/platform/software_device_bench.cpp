// Throughput of the software device, in real time: lit vertices and small triangles per
// second with pacing off (the processor's own speed), and the cost of one 3333-triangle draw
// of the test fan with N = C and N = C + 1 vertices on a cache of C entries, the step the
// cache-size sweep must see, with pacing on (as the program runs) and off.
//
// The scene is the program's: a unit disk at the origin seen from 160 units away with a
// π/4 field of view into a 320 × 240 window, a white material, eight directional lights,
// ambient 0x00505000, a 32 × 32 texture modulated on stage 0 with linear filtering.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/DeviceMath.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/software/TransformLighting.h"
#include "platform/win/Window.h"
#include "reuse/ReuseModel.h"
#include "support/FanMesh.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::software;
namespace reuse = ardentis::reuse;
using namespace ardentis::testfan;

namespace {

// The camera at (0, 1, -distance) looking at the origin, and the program's projection.
void SetCamera(IDirect3DDevice8* device, float distance, float aspect) {
  const float eye[3] = {0, 1, -distance};
  float z[3] = {-eye[0], -eye[1], -eye[2]};
  const float zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (float& v : z) {
    v /= zl;
  }
  // x = normalize(up × z), y = z × x, with up (0, 1, 0).
  float x[3] = {z[2], 0, -z[0]};
  const float xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
  x[0] /= xl;
  x[2] /= xl;
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2],
                      z[0] * x[1] - z[1] * x[0]};
  D3DMATRIX view = Identity();
  for (int i = 0; i < 3; ++i) {
    view.m[i][0] = x[i];
    view.m[i][1] = y[i];
    view.m[i][2] = z[i];
  }
  auto dot = [&](const float* a) { return a[0] * eye[0] + a[1] * eye[1] + a[2] * eye[2]; };
  view.m[3][0] = -dot(x);
  view.m[3][1] = -dot(y);
  view.m[3][2] = -dot(z);
  const float h = 1.0f / std::tan(kPi / 8), w = h / aspect, zn = 1.0f, zf = 500.0f;
  D3DMATRIX projection{};
  projection.m[0][0] = w;
  projection.m[1][1] = h;
  projection.m[2][2] = zf / (zf - zn);
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = -zn * zf / (zf - zn);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
}

// A software device set up as the program sets it for the sweep.
class Scene {
 public:
  Scene(const reuse::ReuseModel& cache, bool paced, float distance = 160.0f) {
    window_ = CreateWindowObject(320, 240);
    RuntimeConfig config;
    config.adapters = {AdapterKind::Software};
    config.vertexCache = cache;
    direct3d_ = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(config));
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.hDeviceWindow = window_;
    direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                            &parameters, device_.ReleaseAndGetAddressOf());
    IDirect3DDevice8* d = device_.Get();
    SetDevicePacing(d, paced);

    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = {1, 1, 1, 0};
    d->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0, 0.2f, 0.2f, 0};
    light.Direction = {0.57735f, 0.57735f, -0.57735f};
    light.Position = {1, 1, -1};
    light.Range = 1000;
    for (DWORD i = 0; i < 8; ++i) {
      d->SetLight(i, &light);
      d->LightEnable(i, TRUE);
    }
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, 0x00505000);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->CreateTexture(32, 32, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                     texture_.ReleaseAndGetAddressOf());
    for (DWORD level = 0; level < texture_->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc{};
      texture_->GetLevelDesc(level, &desc);
      D3DLOCKED_RECT locked{};
      texture_->LockRect(level, &locked, nullptr, 0);
      for (UINT y = 0; y < desc.Height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) {
          row[x] = ((x ^ y) & 4) ? 0xFFE0C040 : 0xFF4060A0;
        }
      }
      texture_->UnlockRect(level);
    }
    d->SetTexture(0, texture_.Get());
    SetCamera(d, distance, 320.0f / 240.0f);
    D3DMATRIX world = Identity();
    d->SetTransform(D3DTS_WORLD, &world);
  }

  ~Scene() {
    texture_ = nullptr;
    vertices_ = nullptr;
    indices_ = nullptr;
    device_ = nullptr;
    direct3d_ = nullptr;
    DestroyWindowObject(window_);
  }

  void BuildFan(int n) {
    n_ = n;
    auto vertices = ProgramFanVertices(n);
    device_->CreateVertexBuffer(n * 32, D3DUSAGE_WRITEONLY, kFanFvf, D3DPOOL_DEFAULT,
                                vertices_.ReleaseAndGetAddressOf());
    BYTE* data = nullptr;
    vertices_->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
    std::memcpy(data, vertices.data(), n * 32);
    vertices_->Unlock();
    auto indices = FanIndices(n, 9999);
    device_->CreateIndexBuffer(9999 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                               indices_.ReleaseAndGetAddressOf());
    indices_->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
    std::memcpy(data, indices.data(), 9999 * 2);
    indices_->Unlock();
    device_->SetVertexShader(kFanFvf);
    device_->SetStreamSource(0, vertices_.Get(), 32);
    device_->SetIndices(indices_.Get(), 0);
    device_->BeginScene();
  }

  HRESULT Draw() { return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n_, 0, 3333); }

  DeviceStatistics Statistics() {
    DeviceStatistics statistics;
    GetDeviceStatistics(device_.Get(), &statistics);
    return statistics;
  }

 private:
  HWND window_ = nullptr;
  ComPtr<IDirect3D8> direct3d_;
  ComPtr<IDirect3DDevice8> device_;
  ComPtr<IDirect3DTexture8> texture_;
  ComPtr<IDirect3DVertexBuffer8> vertices_;
  ComPtr<IDirect3DIndexBuffer8> indices_;
  int n_ = 0;
};

void ReportCounters(benchmark::State& state, Scene& scene) {
  const DeviceStatistics s = scene.Statistics();
  const double draws = static_cast<double>(s.DrawCalls);
  state.counters["vertices/draw"] = static_cast<double>(s.VerticesProcessed) / draws;
  state.counters["pixels/draw"] = static_cast<double>(s.PixelsWritten) / draws;
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(s.VerticesProcessed), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(s.TrianglesSetUp), benchmark::Counter::kIsRate);
  state.counters["modeled_us/draw"] = static_cast<double>(s.ModeledNanoseconds) / draws / 1000;
}

// One 3333-triangle draw of the fan of N vertices on a cache of C: Args(C, N, lru, paced).
void BM_FanDraw(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  Scene scene(state.range(2) ? reuse::ReuseModel(reuse::LruConfig{size})
                             : reuse::ReuseModel(reuse::FifoConfig{size}),
              state.range(3) != 0);
  scene.BuildFan(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Draw());
  }
  ReportCounters(state, scene);
}
BENCHMARK(BM_FanDraw)
    ->ArgNames({"C", "N", "lru", "paced"})
    ->ArgsProduct({{16}, {15, 16, 17}, {0}, {0, 1}})
    ->ArgsProduct({{24}, {24, 25}, {1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The same draw with the batch model batch:B: each batch of B indices shades the fan vertices
// it reads, once.
void BM_BatchFanDraw(benchmark::State& state) {
  const reuse::BatchConfig batch{static_cast<std::uint32_t>(state.range(0)), 0, 0};
  Scene scene(batch, false);
  scene.BuildFan(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Draw());
  }
  ReportCounters(state, scene);
}
BENCHMARK(BM_BatchFanDraw)
    ->ArgNames({"B", "N"})
    ->ArgsProduct({{96, 1023}, {16, 160}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Lit vertices per second: no cache, so every one of the 9999 references is transformed and lit
// with eight lights; the disk is far away, so the 3333 triangles are small.
void BM_LitVertices(benchmark::State& state) {
  Scene scene(reuse::NoReuseConfig{}, false);
  scene.BuildFan(160);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Draw());
  }
  ReportCounters(state, scene);
}
BENCHMARK(BM_LitVertices)->Unit(benchmark::kMicrosecond);

// Small triangles per second: 3333 triangles over a fan of 16 vertices that all stay cached.
void BM_SmallTriangles(benchmark::State& state) {
  Scene scene(reuse::FifoConfig{16}, false, static_cast<float>(state.range(0)));
  scene.BuildFan(16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Draw());
  }
  ReportCounters(state, scene);
}
BENCHMARK(BM_SmallTriangles)->ArgName("distance")->Arg(160)->Arg(15)->Unit(benchmark::kMicrosecond);

// The vertex stage alone: one fan vertex transformed and lit by eight lights.
void BM_VertexProcessing(benchmark::State& state) {
  LightingState lighting;
  lighting.ambient = 0x00505000;
  lighting.material.Diffuse = lighting.material.Ambient = {1, 1, 1, 0};
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0, 0.2f, 0.2f, 0};
  light.Direction = {0.57735f, 0.57735f, -0.57735f};
  lighting.lights.assign(8, light);
  VertexProcessor processor;
  processor.Prepare(DescribeVertexFormat(kFanFvf), Identity(), Identity(), Identity(), lighting);
  auto vertices = ProgramFanVertices(64);
  ProcessedVertex out{};
  std::size_t i = 0;
  for (auto _ : state) {
    processor.Process(reinterpret_cast<const BYTE*>(&vertices[i++ & 63]), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VertexProcessing);

}  // namespace

BENCHMARK_MAIN();
