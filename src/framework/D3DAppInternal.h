#pragma once

// What the framework's units share among themselves and no one else uses.

#include "framework/D3DApp.h"

namespace ardentis::framework {

// The application WindowProcThunk forwards to: the most recently constructed one, until it
// is destroyed.
extern CD3DApplication* ForwardedApplication;

// Reads the description of back buffer 0 into desc; leaves desc as it was when the device
// hands out no back buffer.
void ReadBackBufferDesc(IDirect3DDevice8* device, D3DSURFACE_DESC* desc);

}  // namespace ardentis::framework
