// The software rasterisation stage on the program's load: lighting the fan's vertices under
// the scene's eight lights, and setting up and drawing the small triangles of a disk at the
// detection's distance of 160, textured as the scene textures it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d8/software/Rasterizer.h"
#include "platform/d3d8/software/TransformLighting.h"
#include "support/FanMesh.h"

namespace ardentis::d3d8::software {
namespace {

using testfan::FanIndices;
using testfan::FanVertex;
using testfan::kPi;
constexpr std::uint32_t kWidth = 640, kHeight = 480;

// The scene's state: the camera at `distance`, a disk 2 units to the side, the material and
// the eight lights of the scene.
struct Scene {
  VertexProcessor processor;

  explicit Scene(float distance) {
    LightingState lighting;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    const float d = 1.0f / std::sqrt(3.0f);
    light.Direction = {d, d, -d};
    light.Diffuse = {0, 0.2f, 0.2f, 0};
    lighting.lights.assign(8, light);
    lighting.ambient = 0x00505000;
    lighting.material.Diffuse = lighting.material.Ambient = {1, 1, 1, 0};
    D3DMATRIX world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    world.m[3][0] = 2.0f;
    // Looking along +z from (0, 1, −distance), the D3DX perspective of π/4, 4:3, 1 to 500.
    D3DMATRIX view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    view.m[3][1] = -1.0f;
    view.m[3][2] = distance;
    const float h = 1.0f / std::tan(kPi / 8), w = h / (4.0f / 3.0f);
    const float q = 500.0f / 499.0f;
    const D3DMATRIX projection{{{w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}}};
    processor.Prepare(DescribeVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), world, view,
                      projection, lighting);
  }

