/*
 * Supplies the values StateValues and LightSlot start from, so a new device, a reset one and a
 * block being recorded begin alike. The functions keep no state and accept any index, because the
 * StateValues constructor walks the whole tables from 0.
 */
#include "platform/d3d8/DeviceState.h"

namespace ardentis::d3d8 {

DWORD DefaultRenderState(DWORD state) {
  switch (state) {
    // Depth testing starts off, as the device has no depth buffer.
    case D3DRS_ZENABLE:
      return D3DZB_FALSE;
    case D3DRS_FILLMODE:
      return D3DFILL_SOLID;
    case D3DRS_SHADEMODE:
      return D3DSHADE_GOURAUD;
    case D3DRS_ZWRITEENABLE:
      return TRUE;
    case D3DRS_SRCBLEND:
      return D3DBLEND_ONE;
    case D3DRS_DESTBLEND:
      return D3DBLEND_ZERO;
    case D3DRS_CULLMODE:
      return D3DCULL_CCW;
    case D3DRS_ZFUNC:
      return D3DCMP_LESSEQUAL;
    case D3DRS_ALPHAFUNC:
      return D3DCMP_ALWAYS;
    case D3DRS_TEXTUREFACTOR:
      return 0xFFFFFFFFu;
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
      return TRUE;
    // Also fills slots such as 0, which SetRenderState refuses.
    default:
      return 0;
  }
}

DWORD DefaultStageState(DWORD stage, DWORD state) {
  switch (state) {
    case D3DTSS_COLOROP:
      // A disabled stage ends the cascade, so at first only stage 0 has effect.
      return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    case D3DTSS_ALPHAOP:
      return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1:
      return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2:
      return D3DTA_CURRENT;
    case D3DTSS_TEXCOORDINDEX:
      // Stage 1 starts with coordinate set 1, for example.
      return stage;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
      return D3DTADDRESS_WRAP;
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
      return D3DTEXF_POINT;
    case D3DTSS_MIPFILTER:
      return D3DTEXF_NONE;
    default:
      return 0;
  }
}

D3DLIGHT8 DefaultLight() {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  // Must not be zero: SetLight refuses such a directional light, but defaults bypass that check.
  light.Direction = {0.0f, 0.0f, 1.0f};
  return light;
}

}  // namespace ardentis::d3d8
