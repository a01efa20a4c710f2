/*
 * Turns the caller's presentation parameters into a checked Presentation. The values are gathered
 * in a local result, completed from the window and desktop mode when windowed or matched against
 * the mode list when fullscreen, and then held to the format and size limits. Both outputs are
 * written only after the last check, so a refused call leaves them as they were.
 */
#include "platform/d3d8/PresentParameters.h"

#include <algorithm>

#include "platform/d3d8/Adapter.h"

namespace ardentis::d3d8 {

HRESULT ResolvePresentation(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow,
                            const D3DDISPLAYMODE& desktopMode,
                            const std::vector<D3DDISPLAYMODE>& modes, Presentation& presentation) {
  Presentation result;
  result.window = parameters.hDeviceWindow != nullptr ? parameters.hDeviceWindow : focusWindow;
  if (!IsWindow(result.window)) {
    return D3DERR_INVALIDCALL;
  }
  if (parameters.BackBufferCount > 3 || parameters.MultiSampleType != D3DMULTISAMPLE_NONE ||
      parameters.SwapEffect < D3DSWAPEFFECT_DISCARD || parameters.SwapEffect > D3DSWAPEFFECT_COPY) {
    return D3DERR_INVALIDCALL;
  }
  // There is no depth buffer to give.
  if (parameters.EnableAutoDepthStencil) {
    return D3DERR_NOTAVAILABLE;
  }
  result.backBufferCount = std::max<UINT>(parameters.BackBufferCount, 1);
  result.windowed = parameters.Windowed != FALSE;
  result.width = parameters.BackBufferWidth;
  result.height = parameters.BackBufferHeight;
  result.format = parameters.BackBufferFormat;
  if (result.windowed) {
    if (result.format == D3DFMT_UNKNOWN) {
      result.format = desktopMode.Format;
    }
    // The rectangle starts at zero and each side is raised to at least 1, so an empty client area,
    // or a failed GetClientRect, gives a 1 × 1 back buffer.
    RECT client{};
    GetClientRect(result.window, &client);
    if (result.width == 0) {
      result.width = static_cast<UINT>(std::max<LONG>(client.right - client.left, 1));
    }
    if (result.height == 0) {
      result.height = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 1));
    }
  } else {
    // Fullscreen gets no defaults: width, height and format must all equal those of one listed
    // mode, so a size left at 0 is normally refused here.
    bool isMode = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& mode) {
      return mode.Width == result.width && mode.Height == result.height &&
             mode.Format == result.format;
    });
    if (!isMode) {
      return D3DERR_INVALIDCALL;
    }
  }
  if (!IsRenderTargetFormat(result.format) || result.width > kMaxBackBufferSide ||
      result.height > kMaxBackBufferSide) {
    return D3DERR_INVALIDCALL;
  }
  parameters.BackBufferWidth = result.width;
  parameters.BackBufferHeight = result.height;
  parameters.BackBufferFormat = result.format;
  parameters.BackBufferCount = result.backBufferCount;
  presentation = result;
  return D3D_OK;
}

}  // namespace ardentis::d3d8
