#pragma once

// The checks and defaults that device creation and Reset apply to D3DPRESENT_PARAMETERS.

#include <vector>

#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

struct Presentation {
  HWND window = nullptr;  // where Present shows the back buffer
  bool windowed = true;
  UINT width = 0;
  UINT height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT backBufferCount = 1;
};

// The largest back buffer side accepted.
constexpr UINT kMaxBackBufferSide = 8192;

// Checks the parameters and fills what they leave open: the window's client size for a windowed
// back buffer of size 0, the desktop format for D3DFMT_UNKNOWN, one back buffer for a count of
// 0. The filled values are written back into parameters, as callers of CreateDevice and Reset
// expect. A fullscreen size and format must be one of the modes.
HRESULT ResolvePresentation(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow,
                            const D3DDISPLAYMODE& desktopMode,
                            const std::vector<D3DDISPLAYMODE>& modes, Presentation& presentation);

}  // namespace ardentis::d3d8
