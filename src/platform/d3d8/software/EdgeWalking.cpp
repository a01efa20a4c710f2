// Edge walking: the edge functions of a set-up triangle with the top-left rule, row by row
// into spans, and the inline path of the tiny triangles of the program's scene.

#include "platform/d3d8/software/Rasterizer.h"

#include <algorithm>
#include <bit>

#include "platform/d3d8/software/RasterStages.h"

namespace ardentis::d3d8::software {

using namespace stages;

std::uint32_t Rasterizer::RasterizeProjected(const ProjectedVertex& a, const ProjectedVertex& b,
                                             const ProjectedVertex& c, std::int64_t area,
                                             std::int32_t minX, std::int32_t maxX,
                                             std::int32_t minY, std::int32_t maxY) {
  const ScreenVertex sa{a.x, a.y, a.rhw, &a.shaded};
  const ScreenVertex sb{b.x, b.y, b.rhw, &b.shaded};
  const ScreenVertex sc{c.x, c.y, c.rhw, &c.shaded};
  return area > 0 ? Rasterize(sa, sb, sc, minX, maxX, minY, maxY)
                  : Rasterize(sa, sc, sb, minX, maxX, minY, maxY);
}

std::uint32_t Rasterizer::Rasterize(const ScreenVertex& a, const ScreenVertex& b,
                                    const ScreenVertex& c, std::int32_t minX, std::int32_t maxX,
                                    std::int32_t minY, std::int32_t maxY) {
  // Edge functions, positive inside; an edge that is not a top or left edge loses the
  // pixels centred exactly on it.
  struct Edge {
    std::int64_t stepX, stepY, row, bias;
  };
  auto makeEdge = [minX, minY](const ScreenVertex& from, const ScreenVertex& to) {
    const std::int64_t dx = to.x - from.x;
    const std::int64_t dy = to.y - from.y;
    const std::int64_t bias = dy < 0 || (dy == 0 && dx > 0) ? 0 : 1;
    const std::int64_t px = (std::int64_t{minX} << kSubpixelBits) - from.x;
    const std::int64_t py = (std::int64_t{minY} << kSubpixelBits) - from.y;
    return Edge{-dy << kSubpixelBits, dx << kSubpixelBits, dx * py - dy * px - bias, bias};
  };
  Edge e0 = makeEdge(a, b);
  Edge e1 = makeEdge(b, c);
  Edge e2 = makeEdge(c, a);

  if (tiny_ && maxX - minX < 4 && maxY - minY < 4 &&
      Max3(a.x, b.x, c.x) - Min3(a.x, b.x, c.x) < kTinyExtent &&
      Max3(a.y, b.y, c.y) - Min3(a.y, b.y, c.y) < kTinyExtent) {
    return RasterizeTiny(a, b, c, minX, maxX, minY, maxY,
                         {e0.row, e1.row, e2.row, e0.stepX, e1.stepX, e2.stepX, e0.stepY, e1.stepY,
                          e2.stepY, e0.bias, e1.bias, e2.bias});
  }

  std::uint32_t written = 0;
  std::uint32_t covered = 0;
  bool planes = false;
  float stepY[7] = {};
  const float* va = start_;
  const float originX = static_cast<float>(a.x) / kSubpixels;
  const float originY = static_cast<float>(a.y) / kSubpixels;
  Span span{};
  auto emit = [&](std::int32_t y, std::int32_t start, std::int32_t count) {
    if (!planes) {
      // Most of the program's triangles cover no pixel centre at all; the attribute planes
      // and the level of detail are worked out only for those that do.
      SetUpPlanes(a, b, c, stepY);
      planes = true;
    }
    span.x = start;
    span.y = y;
    span.count = count;
    const float fx = static_cast<float>(start) - originX;
    const float fy = static_cast<float>(y) - originY;
    for (int k = 0; k < 7; ++k) {
      span.attributes[k] = va[k] + stepX_[k] * fx + stepY[k] * fy;
    }
    written += span_(*this, span);
    covered += static_cast<std::uint32_t>(count);
  };
  const std::int32_t width = maxX - minX + 1;
  if (width <= 64) {
    // Narrow: each row's coverage as a bit mask, without a branch per pixel. The triangle
    // is convex, so the bits of a row are contiguous.
    for (std::int32_t y = minY; y <= maxY; ++y) {
      std::int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
      e0.row += e0.stepY;
      e1.row += e1.stepY;
      e2.row += e2.stepY;
      std::uint64_t mask = 0;
      for (std::int32_t i = 0; i < width; ++i) {
        mask |= static_cast<std::uint64_t>((w0 | w1 | w2) >= 0) << i;
        w0 += e0.stepX;
        w1 += e1.stepX;
        w2 += e2.stepX;
      }
      if (mask != 0) {
        const int first = std::countr_zero(mask);
        emit(y, minX + first, 64 - std::countl_zero(mask) - first);
      }
    }
  } else {
    for (std::int32_t y = minY; y <= maxY; ++y) {
      std::int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
      e0.row += e0.stepY;
      e1.row += e1.stepY;
      e2.row += e2.stepY;
      std::int32_t x = minX;
      while (x <= maxX && (w0 | w1 | w2) < 0) {
        w0 += e0.stepX;
        w1 += e1.stepX;
        w2 += e2.stepX;
        ++x;
      }
      const std::int32_t start = x;
      while (x <= maxX && (w0 | w1 | w2) >= 0) {
        w0 += e0.stepX;
        w1 += e1.stepX;
        w2 += e2.stepX;
        ++x;
      }
      if (x != start) {
        emit(y, start, x - start);
      }
    }
  }
  counters_.pixelsWritten += written;
  counters_.pixelsRejected += covered - written;
  return written;
}

std::uint32_t Rasterizer::RasterizeTiny(const ScreenVertex& a, const ScreenVertex& b,
                                        const ScreenVertex& c, std::int32_t minX, std::int32_t maxX,
                                        std::int32_t minY, std::int32_t maxY,
                                        const TinyEdges& edges) {
  // The program's small triangles under its own pixel state (the logo, linearly filtered and
  // wrapped, modulated by the lit colour, written opaque). The triangle is smaller than
  // kTinyExtent, so its edge values fit 32 bits; the coverage of its box (at most 4 × 4
  // pixel centres) is one mask, worked out without a branch per pixel, and each covered
  // pixel takes its attributes from its edge values, the area-scaled barycentric weights.
  using Vec4i = std::int32_t __attribute__((vector_size(16)));
  const Vec4i columns = {0, 1, 2, 3};
  std::uint32_t mask = 0;
  Vec4i rowStart[3], stepX[3], stepY[3];
  for (int e = 0; e < 3; ++e) {
    stepX[e] = Vec4i{} + static_cast<std::int32_t>(edges.stepX[e]);
    stepY[e] = Vec4i{} + static_cast<std::int32_t>(edges.stepY[e]);
    rowStart[e] = static_cast<std::int32_t>(edges.row[e]) + columns * stepX[e];
  }
  {
    Vec4i w0 = rowStart[0], w1 = rowStart[1], w2 = rowStart[2];
    for (int row = 0; row < 4; ++row) {
      const Vec4i inside = (w0 | w1 | w2) >= 0;  // all bits set in covered lanes
      const std::uint32_t bits = static_cast<std::uint32_t>((inside[0] & 1) | (inside[1] & 2) |
                                                            (inside[2] & 4) | (inside[3] & 8));
      mask |= bits << (row * 4);
      w0 += stepY[0];
      w1 += stepY[1];
      w2 += stepY[2];
    }
  }
  // Only the box's own pixel centres.
  const std::uint32_t columnBits = (1u << (maxX - minX + 1)) - 1;
  const std::uint32_t rowBits = (1u << ((maxY - minY + 1) * 4)) - 1;
  mask &= (columnBits * 0x1111u) & rowBits;
  if (mask == 0) {
    return 0;
  }

  const ShadedVertex& sa = *a.source;
  const ShadedVertex& sb = *b.source;
  const ShadedVertex& sc = *c.source;
  const std::int64_t area =
      std::int64_t{b.x - a.x} * (c.y - a.y) - std::int64_t{c.x - a.x} * (b.y - a.y);
  const float inverseArea = 1.0f / static_cast<float>(area);
  const float pixelArea = static_cast<float>(area) * (1.0f / (kSubpixels * kSubpixels));
  const float uvArea = (sb.u - sa.u) * (sc.v - sa.v) - (sc.u - sa.u) * (sb.v - sa.v);
  sampler_.SelectLevelFromAreas(uvArea, pixelArea);
  const Vec4 colorA{sa.r, sa.g, sa.b, sa.a}, colorB{sb.r, sb.g, sb.b, sb.a},
      colorC{sc.r, sc.g, sc.b, sc.a};
  const Vec4 stqA{sa.u * a.rhw, sa.v * a.rhw, a.rhw, 0}, stqB{sb.u * b.rhw, sb.v * b.rhw, b.rhw, 0},
      stqC{sc.u * c.rhw, sc.v * c.rhw, c.rhw, 0};
  auto* target = static_cast<std::uint8_t*>(target_.pixels);
  std::uint32_t written = 0;
  while (mask != 0) {
    const int bit = std::countr_zero(mask);
    mask &= mask - 1;
    const std::int32_t i = bit & 3, j = bit >> 2;
    // Unbiased edge values: edge a→b weighs c, b→c weighs a, c→a weighs b.
    const float la =
        static_cast<float>(edges.row[1] + edges.bias[1] + i * edges.stepX[1] + j * edges.stepY[1]) *
        inverseArea;
    const float lb =
        static_cast<float>(edges.row[2] + edges.bias[2] + i * edges.stepX[2] + j * edges.stepY[2]) *
        inverseArea;
    const float lc =
        static_cast<float>(edges.row[0] + edges.bias[0] + i * edges.stepX[0] + j * edges.stepY[0]) *
        inverseArea;
    const Vec4 diffuse = colorA * la + colorB * lb + colorC * lc;
    const Vec4 stq = stqA * la + stqB * lb + stqC * lc;
    const float w = 1.0f / stq[2];
    auto* row = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(minY + j) *
                                                              target_.pitch);
    row[minX + i] = Pack32(sampler_.SampleWrapLinear32(stq[0] * w, stq[1] * w) * diffuse);
    ++written;
  }
  counters_.pixelsWritten += written;
  return written;
}

}  // namespace ardentis::d3d8::software
