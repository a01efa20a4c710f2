// The drawing side of the test application: the logo texture, the fixed scene state, the
// camera, the frame with its overlay, and the disks through which every detection state puts
// its load on the device.

#include <algorithm>
#include <cstdio>
#include <string>

#include "detect/IniFile.h"
#include "framework/D3DUtil.h"
#include "framework/DXUtil.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/win/Resource.h"
#include "platform/win/Time.h"
#include "scene/TestApplication.h"

using ardentis::d3d8::ComPtr;

namespace {

// The program's logo bitmap (resources/Logo.bmp), registered as its resource "LOGO_BMP".
constexpr unsigned char kLogoBitmap[] = {
#include "LogoBitmap.inc"
};
// LoadLogoTexture asks for the bitmap by this same name, so the two strings must stay equal.
const ardentis::platform::ResourceRegistrar kLogoResource("LOGO_BMP", kLogoBitmap,
                                                          sizeof kLogoBitmap);

// One row is one SetTextureStageState call; SetSceneState runs through the table in order.
struct StageState {
  DWORD Stage;
  D3DTEXTURESTAGESTATETYPE Type;
  DWORD Value;
};

// Stage 0 modulates the lit colour with the logo; stage 1 ends the cascade.
constexpr StageState kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},  {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},  {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},  {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR}, {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_POINT},  {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

// The user's decimal separator, looked up once.
const std::string& DecimalSeparator() {
  static const std::string separator = UserDecimalSeparator();
  return separator;
}

}  // namespace

// Only the direction is normalised, the position keeps the raw values: (1, 1, -1) gives a
// direction of about (0.577, 0.577, -0.577) and a position of (1, 1, -1).
void MakeLight(D3DLIGHT8& Light, D3DLIGHTTYPE Type, float X, float Y, float Z) {
  Light = D3DLIGHT8{};
  Light.Type = Type;
  Light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  const D3DXVECTOR3 towards{X, Y, Z};
  D3DXVec3Normalize(&Light.Direction, &towards);
  Light.Position = towards;
  Light.Range = 1000.0f;
}

std::string FrameRateText(float FrameRate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.02f fps", static_cast<double>(FrameRate));
  std::string result = text;
  const std::string& separator = DecimalSeparator();
  if (separator != ".") {
    if (std::size_t point = result.find('.'); point != std::string::npos) {
      result.replace(point, 1, separator);
    }
  }
  return result;
}

void CMyD3DApplication::LoadLogoTexture() {
  IDirect3DTexture8* texture = nullptr;
  if (SUCCEEDED(D3DXCreateTextureFromResourceA(Device.Get(), GetModuleHandleA(nullptr), "LOGO_BMP",
                                               &texture)) &&
      texture != nullptr) {
    LogoTexture = ComPtr<IDirect3DTexture8>::Adopt(texture);
    return;
  }
  // Without the resource, the media file; without that too the disks stay untextured.
  char path[260];
  LocateMediaFile(path, "Logo.bmp");
  // Nulled again because the result of the file load is not looked at; a load that yields nothing
  // then leaves LogoTexture empty.
  texture = nullptr;
  D3DXCreateTextureFromFileA(Device.Get(), path, &texture);
  LogoTexture = ComPtr<IDirect3DTexture8>::Adopt(texture);
}

// LoadLogoTexture must have run before, as the last line binds its texture. A device reset drops
// lights, render states and stage states, so RestoreDeviceResources runs this again each time.
void CMyD3DApplication::SetSceneState() {
  D3DMATERIAL8 material;
  MakeMaterial(material, 1.0f, 1.0f, 1.0f, 0.0f);
  Device->SetMaterial(&material);

  D3DLIGHT8 light;
  MakeLight(light, D3DLIGHT_DIRECTIONAL, 1.0f, 1.0f, -1.0f);
  light.Diffuse = D3DCOLORVALUE{0.0f, 0.2f, 0.2f, 0.0f};
  // The eight lights are identical and add up: a vertex facing them squarely would get 8 x 0.2 =
  // 1.6 in green and blue before clamping. Each one also adds lighting work per vertex.
  for (DWORD index = 0; index < 8; ++index) {
    Device->SetLight(index, &light);
    Device->LightEnable(index, TRUE);
  }
  Device->SetRenderState(D3DRS_LIGHTING, TRUE);
  Device->SetRenderState(D3DRS_AMBIENT, kSceneAmbient);
  for (const StageState& s : kStageStates) {
    Device->SetTextureStageState(s.Stage, s.Type, s.Value);
  }
  Device->SetTexture(0, LogoTexture.Get());
}

