// The framework core: construction, the default hooks, the per-frame step, the device reset
// and the clean-up.

#include "framework/D3DApp.h"
#include "framework/D3DAppInternal.h"
#include "framework/DXUtil.h"

using ardentis::d3d8::ComPtr;

namespace {

// The frame-rate statistic, shared by all instances like the timer it reads.
std::uint32_t StatisticsFrames = 0;
float StatisticsLastTime = 0.0f;

}  // namespace

namespace ardentis::framework {

CD3DApplication* ForwardedApplication = nullptr;

// Goes by the pointer, not by the call's result. The surface reference ends with this function;
// one kept longer would make a later Device->Reset fail.
void ReadBackBufferDesc(IDirect3DDevice8* device, D3DSURFACE_DESC* desc) {
  ComPtr<IDirect3DSurface8> backBuffer;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.ReleaseAndGetAddressOf());
  if (backBuffer) {
    backBuffer->GetDesc(desc);
  }
}

}  // namespace ardentis::framework

CD3DApplication::CD3DApplication(HWND RenderWindow) : Window(RenderWindow) {
  ardentis::framework::ForwardedApplication = this;
}

CD3DApplication::~CD3DApplication() {
  if (PreviousWindowProc != nullptr) {
    SetWindowLongA(Window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(PreviousWindowProc));
  }
  // A message that still reaches the thunk must not find a dead object.
  if (ardentis::framework::ForwardedApplication == this) {
    ardentis::framework::ForwardedApplication = nullptr;
  }
}

HRESULT CD3DApplication::ApplyWindowStyle() {
  SetWindowLongA(Window, GWL_STYLE,
                 static_cast<LONG_PTR>(Windowed ? WindowStyle : FullscreenWindowStyle));
  return S_OK;
}

// Accepting each combination makes the enumeration settle on the first behaviour it tries for a
// format, such as pure hardware where the device offers it.
HRESULT CD3DApplication::CheckDeviceCaps(const D3DCAPS8&, DWORD, D3DFORMAT) {
  return S_OK;
}
HRESULT CD3DApplication::PrepareScene() {
  return S_OK;
}
HRESULT CD3DApplication::CreateDeviceResources() {
  return S_OK;
}
HRESULT CD3DApplication::RestoreDeviceResources() {
  return S_OK;
}
HRESULT CD3DApplication::AdvanceFrame() {
  return S_OK;
}
HRESULT CD3DApplication::RenderFrame() {
  return S_OK;
}
HRESULT CD3DApplication::ReleaseDeviceResources() {
  return S_OK;
}
HRESULT CD3DApplication::DestroyDeviceResources() {
  return S_OK;
}
HRESULT CD3DApplication::ShutdownScene() {
  return S_OK;
}

HRESULT CD3DApplication::ProcessFrame() {
  if (!Device) {
    return D3DERR_INVALIDCALL;
  }
  HRESULT result = Device->TestCooperativeLevel();
  if (FAILED(result)) {
    if (result == D3DERR_DEVICELOST) {
      return S_OK;  // nothing to draw on; the host tries again at its next idle turn
    }
    if (result == D3DERR_DEVICENOTRESET) {
      // The desktop format may have changed while the device was lost, and a windowed back buffer
      // has to follow it. Direct3D is asked by Ordinal, since CurrentAdapter is a position in the
      // list.
      if (Windowed && Direct3D && CurrentAdapter < Adapters.size()) {
        AdapterRecord& adapter = Adapters[CurrentAdapter];
        Direct3D->GetAdapterDisplayMode(adapter.Ordinal, &adapter.DesktopMode);
        PresentParams.BackBufferFormat = adapter.DesktopMode.Format;
      }
      return ResetEnvironment();
    }
    return result;
  }

  const float time = FrameTimer(TimerCommand::RunningTime);
  const float elapsed = FrameTimer(TimerCommand::ElapsedTime);
  // No time has passed on the frame clock, so nothing is advanced, drawn, counted or presented.
  if (elapsed == 0.0f) {
    return S_OK;
  }
  SceneTime = time;
  SceneElapsed = elapsed;
  result = AdvanceFrame();
  if (FAILED(result)) {
    return result;
  }
  result = RenderFrame();
  if (FAILED(result)) {
    return result;
  }

  const float now = FrameTimer(TimerCommand::AbsoluteTime);
  ++StatisticsFrames;
  // With frames 0.25 s apart, the fourth gives a span of 1.0, which is not enough; at the fifth
  // the span is 1.25 and the rate becomes 5 / 1.25 = 4.
  if (now - StatisticsLastTime > 1.0f) {
    FrameRate = static_cast<float>(StatisticsFrames) / (now - StatisticsLastTime);
    StatisticsLastTime = now;
    StatisticsFrames = 0;
  }

  // The result is not used: a device lost here shows up in TestCooperativeLevel at the next call.
  Device->Present(nullptr, nullptr, nullptr, nullptr);
  return S_OK;
}

HRESULT CD3DApplication::ResetEnvironment() {
  if (!Device) {
    return D3DERR_INVALIDCALL;
  }
  // Reset fails while default-pool resources are alive, so the hook must let them go first. After
  // a failed Reset the next attempt runs this hook again with no restore in between, so an
  // override must cope with having nothing left to release.
  HRESULT result = ReleaseDeviceResources();
  if (FAILED(result)) {
    return result;
  }
  result = Device->Reset(&PresentParams);
  if (FAILED(result)) {
    return result;
  }
  ardentis::framework::ReadBackBufferDesc(Device.Get(), &BackBufferDesc);
  result = RestoreDeviceResources();
  if (FAILED(result)) {
    return result;
  }
  return S_OK;
}

void CD3DApplication::TearDownEnvironment() {
  Active = Bool32(false);
  Ready = Bool32(false);
  if (Device) {
    // Both hooks run while the device still exists; only then are the device and the object that
    // created it released.
    ReleaseDeviceResources();
    DestroyDeviceResources();
    Device.Reset();
    Direct3D.Reset();
  }
  // Runs without a device too, for instance when a failed BuildEnvironment ends in a fatal report
  // and WM_CLOSE.
  ShutdownScene();
}

void CD3DApplication::ResetFrameStatisticsForTesting() {
  StatisticsFrames = 0;
  StatisticsLastTime = 0.0f;
}
