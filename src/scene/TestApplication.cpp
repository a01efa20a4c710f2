/*
 * Ties the framework's device life cycle to the test scene, the detection states and the main
 * window. Creating the device fills the labels and report data and loads the logo; restoring it
 * builds the fan buffers and sets the scene state, and release and destroy undo these two stages
 * in turn. Each frame moves the disks, lets the state manager change and advance its state, then
 * places the camera. The states reach back through the application pointer they were created with,
 * and RebuildGeometry must follow a change of FanVertexCount for the buffers to match it.
 */
#include "scene/TestApplication.h"

#include <cstdio>
#include <string>

#include "detect/Settings.h"
#include "platform/d3d8/DeviceControl.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Time.h"
#include "results/Report.h"

namespace {

constexpr const char* kNoHardwareVertexProcessing =
    "Device doesn't support hardware transform and lighting.\n"
    "So vertex cache detection is pointless.";

}  // namespace

// The state manager has to exist before CreateStates fills its list. A null factory leaves that
// list as the manager made it. No device is needed yet; the device objects come with the hooks.
CMyD3DApplication::CMyD3DApplication(HWND RenderWindow, TMainView& View, TStateFactory CreateStates)
    : CD3DApplication(RenderWindow), MainView(View) {
  TitleText.clear();
  StatusText = "Detecting...";
  OverlayFont = std::make_unique<CD3DFont>("Arial", 12, CD3DFont::BoldFace);
  StateManager = std::make_unique<TD3DStateManager>();
  if (CreateStates != nullptr) {
    CreateStates(StateManager->States, this);
  }
  DetectedCacheSize = 0;
  ReuseData.timed.threshold = Threshold;
  FanVertexCount = 160;
  CameraDistance = StartDistance;
  InitDisks();
  // Asks for 1 ms timer resolution, as the disks and their spin read timeGetTime; the destructor
  // gives it back with the same value.
  timeBeginPeriod(1);
}

// DiskMotion holds a plain pointer into Disks, and the states were given a pointer to this object,
// so both go while the fields are still alive.
CMyD3DApplication::~CMyD3DApplication() {
  DiskMotion.reset();
  StateManager.reset();
  OverlayFont.reset();
  timeEndPeriod(1);
}

// ---------------------------------------------------------------------------------------------
// Operations the states and the main window call

void CMyD3DApplication::RebuildGeometry() {
  // The old buffer is let go before its successor is created. If a builder refuses the count, for
  // example 2 vertices, the buffer stays empty.
  VertexBuffer.Reset();
  CreateFanVertexBuffer(Device.Get(), static_cast<std::uint32_t>(FanVertexCount), VertexBuffer);
  IndexBuffer.Reset();
  CreateFanIndexBuffer(Device.Get(), FanVertexCount, kFanIndexCount, IndexBuffer);
}

// InitDisk leaves position and velocity history unset; Start fills it by simulating slot 1, then
// slot 0. The entity is made once and only restarted later, since its record pointer stays valid.
void CMyD3DApplication::InitDisks() {
  for (TFloatingDisk& disk : Disks) {
    InitDisk(disk);
  }
  if (!DiskMotion) {
    DiskMotion = std::make_unique<TRDiskEntity>(Disks.data(), kDiskCount);
  }
  DiskMotion->Start(timeGetTime());
}

// Steps may run past the clock: 45 ms after a start, three 20 ms steps reach 60, and the disks are
// drawn at (45 - 40) / 20 = 0.25 between the last two.
void CMyD3DApplication::UpdateDisks() {
  DiskMotion->AdvanceTo(timeGetTime());
}

// ---------------------------------------------------------------------------------------------
// Framework hooks

HRESULT CMyD3DApplication::ApplyWindowStyle() {
  // The render panel keeps its own style.
  return S_OK;
}

