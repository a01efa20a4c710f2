// Clipping: outcodes against the near and far planes and the guard band, and the polygons
// left of a triangle that crosses them.

#include "platform/d3d8/software/Rasterizer.h"

#include <cmath>

#include "platform/d3d8/software/RasterStages.h"

namespace ardentis::d3d8::software {

using namespace stages;

namespace {

// The planes of the clip volume a vertex lies outside of.
inline unsigned ClipOutcode(const ShadedVertex& v, float xMin, float xMax, float yMin, float yMax) {
  // The bounds are scaled by w instead of dividing by it, so the test also works where w is zero
  // or negative. A vertex exactly on a plane is inside, as in DrawClipped. NaN fails these
  // comparisons and would look inside, so callers must rule it out first.
  return (v.z < 0.0f ? kNear : 0u) | (v.z > v.w ? kFar : 0u) | (v.x < xMin * v.w ? kLeft : 0u) |
         (v.x > xMax * v.w ? kRight : 0u) | (v.y < yMin * v.w ? kTop : 0u) |
         (v.y > yMax * v.w ? kBottom : 0u);
}

// Mixes before the perspective divide, where colour and texture coordinates are still linear along
// the edge, so a cut vertex keeps perspective-correct values.
ShadedVertex Lerp(const ShadedVertex& a, const ShadedVertex& b, float t) {
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w), mix(a.r, b.r),
          mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a), mix(a.u, b.u), mix(a.v, b.v)};
}
}  // namespace

