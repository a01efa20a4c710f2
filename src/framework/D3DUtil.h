#pragma once

// Small Direct3D helpers.

#include "platform/d3d8/d3d8.h"

// Clears the whole material and gives diffuse and ambient the colour (R, G, B, A); specular,
// emissive and power stay zero.
void MakeMaterial(D3DMATERIAL8& Material, float R, float G, float B, float A);
