#pragma once

// The program's Direct3D application: the test scene (the fan that every draw call uses, the
// ten floating disks, the camera, the overlay and the logo texture), the state manager with
// the six detection states, and the driver's own vertex-cache report shown in the main
// window. The detection states drive the measurement through the public fields and
// operations below.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/ReuseRecord.h"
#include "detect/States.h"
#include "framework/D3DApp.h"
#include "framework/D3DFont.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"
#include "results/Report.h"
#include "scene/DataManager.h"
#include "scene/MainView.h"

class CMyD3DApplication;

// Creates the detection states into States, in their order (Calibrator, Intro,
// AdjustFrameRate, StartTesting, StrategyTesting, Demo), each through TVCacheState::Create
// with App. The program passes CreateDetectionStates; tests may pass their own.
using TStateFactory = void (*)(TD3DStateList& States, CMyD3DApplication* App);

// The six detection states; defined by the detection states' unit (VCacheStates).
void CreateDetectionStates(TD3DStateList& States, CMyD3DApplication* App);

inline constexpr int kDiskCount = 10;
// Every test fan draw uses an index buffer of 9999 indices: 3333 triangles.
inline constexpr std::int32_t kFanIndexCount = 9999;
inline constexpr UINT kFanTriangleCount = kFanIndexCount / 3;

// Scene constants.
inline constexpr D3DCOLOR kClearColour = 0x000000FF;    // blue
inline constexpr D3DCOLOR kOverlayColour = 0xFFFFFF00;  // opaque yellow
inline constexpr DWORD kSceneAmbient = 0x00505000;
inline constexpr float kFieldOfView = 3.1415927f / 4.0f;
inline constexpr float kNearPlane = 1.0f;
inline constexpr float kFarPlane = 500.0f;

class CMyD3DApplication : public CD3DApplication {
 public:
  // RenderWindow is the render panel's window; View is the main window the labels, the adapter
  // list and the message boxes go to (not owned; it outlives the application).
  CMyD3DApplication(HWND RenderWindow, TMainView& View,
                    TStateFactory CreateStates = &CreateDetectionStates);
  ~CMyD3DApplication() override;
  CMyD3DApplication(const CMyD3DApplication&) = delete;
  CMyD3DApplication& operator=(const CMyD3DApplication&) = delete;

  // Fields, in their order.
  D3DDEVINFO_VCACHE DriverCacheInfo{};  // the driver's answer to the last vertex-cache query
  std::unique_ptr<TD3DStateManager> StateManager;
  ardentis::d3d8::ComPtr<IDirect3DTexture8> LogoTexture;
  // The buffers every draw call uses: normally the test fan that RebuildGeometry builds; the
  // strategy test puts its own into them.
  ardentis::d3d8::ComPtr<IDirect3DVertexBuffer8> VertexBuffer;
  ardentis::d3d8::ComPtr<IDirect3DIndexBuffer8> IndexBuffer;
  std::unique_ptr<CD3DFont> OverlayFont;
  std::string StatusText;             // the second overlay line; empty: none
  std::int32_t FanVertexCount = 160;  // the fan's size and every draw call's vertex range
  float CameraDistance = 0.0f;        // the eye is at (0, 1, -CameraDistance)
  std::array<TFloatingDisk, kDiskCount> Disks{};
  std::unique_ptr<TRDiskEntity> DiskMotion;
  std::int32_t DetectedCacheSize = 0;  // below 4: no cache found
  TReportData ReportData{};
  // The reuse record of the running detection, as the states publish it: the sweep's rate
  // for each measured fan size and its result, the strategy test's rates and verdict, and,
  // once ReuseCounted, the counted analysis. A detection starts it afresh (Intro, and the
  // sweep itself); the reuse snapshot is its copy once the counting is done.
  ardentis::analysis::ReuseRecord ReuseData;
  bool ReuseCounted = false;  // ReuseData.counted holds this detection's counts

  // The main window the labels, the adapter list and the message boxes go to.
  TMainView& MainView;

  // Rebuilds VertexBuffer and IndexBuffer for FanVertexCount (9999 indices). Needs a device;
  // the builders' results are not looked at.
  void RebuildGeometry();
  // Draws the ten disks, each RepeatCount draw calls of FanVertexCount triangles (LightLoad)
  // or 3333 triangles (not LightLoad), each call with the vertex range 0 .. FanVertexCount - 1.
  // False when the device refused a draw call (or there is no device): then the frame did
  // not draw what a measurement would time.
  bool DrawDisks(bool LightLoad);
  // The same with another vertex range for the draw calls, for index streams that reach
  // beyond the fan (VertexRange vertices from 0; 0 stands for FanVertexCount).
  bool DrawDisks(bool LightLoad, UINT VertexRange);
  // A fresh start for all ten disks and their motion (construction and Retest).
  void InitDisks();
  // Moves the disks on to the current time.
  void UpdateDisks();

  // The scene steps the hooks run; public so that they can be driven one by one.
  void LoadLogoTexture();
  void SetSceneState();
  void SetCamera();

  // The framework hooks. Each reports success whatever happens inside it.
  HRESULT ApplyWindowStyle() override;
  HRESULT CreateDeviceResources() override;
  HRESULT RestoreDeviceResources() override;
  HRESULT AdvanceFrame() override;
  HRESULT RenderFrame() override;
  HRESULT ReleaseDeviceResources() override;
  HRESULT DestroyDeviceResources() override;

 private:
  void ShowAdapters();
  void QueryDriverCache();
  // The driver's own names for the report data, or empty ones.
  void StoreDriverStrings();
};

// Fills a light: all zero, then Type, white diffuse with alpha 0, the direction (X, Y, Z)
// normalised, the position (X, Y, Z) and range 1000.
void MakeLight(D3DLIGHT8& Light, D3DLIGHTTYPE Type, float X, float Y, float Z);

// The overlay's first line, "%.02f fps" with the user's decimal separator.
std::string FrameRateText(float FrameRate);