  void Shade(const FanVertex& vertex, ShadedVertex& out) const {
    processor.Process(reinterpret_cast<const BYTE*>(&vertex), out);
  }
};

void BM_LitVertex(benchmark::State& state) {
  const std::vector<FanVertex> fan = testfan::ProgramFanVertices(160);
  const Scene scene(160.0f);
  ShadedVertex out[160];
  for (auto _ : state) {
    for (unsigned i = 0; i < 160; ++i) {
      scene.Shade(fan[i], out[i]);
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 160);
}
BENCHMARK(BM_LitVertex);

// A 32 × 32 X8R8G8B8 logo with its full chain.
struct Logo {
  std::vector<std::vector<std::uint32_t>> levels;
  TextureView view;
  Logo() {
    view.format = D3DFMT_X8R8G8B8;
    for (std::uint32_t size = 32; size >= 1; size /= 2) {
      levels.emplace_back(std::size_t{size} * size, 0xFF8060A0u);
    }
    view.levelCount = static_cast<unsigned>(levels.size());
    std::uint32_t size = 32;
    for (unsigned i = 0; i < view.levelCount; ++i, size /= 2) {
      view.levels[i] = {reinterpret_cast<const std::uint8_t*>(levels[i].data()), size, size,
                        size * 4};
    }
  }
};

// One draw call's triangles: 3333 of the 160-vertex fan, shaded vertices given. Argument 0:
// the camera distance; argument 1: textured (the scene's stage states) or not.
void BM_FanTriangles(benchmark::State& state) {
  const float distance = static_cast<float>(state.range(0));
  const bool textured = state.range(1) != 0;
  const std::vector<FanVertex> fan = testfan::ProgramFanVertices(160);
  const std::vector<std::uint16_t> indices = FanIndices(160, 9999);
  const Scene scene(distance);
  std::vector<ShadedVertex> shaded(fan.size());
  for (std::size_t i = 0; i < fan.size(); ++i) {
    scene.Shade(fan[i], shaded[i]);
  }
  std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
  const RenderTarget target{pixels.data(), kWidth, kHeight, kWidth * 4, D3DFMT_X8R8G8B8};
  Logo logo;
  PixelState pixel;
  pixel.stage0 = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
                  D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT};
  pixel.sampler = {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTADDRESS_WRAP,
                   D3DTADDRESS_WRAP};
  pixel.texture = textured ? &logo.view : nullptr;
  Rasterizer raster;
  // Argument 2: the vertices projected to the screen once each (as a vertex cache keeps
  // them) and drawn as pre-transformed triangles, instead of clip-space triangles.
  const bool projected = state.range(2) != 0;
  if (projected) {
    for (ShadedVertex& v : shaded) {
      const float rhw = 1.0f / v.w;
      v.x = kWidth / 2.0f + v.x * rhw * kWidth / 2.0f;
      v.y = kHeight / 2.0f - v.y * rhw * kHeight / 2.0f;
      v.z *= rhw;
      v.w = rhw;
    }
  }
  for (auto _ : state) {
    raster.Begin(target, pixel);
    for (std::size_t t = 0; t < indices.size(); t += 3) {
      const ShadedVertex& a = shaded[indices[t]];
      const ShadedVertex& b = shaded[indices[t + 1]];
      const ShadedVertex& c = shaded[indices[t + 2]];
      if (projected) {
        raster.DrawPretransformedTriangle(a, b, c);
      } else {
        raster.DrawTriangle(a, b, c);
      }
    }
  }
  const RasterCounters& c = raster.Counters();
  state.SetItemsProcessed(static_cast<std::int64_t>(c.trianglesSubmitted));
  state.counters["culled"] =
      static_cast<double>(c.trianglesCulled) / static_cast<double>(c.trianglesSubmitted);
  state.counters["px/tri"] =
      static_cast<double>(c.pixelsWritten) / static_cast<double>(c.trianglesSubmitted);
}
BENCHMARK(BM_FanTriangles)
    ->ArgNames({"distance", "textured", "projected"})
    ->Args({160, 1, 0})
    ->Args({160, 0, 0})
    ->Args({160, 1, 1})
    ->Args({160, 0, 1})
    ->Args({20, 1, 1})
    ->Args({5, 1, 1});

// The overlay: a 50-character line of 12 × 16 glyph quads with the font's states.
void BM_GlyphQuads(benchmark::State& state) {
  std::vector<std::uint16_t> glyphTexels(256 * 256, 0x8FFF);
  TextureView glyphs;
  glyphs.format = D3DFMT_A4R4G4B4;
  glyphs.levelCount = 1;
  glyphs.levels[0] = {reinterpret_cast<const std::uint8_t*>(glyphTexels.data()), 256, 256, 512};
  std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
  const RenderTarget target{pixels.data(), kWidth, kHeight, kWidth * 4, D3DFMT_X8R8G8B8};
  PixelState pixel;
  pixel.alphaBlendEnable = true;
  pixel.srcBlend = D3DBLEND_SRCALPHA;
  pixel.destBlend = D3DBLEND_INVSRCALPHA;
  pixel.alphaTestEnable = true;
  pixel.alphaRef = 8;
  pixel.alphaFunc = D3DCMP_GREATEREQUAL;
  pixel.stage0 = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                  D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE};
  pixel.texture = &glyphs;
  auto vertex = [](float x, float y, float u, float v) {
    return ShadedVertex{x, y, 0.9f, 1.0f, 1, 1, 0, 1, u, v};
  };
  Rasterizer raster;
  for (auto _ : state) {
    raster.Begin(target, pixel);
    for (int i = 0; i < 50; ++i) {
      const float x = 4 + 12.0f * i - 0.5f, y = 4 - 0.5f, w = 12, h = 16;
      const float u0 = 0.05f * (i % 16), v0 = 0.1f, u1 = u0 + w / 256, v1 = v0 + h / 256;
      raster.DrawPretransformedTriangle(vertex(x, y + h, u0, v1), vertex(x, y, u0, v0),
                                        vertex(x + w, y + h, u1, v1));
      raster.DrawPretransformedTriangle(vertex(x + w, y, u1, v0), vertex(x + w, y + h, u1, v1),
                                        vertex(x, y, u0, v0));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(raster.Counters().trianglesSubmitted));
}
BENCHMARK(BM_GlyphQuads);

}  // namespace
}  // namespace ardentis::d3d8::software

BENCHMARK_MAIN();
