/*
 * Fills the capability record from the limits in the header, which the creation checks also use,
 * so that what is reported and what is accepted agree. Only the device type and the adapter
 * ordinal vary between calls.
 */
#include "platform/d3d8/DeviceCaps.h"

namespace ardentis::d3d8 {

D3DCAPS8 FixedFunctionCaps(D3DDEVTYPE type, UINT adapterOrdinal) {
  // The braces zero the whole record, so a capability not set below is reported as absent or 0.
  D3DCAPS8 caps{};
  caps.DeviceType = type;
  caps.AdapterOrdinal = adapterOrdinal;
  caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  caps.SrcBlendCaps = 0x3FF;  // D3DBLEND_ZERO … D3DBLEND_INVDESTCOLOR
  caps.DestBlendCaps = 0x3FF;
  caps.AlphaCmpCaps = 0xFF;  // D3DCMP_NEVER … D3DCMP_ALWAYS
  caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MAGFPOINT |
                           D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureAddressCaps = 0x7;  // wrap, mirror, clamp
  caps.MaxTextureWidth = kMaxTextureSide;
  caps.MaxTextureHeight = kMaxTextureSide;
  caps.MaxTextureBlendStages = 1;  // stage 0; later stages are disabled
  caps.MaxSimultaneousTextures = 1;
  caps.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS;
  caps.MaxActiveLights = kMaxActiveLights;
  caps.MaxStreams = 1;
  caps.MaxStreamStride = kMaxStride;
  caps.MaxPrimitiveCount = kMaxPrimitiveCount;
  // Being above 0xFFFF, this value also lets CheckIndexBufferCreation accept D3DFMT_INDEX32 when
  // it is passed there as maxVertexIndex.
  caps.MaxVertexIndex = kMaxVertexIndex;
  caps.FVFCaps = 1;  // one texture coordinate set
  return caps;
}

}  // namespace ardentis::d3d8
