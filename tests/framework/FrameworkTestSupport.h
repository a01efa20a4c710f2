#pragma once

// What the framework's tests share: an application whose hooks record their calls and answer
// with scripted results, and a fixture with a fake clock, the headless window-system binding,
// a render window whose own procedure records what reaches it, and a scripted Direct3D object
// that Startup is given.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/win/Clock.h"
#include "platform/win/HeadlessBinding.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/WindowSystemBinding.h"
#include "support/ScriptedDirect3D8.h"

namespace ardentis::fakes {

class RecordingApplication : public CD3DApplication {
 public:
  RecordingApplication(HWND window, CallLog& log) : CD3DApplication(window), log_(log) {}

  // Scripted results per hook name ("CreateDeviceResources", ...); S_OK once used up.
  std::map<std::string, std::deque<HRESULT>> Results;
  // Decides CheckDeviceCaps; nullptr accepts everything.
  std::function<HRESULT(const D3DCAPS8&, DWORD, D3DFORMAT)> CapsCheck;
  // SceneTime and SceneElapsed as AdvanceFrame saw them.
  std::vector<std::pair<float, float>> AdvancedFrames;

  HRESULT ApplyWindowStyle() override {
    log_.Add("ApplyWindowStyle");
    CD3DApplication::ApplyWindowStyle();
    return Next("ApplyWindowStyle");
  }
  HRESULT CheckDeviceCaps(const D3DCAPS8& caps, DWORD behavior, D3DFORMAT format) override {
    return CapsCheck ? CapsCheck(caps, behavior, format) : S_OK;
  }
  HRESULT PrepareScene() override { return Hook("PrepareScene"); }
  HRESULT CreateDeviceResources() override { return Hook("CreateDeviceResources"); }
  HRESULT RestoreDeviceResources() override { return Hook("RestoreDeviceResources"); }
  HRESULT AdvanceFrame() override {
    AdvancedFrames.emplace_back(SceneTime, SceneElapsed);
    return Hook("AdvanceFrame");
  }
  HRESULT RenderFrame() override { return Hook("RenderFrame"); }
  HRESULT ReleaseDeviceResources() override { return Hook("ReleaseDeviceResources"); }
  HRESULT DestroyDeviceResources() override { return Hook("DestroyDeviceResources"); }
  HRESULT ShutdownScene() override { return Hook("ShutdownScene"); }

 private:
  HRESULT Hook(const char* name) {
    log_.Add(name);
    return Next(name);
  }
  HRESULT Next(const char* name) { return NextResult(Results[name]); }

  CallLog& log_;
};

// Messages that reached the render window's own procedure (the one it had before the
// framework took it over).
struct WindowMessage {
  HWND Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};

inline std::vector<WindowMessage>& OwnProcedureMessages() {
  static std::vector<WindowMessage> messages;
  return messages;
}

// The render window's own procedure: records the message and answers 42 for any message,
// after the default handling for WM_CLOSE (which destroys the window).
inline LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OwnProcedureMessages().push_back({window, message, wParam, lParam});
  if (message == WM_CLOSE || message == WM_DESTROY) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return 42;
}
inline constexpr LRESULT kOwnProcedureAnswer = 42;

// The scripted object that the framework's Direct3D creator hands out (one new reference per
// call), or nullptr for "no Direct3D".
inline IDirect3D8*& ScriptedCreatorObject() {
  static IDirect3D8* object = nullptr;
  return object;
}
inline IDirect3D8* CreateScriptedDirect3D(UINT sdkVersion) {
  IDirect3D8* object = ScriptedCreatorObject();
  if (sdkVersion != D3D_SDK_VERSION || object == nullptr) {
    return nullptr;
  }
  object->AddRef();
  return object;
}

class FrameworkFixture : public ::testing::Test {
 public:
  static constexpr int kClientWidth = 320;
  static constexpr int kClientHeight = 240;
  static constexpr int kScreenX = 100;
  static constexpr int kScreenY = 50;
  static constexpr DWORD kWindowStyle = WS_CHILD | WS_VISIBLE;

  FrameworkFixture() : bindingScope_(binding_) {
    platform::InstallClock(&clock_);
    clock_.SetMilliseconds(1000);
    ResetFrameTimerForTesting();
    CD3DApplication::ResetFrameStatisticsForTesting();
    OwnProcedureMessages().clear();

    platform::WindowDescription description;
    description.ClientWidth = kClientWidth;
    description.ClientHeight = kClientHeight;
    description.ScreenX = kScreenX;
    description.ScreenY = kScreenY;
    description.Style = kWindowStyle;
    description.Procedure = &RecordingWindowProc;
    window_ = CreateWindowObject(description);

    direct3D_ = d3d8::ComPtr<ScriptedDirect3D8>::Adopt(new ScriptedDirect3D8(&log_));
    ScriptedCreatorObject() = direct3D_.Get();
    SetDirect3DCreator(&CreateScriptedDirect3D);

    app_ = std::make_unique<RecordingApplication>(window_, log_);
  }

  ~FrameworkFixture() override {
    app_.reset();
    if (IsWindow(window_)) {
      DestroyWindowObject(window_);
    }
    SetDirect3DCreator(nullptr);
    ScriptedCreatorObject() = nullptr;
    platform::DiscardPostedMessages();
    platform::ClearQuitRequest();
    ResetFrameTimerForTesting();
    platform::InstallClock(nullptr);
  }

  // Gives the application the scripted Direct3D object, as Startup's first step would.
  void GiveDirect3D() { app_->Direct3D = d3d8::ComPtr<IDirect3D8>(direct3D_.Get()); }

  const std::vector<platform::RecordedMessageBox>& Boxes() {
    return binding_.RecordedBoxes().Boxes();
  }

  platform::FakeClock clock_;
  platform::HeadlessBinding binding_;
  platform::ScopedWindowSystemBinding bindingScope_;
  CallLog log_;
  HWND window_ = nullptr;
  d3d8::ComPtr<ScriptedDirect3D8> direct3D_;
  std::unique_ptr<RecordingApplication> app_;
};

}  // namespace ardentis::fakes
