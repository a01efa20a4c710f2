/*
 * Fills a Direct3D material so that diffuse and ambient light reflect one colour.
 */
#include "framework/D3DUtil.h"

#include <cstring>

void MakeMaterial(D3DMATERIAL8& Material, float R, float G, float B, float A) {
  std::memset(&Material, 0, sizeof(Material));
  Material.Diffuse = D3DCOLORVALUE{R, G, B, A};
  Material.Ambient = D3DCOLORVALUE{R, G, B, A};
}