HRESULT CMyD3DApplication::CreateDeviceResources() {
  if ((DeviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0) {
    // The detection runs all the same once the user has read this.
    MainView.ShowMessageBox(kNoHardwareVertexProcessing, "Ardentis", MB_ICONWARNING | MB_OK);
  }

  ShowAdapters();
  QueryDriverCache();

  OverlayFont->CreateDeviceResources(Device.Get());
  LogoTexture.Reset();
  LoadLogoTexture();
  StateManager->CreateDeviceResources(Device.Get());

  if (CurrentAdapter < Adapters.size()) {
    ReportData.AdapterIdentifier = Adapters[CurrentAdapter].Identifier;
  } else {
    ReportData.AdapterIdentifier = D3DADAPTER_IDENTIFIER8{};
  }
  // Copied after QueryDriverCache has run, and even when that failed; DriverCacheInfoValid tells
  // the two cases apart.
  ReportData.DriverCacheInfo = DriverCacheInfo;
  StoreDriverStrings();
  return S_OK;
}

// snprintf cuts a long name to the field's size and always ends it with a zero. After a failed
// query both fields become empty, so no earlier device's names remain.
void CMyD3DApplication::StoreDriverStrings() {
  ardentis::d3d8::DriverStrings strings;
  if (!ardentis::d3d8::GetDriverStrings(Device.Get(), &strings)) {
    strings = {};
  }
  std::snprintf(ReportData.DriverVendor, sizeof ReportData.DriverVendor, "%s",
                strings.vendor.c_str());
  std::snprintf(ReportData.DriverRenderer, sizeof ReportData.DriverRenderer, "%s",
                strings.renderer.c_str());
}

// Counterpart of ReleaseDeviceResources, run once the device is usable again. The texture bound by
// SetSceneState comes from CreateDeviceResources.
HRESULT CMyD3DApplication::RestoreDeviceResources() {
  OverlayFont->RestoreDeviceResources();
  RebuildGeometry();
  SetSceneState();
  StateManager->RestoreDeviceResources();
  return S_OK;
}

HRESULT CMyD3DApplication::AdvanceFrame() {
  UpdateDisks();
  // A state entered here gets its first AdvanceFrame in this same frame, and the camera
  // already uses the distance it sets.
  StateManager->CheckTransition();
  StateManager->AdvanceFrame();
  SetCamera();
  return S_OK;
}

// Direct3D 8 refuses to reset a device while default-pool resources exist, so both buffers must go
// here. LogoTexture stays until DestroyDeviceResources.
HRESULT CMyD3DApplication::ReleaseDeviceResources() {
  StateManager->ReleaseDeviceResources();
  OverlayFont->ReleaseDeviceResources();
  VertexBuffer.Reset();
  IndexBuffer.Reset();
  return S_OK;
}

HRESULT CMyD3DApplication::DestroyDeviceResources() {
  StateManager->DestroyDeviceResources();
  OverlayFont->DestroyDeviceResources();
  LogoTexture.Reset();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Main-window items

void CMyD3DApplication::ShowAdapters() {
  // Bounded by both the count and the container, so the loop cannot index past the end of either.
  const UINT count = std::min<std::size_t>(AdapterCount, Adapters.size());
  MainView.ClearAdapterList();
  for (UINT i = 0; i < count; ++i) {
    MainView.AddAdapterItem(IdentifierText(Adapters[i].Identifier.Description));
  }
  MainView.SelectAdapterItem(static_cast<int>(CurrentAdapter));

  // A zeroed identifier stands in when the current adapter is out of range, which leaves the
  // driver name empty.
  static const D3DADAPTER_IDENTIFIER8 kNoAdapter{};
  const D3DADAPTER_IDENTIFIER8& current =
      CurrentAdapter < count ? Adapters[CurrentAdapter].Identifier : kNoAdapter;
  MainView.SetLabelCaption(TMainLabel::DriverNameLabel,
                           "Driver: " + std::string(IdentifierText(current.Driver)));
  MainView.SetLabelCaption(TMainLabel::DriverVersionLabel,
                           "Driver version: " + DriverVersionText(current.DriverVersion));
}

void CMyD3DApplication::QueryDriverCache() {
  ReportData.DriverCacheInfoValid = true;
  const HRESULT r = Device ? Device->GetInfo(D3DDEVINFOID_VCACHE, &DriverCacheInfo,
                                             static_cast<DWORD>(sizeof DriverCacheInfo))
                           : E_FAIL;
  // FAILED lets S_FALSE through, which GetInfo may return without data, so the pattern field is
  // checked as well. A missing device takes the same path through E_FAIL.
  if (FAILED(r) || DriverCacheInfo.Pattern != D3DVCACHE_PATTERN) {
    // DriverCacheInfo keeps whatever the call left in it.
    MainView.SetLabelCaption(TMainLabel::VCachePresentLabel, "Error, no info");
    MainView.SetLabelCaption(TMainLabel::DriverVCacheSizeLabel, "N/A");
    MainView.SetLabelCaption(TMainLabel::StripRestartLabel, "N/A");
    ReportData.DriverCacheInfoValid = false;
    return;
  }
  MainView.SetLabelCaption(TMainLabel::VCachePresentLabel,
                           DriverCacheInfo.OptMethod == 1 ? "Yes" : "No, use strips optimization");
  MainView.SetLabelCaption(TMainLabel::DriverVCacheSizeLabel,
                           std::to_string(DriverCacheInfo.CacheSize));
  MainView.SetLabelCaption(TMainLabel::StripRestartLabel,
                           std::to_string(DriverCacheInfo.MagicNumber));
}