unsigned Rasterizer::Outcode(const ShadedVertex& v) const {
  return ClipOutcode(v, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
}

std::uint32_t Rasterizer::DrawTriangle(const ShadedVertex& a, const ShadedVertex& b,
                                       const ShadedVertex& c) {
  ++counters_.trianglesSubmitted;
  if (!ready_) {
    return 0;
  }
  // Only positions are checked; colours and texture coordinates pass as they are.
  if (!AllFinite(a.x, a.y, a.z, a.w) || !AllFinite(b.x, b.y, b.z, b.w) ||
      !AllFinite(c.x, c.y, c.z, c.w)) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  const unsigned ca = ClipOutcode(a, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
  const unsigned cb = ClipOutcode(b, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
  const unsigned cc = ClipOutcode(c, guardXMin_, guardXMax_, guardYMin_, guardYMax_);
  // All three corners lie beyond the same plane, so nothing can be visible. Corners beyond
  // different planes go on to the clipper, even if nothing is left there.
  if ((ca & cb & cc) != 0) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  if ((ca | cb | cc) != 0) {
    return DrawClipped(a, b, c, ca | cb | cc);
  }
  ScreenVertex sa, sb, sc;
  // The planes still admit w = 0 when x, y and z are zero too, so the projection's result has to
  // be checked.
  if (!Project(a, sa) || !Project(b, sb) || !Project(c, sc)) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  return SetUpAndDraw(sa, sb, sc, Facing::kCull);
}

// Here x and y are already pixels and w holds the reciprocal of the clip-space w. Triangles near
// the screen skip projection entirely.
std::uint32_t Rasterizer::DrawPretransformedTriangle(const ShadedVertex& a, const ShadedVertex& b,
                                                     const ShadedVertex& c) {
  ++counters_.trianglesSubmitted;
  if (!ready_) {
    return 0;
  }
  const ShadedVertex* corners[3] = {&a, &b, &c};
  // Within the guard band, with a usable rhw; NaN fails every comparison.
  auto near = [](const ShadedVertex& v) {
    // The single & evaluates the four tests without branching. The upper limit on w rejects
    // infinity.
    return (std::fabs(v.x) <= kGuard) & (std::fabs(v.y) <= kGuard) & (v.w > 0.0f) &
           (v.w <= std::numeric_limits<float>::max());
  };
  if (near(a) & near(b) & near(c)) {
    ScreenVertex s[3];
    for (int i = 0; i < 3; ++i) {
      const ShadedVertex& v = *corners[i];
      // Keeps a pointer to the caller's vertex, which must stay alive until the triangle is drawn.
      s[i] = {ToSubpixels(v.x), ToSubpixels(v.y), v.w, &v};
    }
    return SetUpAndDraw(s[0], s[1], s[2], Facing::kCull);
  }
  for (const ShadedVertex* v : corners) {
    // z takes no part in this path, so a zero fills the fourth argument.
    if (!AllFinite(v->x, v->y, v->w, 0.0f) || !(v->w > 0.0f)) {
      ++counters_.trianglesClippedAway;
      return 0;
    }
  }
  // Beyond the guard band: back to clip space, where the band is cut off like the planes of a
  // transformed triangle.
  ShadedVertex h[3];
  unsigned codes = 0, common = kAllPlanes;
  for (int i = 0; i < 3; ++i) {
    const ShadedVertex& v = *corners[i];
    const float w = 1.0f / v.w;
    h[i] = v;
    // Undoes the viewport mapping, then multiplies by w to undo the divide: a w of 0.5 coming in
    // gives a clip-space w of 2. The y difference is reversed because screen y grows downwards.
    h[i].x = (v.x - offsetX_) / scaleX_ * w;
    h[i].y = (offsetY_ - v.y) / scaleY_ * w;
    h[i].z = 0.0f;
    h[i].w = w;
    // The near and far bits are masked off, so only the guard band can reject or cut these
    // triangles.
    const unsigned code = Outcode(h[i]) & kGuardPlanes;
    codes |= code;
    common &= code;
  }
  if (common != 0) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  return DrawClipped(h[0], h[1], h[2], codes);
}

// Cuts the polygon by one plane after another, swapping two buffers. A convex polygon gains at
// most one vertex per plane, so kMaxPolygon must allow for three corners plus one for each plane.
std::uint32_t Rasterizer::DrawClipped(const ShadedVertex& a, const ShadedVertex& b,
                                      const ShadedVertex& c, unsigned planes) {
  ShadedVertex buffers[2][kMaxPolygon + 1];
  ShadedVertex* in = buffers[0];
  ShadedVertex* out = buffers[1];
  in[0] = a;
  in[1] = b;
  in[2] = c;
  unsigned count = 3;
  for (unsigned p = 0; p < kPlaneCount && count >= 3; ++p) {
    const unsigned plane = 1u << p;
    // New vertices lie between old ones, so a plane with no corner outside it cannot be crossed
    // later and is skipped.
    if ((planes & plane) == 0) {
      continue;
    }
    // Signed distance, not negative inside, matching the comparisons in ClipOutcode.
    auto distance = [this, plane](const ShadedVertex& v) {
      switch (plane) {
        case kNear:
          return v.z;
        case kFar:
          return v.w - v.z;
        case kLeft:
          return v.x - guardXMin_ * v.w;
        case kRight:
          return guardXMax_ * v.w - v.x;
        case kTop:
          return v.y - guardYMin_ * v.w;
        default:
          return guardYMax_ * v.w - v.y;
      }
    };
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i) {
      const ShadedVertex& from = in[i];
      const ShadedVertex& to = in[(i + 1) % count];
      const float d0 = distance(from);
      const float d1 = distance(to);
      if (d0 >= 0.0f) {
        out[kept++] = from;
      }
      if ((d0 >= 0.0f) != (d1 >= 0.0f)) {
        // The signs differ, so the divisor cannot be zero. With d0 = 3 and d1 = −1 the cut is at t
        // = 0.75. Adding it after the kept corner preserves the winding.
        out[kept++] = Lerp(from, to, d0 / (d0 - d1));
      }
    }
    std::swap(in, out);
    count = kept;
  }
  if (count < 3) {
    ++counters_.trianglesClippedAway;
    return 0;
  }
  ScreenVertex screen[kMaxPolygon + 1];
  for (unsigned i = 0; i < count; ++i) {
    if (!Project(in[i], screen[i])) {
      ++counters_.trianglesClippedAway;
      return 0;
    }
  }
  // The polygon is convex and in front of the eye, so it keeps the triangle's winding; cull
  // it as a whole, then draw the fan of its pieces.
  std::int64_t twiceArea = 0;
  for (unsigned i = 0; i < count; ++i) {
    const ScreenVertex& p = screen[i];
    const ScreenVertex& n = screen[(i + 1) % count];
    // Shoelace sum in 64 bits, so the products cannot overflow. Corners (0, 0), (16, 0), (0, 16)
    // run clockwise on screen and give +256.
    twiceArea += std::int64_t{p.x} * n.y - std::int64_t{n.x} * p.y;
  }
  if (twiceArea == 0) {
    ++counters_.trianglesSetUp;
    return 0;
  }
  const bool clockwise = twiceArea > 0;  // y grows downwards
  if ((state_.cullMode == D3DCULL_CCW && !clockwise) ||
      (state_.cullMode == D3DCULL_CW && clockwise)) {
    ++counters_.trianglesCulled;
    return 0;
  }
  // Each piece gets the whole polygon's facing, so a sliver distorted by rounding to subpixels is
  // not judged on its own.
  const Facing facing = clockwise ? Facing::kClockwise : Facing::kCounterClockwise;
  std::uint32_t written = 0;
  // Five corners give the pieces 0-1-2, 0-2-3 and 0-3-4.
  for (unsigned i = 1; i + 1 < count; ++i) {
    written += SetUpAndDraw(screen[0], screen[i], screen[i + 1], facing);
  }
  return written;
}

}  // namespace ardentis::d3d8::software
