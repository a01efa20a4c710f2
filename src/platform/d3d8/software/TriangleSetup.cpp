// Triangle set-up: projection to snapped screen positions, culling, the bounding box, and the
// attribute steps of a triangle.

#include "platform/d3d8/software/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/d3d8/software/RasterStages.h"

namespace ardentis::d3d8::software {

using namespace stages;

// Finds how each of seven attributes changes per pixel in x and y, with start_ holding their
// values at corner a. The corners must not lie on one line, as the area is a divisor; SetUpAndDraw
// turns such triangles away.
void Rasterizer::SetUpPlanes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                             float stepY[7]) {
  const float ex1 = static_cast<float>(b.x - a.x) / kSubpixels;
  const float ey1 = static_cast<float>(b.y - a.y) / kSubpixels;
  const float ex2 = static_cast<float>(c.x - a.x) / kSubpixels;
  const float ey2 = static_cast<float>(c.y - a.y) / kSubpixels;
  const float pixelArea = ex1 * ey2 - ex2 * ey1;
  const float inverseArea = 1.0f / pixelArea;
  const ShadedVertex& sa = *a.source;
  const ShadedVertex& sb = *b.source;
  const ShadedVertex& sc = *c.source;
  // Texture coordinates are multiplied by 1/w to make them linear on the screen; colours are not,
  // so they are interpolated without perspective.
  const float va[7] = {sa.r, sa.g, sa.b, sa.a, sa.u * a.rhw, sa.v * a.rhw, a.rhw};
  const float vb[7] = {sb.r, sb.g, sb.b, sb.a, sb.u * b.rhw, sb.v * b.rhw, b.rhw};
  const float vc[7] = {sc.r, sc.g, sc.b, sc.a, sc.u * c.rhw, sc.v * c.rhw, c.rhw};
  start_[0] = va[0];
  start_[1] = va[1];
  start_[2] = va[2];
  start_[3] = va[3];
  start_[4] = va[4];
  start_[5] = va[5];
  start_[6] = va[6];
  for (int k = 0; k < 7; ++k) {
    const float d1 = vb[k] - va[k];
    const float d2 = vc[k] - va[k];
    // With b 4 pixels right of a, c 2 pixels below, and an attribute 1 higher at b only, this
    // gives (1 · 2 - 0) / 8 = 0.25 per pixel.
    stepX_[k] = (d1 * ey2 - d2 * ey1) * inverseArea;
    stepY[k] = (d2 * ex1 - d1 * ex2) * inverseArea;
  }
  if (textured_) {
    // Twice the triangle's area in texture space, matching the doubled pixelArea, so their ratio
    // is that of the true areas.
    const float uvArea = (sb.u - sa.u) * (sc.v - sa.v) - (sc.u - sa.u) * (sb.v - sa.v);
    sampler_.SelectLevelFromAreas(uvArea, pixelArea);
  }
}

bool Rasterizer::Project(const ShadedVertex& v, ScreenVertex& out) const {
  // Written as a negated comparison so that a NaN fails as well; the limit tests below do the
  // same.
  if (!(v.w > 0.0f)) {
    return false;
  }
  const float rhw = 1.0f / v.w;
  const float x = offsetX_ + v.x * rhw * scaleX_;
  // Clip space has y up and the screen has y down, hence the minus.
  const float y = offsetY_ - v.y * rhw * scaleY_;
  if (!(std::fabs(x) <= kProjectedLimit) || !(std::fabs(y) <= kProjectedLimit)) {
    return false;
  }
  // Keeps a pointer to v, which must live until the triangle is drawn.
  out = {ToSubpixels(x), ToSubpixels(y), rhw, &v};
  return true;
}

// Returns what Rasterize returns, or 0 if nothing is drawn. kCull applies the cull mode to the
// snapped area; the other two facings only reject triangles whose snapped winding no longer
// matches.
std::uint32_t Rasterizer::SetUpAndDraw(const ScreenVertex& a, const ScreenVertex& b0,
                                       const ScreenVertex& c0, Facing facing) {
  const ScreenVertex* pb = &b0;
  const ScreenVertex* pc = &c0;
  // Twice the signed area in 1/65536 pixel²; positive runs clockwise on the screen.
  std::int64_t area =
      std::int64_t{b0.x - a.x} * (c0.y - a.y) - std::int64_t{c0.x - a.x} * (b0.y - a.y);
  switch (facing) {
    case Facing::kCull:
      if ((state_.cullMode == D3DCULL_CCW && area < 0) ||
          (state_.cullMode == D3DCULL_CW && area > 0)) {
        ++counters_.trianglesCulled;
        return 0;
      }
      break;
    case Facing::kClockwise:
      if (area <= 0) {
        return 0;  // a sliver that snapping turned over
      }
      break;
    case Facing::kCounterClockwise:
      if (area >= 0) {
        return 0;
      }
      break;
  }
  // Counted before the zero-area test, so degenerate triangles that weren't culled are included.
  ++counters_.trianglesSetUp;
  if (area == 0) {
    return 0;
  }
  if (area < 0) {
    // Exchanging two corners reverses the winding, so everything after this sees a clockwise
    // triangle with positive area.
    std::swap(pb, pc);
    area = -area;
  }
  const ScreenVertex& b = *pb;
  const ScreenVertex& c = *pc;

  // Pixels whose centres the bounding box holds, cut to the viewport.
  const std::int32_t minX =
      std::max(x0_, (std::min({a.x, b.x, c.x}) + (1 << kSubpixelBits) - 1) >> kSubpixelBits);
  // The low edge rounds up and the high edge down, with centres on whole coordinates: x from 2.25
  // to 5.75 covers pixels 3 to 5.
  const std::int32_t maxX = std::min(x1_ - 1, std::max({a.x, b.x, c.x}) >> kSubpixelBits);
  const std::int32_t minY =
      std::max(y0_, (std::min({a.y, b.y, c.y}) + (1 << kSubpixelBits) - 1) >> kSubpixelBits);
  const std::int32_t maxY = std::min(y1_ - 1, std::max({a.y, b.y, c.y}) >> kSubpixelBits);
  // Also true for a sliver that falls between pixel centres.
  if (minX > maxX || minY > maxY) {
    return 0;
  }
  return Rasterize(a, b, c, minX, maxX, minY, maxY);
}

// Projects a vertex once so that triangles sharing it can reuse the result.
void Rasterizer::ProjectVertex(const ShadedVertex& v, ProjectedVertex& out) const {
  // The caller may pass out.shaded itself as v, which needs no copy.
  if (&out.shaded != &v) {
    out.shaded = v;
  }
  // Set first so that each early return leaves the vertex marked for clipping; x, y and rhw are
  // set only when clip ends as 0.
  out.clip = 1;
  // Exactly the conditions under which DrawTriangle projects a corner without clipping.
  if (!ready_ || !AllFinite(v.x, v.y, v.z, v.w) || Outcode(v) != 0 || !(v.w > 0.0f)) {
    return;
  }
  const float rhw = 1.0f / v.w;
  const float x = offsetX_ + v.x * rhw * scaleX_;
  const float y = offsetY_ - v.y * rhw * scaleY_;
  if (!(std::fabs(x) <= kProjectedLimit) || !(std::fabs(y) <= kProjectedLimit)) {
    return;
  }
  out.x = ToSubpixels(x);
  out.y = ToSubpixels(y);
  out.rhw = rhw;
  out.clip = 0;
}

}  // namespace ardentis::d3d8::software
