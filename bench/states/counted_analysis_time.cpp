// How long the counted analysis takes in real time, as ReuseCounting runs it, and the part of it
// that validates the profile on the built-in meshes (timed again on its own): on the software
// adapter paced to its modeled cost (as the program runs it), for the caches and batch models
// it offers, and on the first OpenGL adapter (llvmpipe where there is no GPU), counting
// through the driver's pipeline statistics. A tool that prints a table, not a Google
// Benchmark.
//
//   build/bench/counted_analysis_time [REPEATS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/CountedAnalysis.h"
#include "analysis/Validation.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/Runtime.h"
#include "platform/win/Window.h"
#include "reuse/ReuseModel.h"
#include "states/DeviceShadedCounter.h"

using namespace ardentis;

namespace {

struct Row {
  const char* name;
  d3d8::AdapterKind adapter;
  reuse::ReuseModel cache;
};

struct Times {
  double analysis = -1;    // the whole analysis, validation included
  double validation = -1;  // the validation alone
};

Times AnalysisMilliseconds(const Row& row, analysis::CountedReuse& out) {
  HWND window = CreateWindowObject(320, 240);
  d3d8::RuntimeConfig config;
  config.adapters = {row.adapter};
  config.vertexCache = row.cache;
  auto direct3d = d3d8::ComPtr<IDirect3D8>::Adopt(d3d8::CreateDirect3D(config));
  D3DPRESENT_PARAMETERS parameters{};
  parameters.Windowed = TRUE;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.hDeviceWindow = window;
  d3d8::ComPtr<IDirect3DDevice8> device;
  if (direct3d->GetAdapterCount() == 0) {
    DestroyWindowObject(window);
    return {};
  }
  direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                         &parameters, device.ReleaseAndGetAddressOf());
  Times times;
  if (device) {
    d3d8::SetDevicePacing(device.Get(), true);
    device->BeginScene();
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) {
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    {
      TDeviceShadedCounter counter(device.Get());
      const auto start = Clock::now();
      out = analysis::RunCountedAnalysis(counter);
      times.analysis = since(start);
      analysis::CountedReuse again = out;
      const auto validationStart = Clock::now();
      analysis::ValidateProfile(counter, again);
      times.validation = since(validationStart);
    }
    device->EndScene();
  }
  device = nullptr;
  direct3d = nullptr;
  DestroyWindowObject(window);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  using d3d8::AdapterKind;
  const Row rows[] = {
      {"fifo:16", AdapterKind::Software, reuse::FifoConfig{16}},
      {"lru:24", AdapterKind::Software, reuse::LruConfig{24}},
      {"fifo:63", AdapterKind::Software, reuse::FifoConfig{63}},
      {"lru:256", AdapterKind::Software, reuse::LruConfig{256}},
      {"none", AdapterKind::Software, reuse::NoReuseConfig{}},
      {"batch:96", AdapterKind::Software, reuse::BatchConfig{96, 0, 0}},
      {"batch:384", AdapterKind::Software, reuse::BatchConfig{384, 0, 0}},
      {"batch:96,distinct=32", AdapterKind::Software, reuse::BatchConfig{96, 32, 0}},
      {"batch:1023,whole=4095", AdapterKind::Software, reuse::BatchConfig{1023, 0, 4095}},
      {"fifo:2", AdapterKind::Software, reuse::FifoConfig{2}},
      {"llvmpipe's pair", AdapterKind::Software,
       *reuse::ParseReuseModel("own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,"
                               "range=from0,cache=direct:256")
            .model},
      {"gl", AdapterKind::Gl, d3d8::kDefaultSoftwareVertexCache},
  };
  std::printf("%-22s %10s %10s %14s  %s\n", "adapter", "best ms", "worst ms", "validation ms",
              "classification");
  for (const Row& row : rows) {
    double best = 1e30, worst = 0, validation = 1e30;
    analysis::CountedReuse counted;
    for (int i = 0; i < repeats; ++i) {
      const Times times = AnalysisMilliseconds(row, counted);
      best = std::min(best, times.analysis);
      worst = std::max(worst, times.analysis);
      validation = std::min(validation, times.validation);
    }
    if (worst < 0) {
      std::printf("%-22s %10s %10s %14s  no device\n", row.name, "-", "-", "-");
      continue;
    }
    std::printf("%-22s %10.1f %10.1f %14.1f  %s\n", row.name, best, worst, validation,
                analysis::DescribeProfile(counted).c_str());
  }
  return 0;
}
