// Start-up and device creation against a scripted Direct3D object, on a render window of the
// headless binding.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/D3DApp.h"
#include "framework/DXUtil.h"
#include "framework/FrameworkTestSupport.h"

namespace {

using ardentis::fakes::DisplayMode;
using ardentis::fakes::FrameworkFixture;
using ardentis::fakes::OwnProcedureMessages;
using ardentis::fakes::RecordingWindowProc;
using ardentis::fakes::ScriptedAdapter;

using Log = std::vector<std::string>;

// Covers two entrances: Startup as a whole, and BuildEnvironment alone after PrepareForBuild. The
// scripted Direct3D object and the application's hooks write to the same log, so one list shows
// the order of calls across both.
class StartupTest : public FrameworkFixture {
 protected:
  // The reference points into the script's list. Finish changing the adapter before adding
  // another, since growing the list may move its elements.
  ScriptedAdapter& AddAdapter(ScriptedAdapter adapter = ScriptedAdapter::Usable()) {
    direct3D_->Adapters.push_back(std::move(adapter));
    return direct3D_->Adapters.back();
  }
  // Asks the window itself, so the tests see which procedure is really installed and not what the
  // application believes.
  WNDPROC WindowProcedure() const {
    return reinterpret_cast<WNDPROC>(GetWindowLongA(window_, GWL_WNDPROC));
  }
  bool OwnProcedureGot(UINT message) const {
    for (const auto& m : OwnProcedureMessages()) {
      if (m.Message == message) {
        return true;
      }
    }
    return false;
  }
  // A second render window whose own procedure records what it gets.
  static HWND NewRecordingWindow() {
    ardentis::platform::WindowDescription description;
    description.ClientWidth = kClientWidth;
    description.ClientHeight = kClientHeight;
    // This procedure takes the place of the fixture's for a window that a failing start will
    // close.
    description.Procedure = &RecordingWindowProc;
    return CreateWindowObject(description);
  }
  std::string Caption() const {
    char text[256] = {};
    GetWindowTextA(window_, text, sizeof(text));
    return text;
  }
  // Enumerates and binds like Startup's first five steps, so BuildEnvironment can be called
  // as the host calls it.
  void PrepareForBuild() {
    // Styles and rectangles are filled in by hand because BuildEnvironment relies on them and
    // Startup, which normally reads them, isn't run.
    GiveDirect3D();
    // A failed assertion in a helper leaves only the helper; the calling test goes on and fails at
    // its own checks.
    ASSERT_EQ(app_->EnumerateDevices(), S_OK);
    app_->WindowStyle = kWindowStyle;
    GetWindowRect(window_, &app_->WindowBounds);
    GetClientRect(window_, &app_->ClientRect);
    // Enumeration's traces are dropped, so that log and boxes begin with BuildEnvironment.
    log_.Clear();
    binding_.RecordedBoxes().Clear();
  }
};

// The reference case for a start without trouble. It checks in turn the flags, the binding to the
// window, the order of calls, the parameters given to CreateDevice, the placement of the window
// and the timer.
TEST_F(StartupTest, ReachesActiveAndReadyOnTheFirstWindowedDevice) {
  AddAdapter();
  ASSERT_EQ(app_->Startup(nullptr), S_OK);

  EXPECT_EQ(app_->Active, -1);
  EXPECT_EQ(app_->Ready, -1);
  EXPECT_EQ(app_->Windowed, -1);
  ASSERT_TRUE(app_->Device);
  EXPECT_TRUE(app_->Direct3D);
  EXPECT_TRUE(Boxes().empty());

  // Bound to the window: the framework's procedure in front of the window's own one.
  EXPECT_EQ(WindowProcedure(), &CD3DApplication::WindowProcThunk);
  EXPECT_EQ(app_->PreviousWindowProc, &RecordingWindowProc);
  EXPECT_EQ(Caption(), "D3D8 Application");
  EXPECT_EQ(app_->WindowStyle, kWindowStyle);
  EXPECT_EQ(app_->WindowBounds.left, kScreenX);
  EXPECT_EQ(app_->WindowBounds.top, kScreenY);
  EXPECT_EQ(app_->WindowBounds.right, kScreenX + kClientWidth);
  EXPECT_EQ(app_->WindowBounds.bottom, kScreenY + kClientHeight);
  EXPECT_EQ(app_->ClientRect.right, kClientWidth);
  EXPECT_EQ(app_->ClientRect.bottom, kClientHeight);

  // The order is part of the contract: the scene is prepared before any device exists, the style
  // is applied before the device is created, and the hooks run only once the back buffer is known.
  EXPECT_EQ(log_.Entries,
            (Log{"PrepareScene", "ApplyWindowStyle", "CreateDevice HAL", "GetBackBuffer",
                 "CreateDeviceResources", "RestoreDeviceResources"}));

  ASSERT_EQ(direct3D_->CreateCalls.size(), 1u);
  const auto& call = direct3D_->CreateCalls[0];
  EXPECT_EQ(call.Adapter, 0u);
  EXPECT_EQ(call.Type, D3DDEVTYPE_HAL);
  EXPECT_EQ(call.FocusWindow, window_);
  EXPECT_EQ(call.Behavior, D3DCREATE_HARDWARE_VERTEXPROCESSING);
  EXPECT_NE(call.Params.Windowed, 0);
  // A windowed back buffer takes the size of the client area, and its format is that of the
  // desktop.
  EXPECT_EQ(call.Params.BackBufferWidth, static_cast<UINT>(kClientWidth));
  EXPECT_EQ(call.Params.BackBufferHeight, static_cast<UINT>(kClientHeight));
  EXPECT_EQ(call.Params.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(call.Params.BackBufferCount, 1u);
  EXPECT_EQ(call.Params.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(call.Params.hDeviceWindow, window_);
  EXPECT_EQ(call.Params.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(call.Params.EnableAutoDepthStencil, 0);
  EXPECT_EQ(call.Params.Flags, 0u);
  EXPECT_EQ(call.Params.FullScreen_RefreshRateInHz, 0u);
  EXPECT_EQ(call.Params.FullScreen_PresentationInterval, 0u);

  EXPECT_EQ(app_->BackBufferDesc.Width, static_cast<UINT>(kClientWidth));
  EXPECT_EQ(app_->BackBufferDesc.Height, static_cast<UINT>(kClientHeight));
  EXPECT_EQ(app_->DeviceCaps.DeviceType, D3DDEVTYPE_HAL);

  // The windowed style is kept and the window is placed where it was, shown, not topmost.
  ASSERT_FALSE(binding_.Styles().empty());
  EXPECT_EQ(binding_.Styles().back().Value, kWindowStyle);
  ASSERT_EQ(binding_.Placements().size(), 1u);
  const auto& placement = binding_.Placements()[0];
  // Leaves the topmost band, in case a fullscreen mode had put the window there.
  EXPECT_EQ(placement.InsertAfter, HWND_NOTOPMOST);
  EXPECT_EQ(placement.Flags, SWP_SHOWWINDOW);
  EXPECT_EQ(placement.Bounds.left, kScreenX);
  EXPECT_EQ(placement.Bounds.right, kScreenX + kClientWidth);

  // The frame timer was started at the end: running time counts from there.
  clock_.AdvanceMilliseconds(250);
  // 250 ms on the fake clock read as exactly a quarter of a second, so nothing from before the end
  // of Startup is counted.
  EXPECT_FLOAT_EQ(FrameTimer(TimerCommand::RunningTime), 0.25f);
}

TEST_F(StartupTest, CaptionIsTheTitleTextAlsoWhenEmpty) {
  AddAdapter();
  // Gives the window a caption first; otherwise an empty one could also mean that nothing was set.
  SetWindowTextA(window_, "before");
  app_->TitleText.clear();
  ASSERT_EQ(app_->Startup(nullptr), S_OK);
  EXPECT_EQ(Caption(), "");
}

TEST_F(StartupTest, DestructionPutsTheWindowsOwnProcedureBack) {
  AddAdapter();
  ASSERT_EQ(app_->Startup(nullptr), S_OK);
  ASSERT_EQ(app_->Startup(nullptr), S_OK);  // a second start must not chain the thunk to itself
  // Were the thunk stored here instead, passing a message on would call the thunk again without
  // end.
  EXPECT_EQ(app_->PreviousWindowProc, &RecordingWindowProc);
  // The destructor does the unbinding, so the window has to outlive the application for the next
  // check.
  app_.reset();
  EXPECT_EQ(WindowProcedure(), &RecordingWindowProc);
  EXPECT_EQ(direct3D_->RefCount(), 1u) << "the Direct3D object went with the application";
  // With no application left, the thunk falls back to the default procedure.
  EXPECT_EQ(CD3DApplication::WindowProcThunk(window_, WM_USER, 0, 0), 0);
}

// These failures come before the framework's procedure is installed. The fatal error's WM_CLOSE
// therefore goes straight to the window's own procedure, and the framework's tear-down with its
// hooks never runs.
TEST_F(StartupTest, FailuresBeforeTheBindingAreFatalAndCloseTheWindowsOwnProcedure) {
  struct Case {
    const char* name;
    bool haveDirect3D;
    HRESULT expected;
  };
  // The codes have their top bit set, which makes them failures, and don't fit a signed 32-bit
  // literal, hence the casts. The second case works because this test adds no adapter to the
  // script.
  const Case cases[] = {
      {"no Direct3D object", false, static_cast<HRESULT>(0x82000001u)},
      {"no usable adapter", true, static_cast<HRESULT>(0x82000003u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failure destroys the window, so each case needs a new one and an application of its own.
    HWND window = NewRecordingWindow();
    OwnProcedureMessages().clear();
    binding_.RecordedBoxes().Clear();
    log_.Clear();
    ardentis::fakes::ScriptedCreatorObject() = c.haveDirect3D ? direct3D_.Get() : nullptr;
    ardentis::fakes::RecordingApplication app(window, log_);

    EXPECT_EQ(app.Startup(nullptr), c.expected);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, ErrorMessageText(c.expected, ErrorKind::Fatal));
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
    EXPECT_EQ(Boxes()[0].Owner, nullptr);
    EXPECT_TRUE(OwnProcedureGot(WM_CLOSE));
    EXPECT_FALSE(IsWindow(window)) << "the window's own procedure closed it";
    EXPECT_TRUE(log_.Entries.empty()) << "no hook runs";
    EXPECT_FALSE(app.Direct3D);
    // Null shows that the binding step was not reached.
    EXPECT_EQ(app.PreviousWindowProc, nullptr);
    EXPECT_EQ(direct3D_->RefCount(), 1u);
  }
}

// The counterpart of the test above: here the thunk is already installed, so WM_CLOSE arrives at
// HandleMessage, which tears down, destroys the window and asks to quit.
TEST_F(StartupTest, LaterFailuresAreFatalAndTheCloseReachesTheFramework) {
  struct Case {
    const char* name;
    const char* failingHook;
  };
  const Case cases[] = {{"PrepareScene fails", "PrepareScene"},
                        {"device hooks fail on the reference device", "CreateDeviceResources"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = NewRecordingWindow();
    direct3D_->Adapters = {ScriptedAdapter::Usable()};
    direct3D_->Adapters[0].HalFormats.clear();  // start on REF: no fallback
    binding_.RecordedBoxes().Clear();
    // The case before has asked to quit; without clearing, this one would pass on the old request.
    ardentis::platform::ClearQuitRequest();
    log_.Clear();
    ardentis::fakes::RecordingApplication app(window, log_);
    // Makes the named hook fail. With the HAL formats gone, start-up is already on the reference
    // device and has nothing left to fall back to.
    app.Results[c.failingHook] = {E_OUTOFMEMORY};

    EXPECT_EQ(app.Startup(nullptr), E_OUTOFMEMORY);
    ASSERT_EQ(Boxes().size(), 2u);  // the reference warning, then the fatal error
    EXPECT_EQ(Boxes()[1].Text, "Not enough memory.\n\nThis sample will now exit.");
    // WM_CLOSE went through the framework: tear-down, destruction, quit.
    EXPECT_EQ(log_.Entries.back(), "ShutdownScene");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(ardentis::platform::QuitRequested());
    EXPECT_FALSE(app.Direct3D);
    EXPECT_FALSE(app.Device);
    EXPECT_EQ(app.Active, 0);
    EXPECT_EQ(app.Ready, 0);
  }
}

TEST_F(StartupTest, HalCreationFailureWarnsOnceAndContinuesOnTheReferenceDevice) {
  AddAdapter();
  PrepareForBuild();
  // Only the first creation is scripted to fail; the second attempt, on the reference device,
  // succeeds.
  direct3D_->CreateResults = {D3DERR_NOTAVAILABLE};
  EXPECT_EQ(app_->BuildEnvironment(), S_OK);
  // The window style is applied again before the second creation, because each attempt starts from
  // the beginning.
  EXPECT_EQ(log_.Entries,
            (Log{"ApplyWindowStyle", "CreateDevice HAL", "ApplyWindowStyle", "CreateDevice REF",
                 "GetBackBuffer", "CreateDeviceResources", "RestoreDeviceResources"}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, ErrorMessageText(D3DERR_NOTAVAILABLE, ErrorKind::SwitchToReference));
  EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
  // Entry 1 of the adapter's device list is the reference device, behind the HAL device at 0.
  EXPECT_EQ(app_->Adapters[0].CurrentDevice, 1u);
  EXPECT_EQ(app_->Windowed, -1);
  EXPECT_EQ(app_->Active, -1);
}

// Here the HAL device is created and a hook fails afterwards, so unlike a failed creation there is
// something to undo before falling back.
TEST_F(StartupTest, HalHookFailureGivesUpTheDeviceAndFallsBack) {
  for (const char* hook : {"CreateDeviceResources", "RestoreDeviceResources"}) {
    SCOPED_TRACE(hook);
    direct3D_->Adapters = {ScriptedAdapter::Usable()};
    // The round before left an application with a device, so each hook gets a new one.
    app_ = std::make_unique<ardentis::fakes::RecordingApplication>(window_, log_);
    PrepareForBuild();
    app_->Results[hook] = {E_OUTOFMEMORY};
    EXPECT_EQ(app_->BuildEnvironment(), S_OK);
    // The HAL device's resources are released and destroyed and the device given up before
    // the reference device is created.
    const Log& entries = log_.Entries;
    // Splits the log at the second creation, so the clean-up is looked for only before it.
    const auto fallback = std::find(entries.begin(), entries.end(), "CreateDevice REF");
    ASSERT_NE(fallback, entries.end());
    const Log beforeFallback(entries.begin(), fallback);
    ASSERT_GE(beforeFallback.size(), 3u);
    // Counted from the end, since the entries before depend on which hook failed. The last one is
    // the ApplyWindowStyle of the second attempt, preceded by destroy and release.
    EXPECT_EQ(beforeFallback[beforeFallback.size() - 3], "ReleaseDeviceResources");
    EXPECT_EQ(beforeFallback[beforeFallback.size() - 2], "DestroyDeviceResources");
    ASSERT_GE(direct3D_->Devices.size(), 2u);
    // The script keeps the devices of both rounds. The last is the new reference device, and the
    // one before it is the HAL device just given up.
    const auto& halDevice = direct3D_->Devices[direct3D_->Devices.size() - 2];
    EXPECT_EQ(halDevice->RefCount(), 1u) << "only the script still holds the HAL device";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text,
              "Not enough memory.\n\nSwitching to the reference rasterizer,\na software device "
              "that implements the entire\nDirect3D feature set, but runs very slowly.");
  }
}

TEST_F(StartupTest, WithoutAReferenceDeviceOnAdapterZeroTheFirstFailureIsReturned) {
  ScriptedAdapter& adapter = AddAdapter();
  // Changed before PrepareForBuild, because enumeration is what reads the formats and builds the
  // device list.
  adapter.RefFormats.clear();
  PrepareForBuild();
  direct3D_->CreateResults = {D3DERR_NOTAVAILABLE};
  EXPECT_EQ(app_->BuildEnvironment(), D3DERR_NOTAVAILABLE);
  // One call means that no second attempt was made once the fallback was ruled out.
  EXPECT_EQ(direct3D_->CreateCalls.size(), 1u);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_FALSE(app_->Device);
  EXPECT_EQ(app_->Active, 0);
}

TEST_F(StartupTest, FailureOnTheReferenceDeviceIsReturnedAsItIs) {
  AddAdapter();
  PrepareForBuild();
  // One result for each attempt, with different codes, so the return value tells which failure was
  // passed up.
  direct3D_->CreateResults = {D3DERR_NOTAVAILABLE, D3DERR_OUTOFVIDEOMEMORY};
  EXPECT_EQ(app_->BuildEnvironment(), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(direct3D_->CreateCalls.size(), 2u) << "the reference device is tried once";
  EXPECT_EQ(Boxes().size(), 1u) << "only the switch notice";
  EXPECT_FALSE(app_->Device);
}

// The fallback always goes to adapter 0, even when adapter 1 was chosen. As that adapter's
// reference device can't run windowed, the application ends up fullscreen although it was asked
// for a window.
TEST_F(StartupTest, FallbackFromAnotherAdapterGoesToAdapterZeroAndMayRunFullscreen) {
  ScriptedAdapter& first = AddAdapter();
  first.RefCaps.Caps2 = 0;  // adapter 0's reference device cannot render into a window
  // The larger mode is listed first, so 640 by 480 below shows that the default isn't simply the
  // first entry.
  first.Modes = {DisplayMode(800, 600, D3DFMT_X8R8G8B8), DisplayMode(640, 480, D3DFMT_X8R8G8B8)};
  AddAdapter();
  PrepareForBuild();
  app_->CurrentAdapter = 1;
  direct3D_->CreateResults = {D3DERR_NOTAVAILABLE};
  binding_.RecordedBoxes().Clear();
  // Compared again at the end: neither the failed windowed attempt nor the fullscreen one may
  // place the window.
  const std::size_t placementsBefore = binding_.Placements().size();

  EXPECT_EQ(app_->BuildEnvironment(), S_OK);
  ASSERT_EQ(direct3D_->CreateCalls.size(), 2u);
  EXPECT_EQ(direct3D_->CreateCalls[0].Adapter, 1u);
  EXPECT_EQ(direct3D_->CreateCalls[1].Adapter, 0u);
  EXPECT_EQ(direct3D_->CreateCalls[1].Type, D3DDEVTYPE_REF);
  EXPECT_EQ(app_->CurrentAdapter, 0u);
  EXPECT_EQ(app_->Windowed, 0);

  // Fullscreen in the reference device's default mode, in the popup style, not placed.
  const auto& params = direct3D_->CreateCalls[1].Params;
  EXPECT_EQ(params.Windowed, 0);
  EXPECT_EQ(params.BackBufferWidth, 640u);
  EXPECT_EQ(params.BackBufferHeight, 480u);
  EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(binding_.Styles().back().Value, FullscreenWindowStyle);
  EXPECT_EQ(binding_.Placements().size(), placementsBefore);
}

TEST_F(StartupTest, AnotherAdapterIsCreatedOnItsTrueOrdinalWithItsDesktopFormat) {
  // Its only mode is 320 by 240, so enumeration leaves it out. List position 0 then means ordinal
  // 1 and position 1 means ordinal 2, and CreateDevice must get the ordinal.
  ScriptedAdapter dropped = ScriptedAdapter::Usable();
  dropped.Modes = {DisplayMode(320, 240, D3DFMT_X8R8G8B8)};
  AddAdapter(dropped);
  AddAdapter();
  AddAdapter(ScriptedAdapter::Usable(D3DFMT_R5G6B5));
  PrepareForBuild();
  ASSERT_EQ(app_->AdapterCount, 2u);

  // As the host does it: release the device, pick the second listed adapter, build again.
  ASSERT_EQ(app_->BuildEnvironment(), S_OK);
  // Hooks first and the device last, so that the resources go while their device is still alive.
  app_->ReleaseDeviceResources();
  app_->DestroyDeviceResources();
  app_->Device.Reset();
  app_->CurrentAdapter = 1;
  ASSERT_EQ(app_->BuildEnvironment(), S_OK);

  ASSERT_EQ(direct3D_->CreateCalls.size(), 2u);
  EXPECT_EQ(direct3D_->CreateCalls[0].Adapter, 1u);
  EXPECT_EQ(direct3D_->CreateCalls[1].Adapter, 2u);
  EXPECT_EQ(direct3D_->CreateCalls[1].Type, D3DDEVTYPE_HAL);
  // The third adapter's 16-bit desktop format, which shows that nothing is carried over from the
  // first build.
  EXPECT_EQ(direct3D_->CreateCalls[1].Params.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(app_->CurrentAdapter, 1u);
}

TEST_F(StartupTest, BuildEnvironmentRefusesAnAdapterPositionOutsideTheList) {
  AddAdapter();
  PrepareForBuild();
  // The list holds one adapter, so 0 is the only valid position. The refusal has to come before
  // the list is indexed and before any device is created.
  app_->CurrentAdapter = 5;
  EXPECT_EQ(app_->BuildEnvironment(), D3DERR_INVALIDCALL);
  EXPECT_TRUE(direct3D_->CreateCalls.empty());
}

}  // namespace