// Runs every frame, after the states have advanced, because a state may change CameraDistance at
// any time.
void CMyD3DApplication::SetCamera() {
  const D3DXVECTOR3 eye{0.0f, 1.0f, -CameraDistance};
  const D3DXVECTOR3 at{0.0f, 0.0f, 0.0f};
  const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  Device->SetTransform(D3DTS_VIEW, &view);

  // A back buffer without height (none yet) is taken as square rather than dividing by 0.
  const UINT width = BackBufferDesc.Width;
  const UINT height = BackBufferDesc.Height;
  // The division is done in floating point: 640 x 480 gives 1.333, where whole numbers would give
  // 1.
  const float aspect = height == 0 ? 1.0f : static_cast<float>(static_cast<double>(width) / height);
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, kFieldOfView, aspect, kNearPlane, kFarPlane);
  Device->SetTransform(D3DTS_PROJECTION, &projection);
}

// A refused BeginScene skips the whole frame, including EndScene, and still reports success. Only
// the colour target is cleared, so the depth and stencil values passed to Clear have no effect.
HRESULT CMyD3DApplication::RenderFrame() {
  Device->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0);
  if (FAILED(Device->BeginScene())) {
    return S_OK;
  }
  Device->SetVertexShader(kFanVertexFormat);
  // Bound anew in each frame, since RebuildGeometry or a state may have replaced the buffers since
  // the last one.
  Device->SetStreamSource(0, VertexBuffer.Get(), sizeof(TFanVertex));
  Device->SetIndices(IndexBuffer.Get(), 0);

  // The current state draws first, with the buffers bound above; the text follows so that it lies
  // on top of the disks.
  StateManager->RenderFrame();

  OverlayFont->DrawString(4.0f, 4.0f, kOverlayColour, FrameRateText(FrameRate).c_str(), 0);
  if (!StatusText.empty()) {
    OverlayFont->DrawString(4.0f, 22.0f, kOverlayColour, StatusText.c_str(), 0);
  }
  Device->EndScene();
  return S_OK;
}

bool CMyD3DApplication::DrawDisks(bool LightLoad) {
  return DrawDisks(LightLoad, 0);
}

// A refused draw call does not end the loops: the remaining calls are still issued and only the
// result turns false. The caller must have bound the fan's buffers and opened the scene, as
// RenderFrame does.
bool CMyD3DApplication::DrawDisks(bool LightLoad, UINT VertexRange) {
  if (!Device) {
    return false;
  }
  bool drew = true;
  // A negative count becomes 0 here; cast directly, it would turn into a huge unsigned number.
  // With LightLoad, 160 vertices give 160 triangles, while 5000 are cut to 3333.
  const UINT fan = static_cast<UINT>(std::max(FanVertexCount, 0));
  // Never more triangles than the index buffer holds.
  const UINT triangles = LightLoad ? std::min(fan, kFanTriangleCount) : kFanTriangleCount;
  const UINT vertices = VertexRange != 0 ? VertexRange : fan;
  for (const TFloatingDisk& disk : Disks) {
    // Two timer readings, as the spin is the sum of two turns at different rates.
    const DWORD t1 = timeGetTime();
    // The angle is in radians: at SpinRate 0.1, 1000 ms add 1 radian here and 0.5 in the second
    // turn. The product is formed in double because a large millisecond count has more digits than
    // a float can hold.
    const float angle1 = static_cast<float>(static_cast<double>(t1) * disk.SpinRate / 100.0);
    D3DXMATRIX r1;
    D3DXMatrixRotationZ(&r1, angle1);
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, disk.DrawPosition.x, disk.DrawPosition.y,
                          disk.DrawPosition.z);
    const DWORD t2 = timeGetTime();
    const float angle2 = static_cast<float>(static_cast<double>(t2) * disk.SpinRate / 200.0);
    D3DXMATRIX r2;
    D3DXMatrixRotationZ(&r2, angle2);

    // Direct3D multiplies row vectors from the left, so world = r2 * r1 * translation turns the
    // disk about its own centre and then moves it. With the translation first, the disk would
    // circle the origin instead.
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &r1, &translation);
    D3DXMATRIX world;
    D3DXMatrixMultiply(&world, &r2, &m);
    Device->SetTransform(D3DTS_WORLD, &world);

    // The matrix is set once per disk, so the repeats draw the same triangles in the same place
    // and only multiply the load. A count of 0 draws nothing.
    for (std::int32_t k = 0; k < disk.RepeatCount; ++k) {
      if (FAILED(Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles))) {
        drew = false;
      }
    }
  }
  return drew;
}
