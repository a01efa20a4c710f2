#include "tune/LatticeOrder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "tune/BatchOrder.h"
#include "tune/TriangleOrder.h"
#include "tune/TrianglesByVertex.h"

namespace ardentis::tune {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Triangles a batch may take beyond its hexagon, where no hexagon holds exactly a batch.
constexpr std::uint32_t kMaxFill = 3;

// A lattice point, in the basis of two lattice edges 120° apart; their sum is the third
// direction.
struct Point {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const Point&) const = default;
};

Point operator+(Point p, Point q) {
  return {p.x + q.x, p.y + q.y};
}
Point operator-(Point p, Point q) {
  return {p.x - q.x, p.y - q.y};
}

// The edge turned a sixth of a turn: where a triangle's third corner lies from its first,
// given the edge from its first corner to its second.
Point Turned(Point edge) {
  return {edge.x - edge.y, edge.x};
}

bool Degenerate(const std::uint32_t* t) {
  return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// Vertices no chart may hold: inner vertices without six triangles, where the lattice bends,
// and vertices on an edge of more than two triangles.
std::vector<bool> IrregularVertices(std::span<const std::uint32_t> indices,
                                    std::uint32_t vertexCount, const TrianglesByVertex& corners) {
  std::vector<bool> irregular(vertexCount, false);
  std::vector<std::uint32_t> ends;
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    ends.clear();
    for (const std::uint32_t t : corners.Of(v)) {
      if (Degenerate(&indices[3 * t])) {
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        if (indices[3 * t + k] != v) {
          ends.push_back(indices[3 * t + k]);
        }
      }
    }
    if (ends.empty()) {
      continue;
    }
    std::sort(ends.begin(), ends.end());
    bool border = false;
    bool shared = false;  // an edge of more than two triangles
    for (std::size_t i = 0; i < ends.size();) {
      std::size_t j = i;
      while (j < ends.size() && ends[j] == ends[i]) {
        ++j;
      }
      border = border || j - i == 1;
      shared = shared || j - i > 2;
      i = j;
    }
    irregular[v] = shared || (!border && ends.size() != 12);
  }
  return irregular;
}

// The mesh developed onto the lattice: the chart of each triangle (kNone when none) and three
// times its centre in the chart's lattice coordinates.
struct Charts {
  std::vector<std::uint32_t> chart;
  std::vector<Point> centre3;
};

Charts Develop(std::span<const std::uint32_t> indices, std::uint32_t vertexCount,
               const TrianglesByVertex& corners) {
  const std::uint32_t count = static_cast<std::uint32_t>(indices.size() / 3);
  Charts charts{std::vector<std::uint32_t>(count, kNone), std::vector<Point>(count)};

  // Triangles a chart may take: none at an irregular vertex.
  const std::vector<bool> irregular = IrregularVertices(indices, vertexCount, corners);
  std::vector<bool> chartable(count, false);
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::uint32_t* c = &indices[3 * t];
    chartable[t] = !Degenerate(c) && !irregular[c[0]] && !irregular[c[1]] && !irregular[c[2]];
  }
  // Each vertex's distance from the nearest vertex that is not inside the chartable part.
  constexpr std::uint32_t kFar = kNone;
  std::vector<std::uint32_t> depth(vertexCount, kFar);
  std::vector<std::uint32_t> queue;
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    std::uint32_t inside = 0;
    bool outside = false;
    for (const std::uint32_t t : corners.Of(v)) {
      inside += chartable[t];
      outside = outside || !chartable[t];
    }
    if (inside == 0) {
      continue;
    }
    if (outside || inside != 6) {
      depth[v] = 0;
      queue.push_back(v);
    }
  }
  for (std::size_t q = 0; q < queue.size(); ++q) {
    for (const std::uint32_t t : corners.Of(queue[q])) {
      if (!chartable[t]) {
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t w = indices[3 * t + k];
        if (depth[w] == kFar) {
          depth[w] = depth[queue[q]] + 1;
          queue.push_back(w);
        }
      }
    }
  }
  // Charts start from the deepest vertices: the lattice fits best far from where it bends.
  // (A vertex no border reaches, as on a torus, is deepest of all.)
  std::vector<std::uint32_t> starts;
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    const auto around = corners.Of(v);
    const bool inChart =
        std::any_of(around.begin(), around.end(), [&](std::uint32_t t) { return chartable[t]; });
    if (inChart && depth[v] >= 2) {
      starts.push_back(v);
    }
  }
  std::stable_sort(starts.begin(), starts.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return depth[a] > depth[b]; });

  std::vector<Point> at(vertexCount);
  std::vector<std::uint32_t> placedIn(vertexCount, kNone);  // chart holding at[v]
  std::vector<std::uint32_t> queuedIn(count, kNone);
  std::uint32_t chart = 0;
  for (const std::uint32_t start : starts) {
    std::uint32_t seed = kNone;
    for (const std::uint32_t t : corners.Of(start)) {
      if (chartable[t] && charts.chart[t] == kNone) {
        seed = t;
        break;
      }
    }
    if (seed == kNone) {
      continue;
    }
    auto placed = [&](std::uint32_t v) { return placedIn[v] == chart; };
    auto place = [&](std::uint32_t v, Point p) {
      at[v] = p;
      placedIn[v] = chart;
      for (const std::uint32_t t : corners.Of(v)) {
        if (chartable[t] && charts.chart[t] == kNone && queuedIn[t] != chart) {
          queuedIn[t] = chart;
          queue.push_back(t);
        }
      }
    };
    auto take = [&](std::uint32_t t) {
      charts.chart[t] = chart;
      const std::uint32_t* c = &indices[3 * t];
      charts.centre3[t] = at[c[0]] + at[c[1]] + at[c[2]];
    };
    queue.clear();
    const std::uint32_t* s = &indices[3 * seed];
    place(s[0], {0, 0});  // queues the seed too, taken once its corners are placed
    place(s[1], {1, 0});
    place(s[2], Turned({1, 0}));
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::uint32_t t = queue[q];
      const std::uint32_t* c = &indices[3 * t];
      const int known = placed(c[0]) + placed(c[1]) + placed(c[2]);
      if (known < 2) {
        queuedIn[t] = kNone;  // queued again when a second corner is placed
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t first = c[k];
        const std::uint32_t second = c[(k + 1) % 3];
        const std::uint32_t third = c[(k + 2) % 3];
        if (!placed(first) || !placed(second)) {
          continue;
        }
        const Point want = at[first] + Turned(at[second] - at[first]);
        if (!placed(third)) {
          place(third, want);
          take(t);
        } else if (at[third] == want) {
          take(t);
        }
        break;  // else the chart meets itself out of step: a seam
      }
    }
    ++chart;
  }
  return charts;
}

// The tile of the hexagon's tiling holding a point given three times over, as (i, j) in the
// tiling's periods u = (a + b, b) and w = (b, b + c); the hexagon's corners are (0, 0),
// (a, 0), (a + b, b), (a + b, b + c), (b, b + c) and (0, c).
std::pair<std::int64_t, std::int64_t> TileOf(Point p3, const LatticeHexagon& hexagon) {
  const std::int64_t a = hexagon.a;
  const std::int64_t b = hexagon.b;
  const std::int64_t c = hexagon.c;
  const std::array<Point, 6> corners{Point{0, 0},         Point{a, 0},     Point{a + b, b},
                                     Point{a + b, b + c}, Point{b, b + c}, Point{0, c}};
  auto inside = [&](Point q3) {
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const Point from = corners[k];
      const Point edge = corners[(k + 1) % corners.size()] - from;
      if (edge.x * (q3.y - 3 * from.y) - edge.y * (q3.x - 3 * from.x) < 0) {
        return false;
      }
    }
    return true;
  };
  const Point u{a + b, b};
  const Point w{b, b + c};
  const std::int64_t area = u.x * w.y - u.y * w.x;
  auto floorDiv = [](std::int64_t n, std::int64_t d) {
    return n >= 0 ? n / d : -((-n + d - 1) / d);
  };
  const std::int64_t i0 = floorDiv(p3.x * w.y - p3.y * w.x, 3 * area);
  const std::int64_t j0 = floorDiv(u.x * p3.y - u.y * p3.x, 3 * area);
  // The nearest translates first: the point is nearly always in one of them.
  static constexpr std::array<std::pair<int, int>, 25> kSteps = [] {
    std::array<std::pair<int, int>, 25> steps{};
    std::size_t n = 0;
    for (int ring = 0; ring <= 2; ++ring) {
      for (int di = -ring; di <= ring; ++di) {
        for (int dj = -ring; dj <= ring; ++dj) {
          if (std::max(di < 0 ? -di : di, dj < 0 ? -dj : dj) == ring) {
            steps[n++] = {di, dj};
          }
        }
      }
    }
    return steps;
  }();
  for (const auto& [di, dj] : kSteps) {
    const std::int64_t i = i0 + di;
    const std::int64_t j = j0 + dj;
    if (inside({p3.x - 3 * (i * u.x + j * w.x), p3.y - 3 * (i * u.y + j * w.y)})) {
      return {i, j};
    }
  }
  return {i0, j0};  // not reached: the hexagon's translates cover the plane
}

// The triangles of whole hexagons, in rows, and the rest.
struct Tiling {
  std::vector<std::uint32_t> whole;
  std::vector<std::uint32_t> rest;
};

Tiling Tile(std::span<const std::uint32_t> indices, const Charts& charts,
            const LatticeHexagon& hexagon) {
  const std::uint32_t count = static_cast<std::uint32_t>(indices.size() / 3);
  // Sorted by chart, row and column, packed in one key; a tile beyond what the key holds is
  // left to the patches.
  constexpr std::int64_t kSpan = std::int64_t{1} << 20;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> tiled;
  Tiling tiling;
  for (std::uint32_t t = 0; t < count; ++t) {
    if (charts.chart[t] == kNone || charts.chart[t] >= (1u << 23)) {
      tiling.rest.push_back(t);
      continue;
    }
    const auto [i, j] = TileOf(charts.centre3[t], hexagon);
    if (i <= -kSpan / 2 || i >= kSpan / 2 || j <= -kSpan / 2 || j >= kSpan / 2) {
      tiling.rest.push_back(t);
      continue;
    }
    const std::uint64_t key = std::uint64_t{charts.chart[t]} << 40 |
                              static_cast<std::uint64_t>(j + kSpan / 2) << 20 |
                              static_cast<std::uint64_t>(i + kSpan / 2);
    tiled.push_back({key, t});
  }
  std::sort(tiled.begin(), tiled.end());
  std::vector<std::uint32_t> vertices;
  for (std::size_t first = 0; first < tiled.size();) {
    std::size_t end = first;
    while (end < tiled.size() && tiled[end].first == tiled[first].first) {
      ++end;
    }
    vertices.clear();
    for (std::size_t k = first; k < end; ++k) {
      const std::uint32_t* c = &indices[3 * tiled[k].second];
      vertices.insert(vertices.end(), c, c + 3);
    }
    std::sort(vertices.begin(), vertices.end());
    const std::size_t distinct = std::unique(vertices.begin(), vertices.end()) - vertices.begin();
    // A whole hexagon, not pieces of two sheets of a chart that overlaps itself.
    const bool whole = end - first == hexagon.Triangles() && distinct == hexagon.Vertices();
    for (std::size_t k = first; k < end; ++k) {
      (whole ? tiling.whole : tiling.rest).push_back(tiled[k].second);
    }
    first = end;
  }
  return tiling;
}

// The whole hexagons of `tiling`, `size` triangles each, each filled up to a batch with `fill`
// triangles that no hexagon takes: those with the most corners in it first, else the next one
// left. Where nothing is left to fill with, that hexagon and the ones after it go back to
// `left`, for the patches.
std::vector<std::uint32_t> FilledHexagons(std::span<const std::uint32_t> indices,
                                          std::uint32_t vertexCount,
                                          const TrianglesByVertex& corners, const Tiling& tiling,
                                          std::size_t size, std::uint32_t fill,
                                          std::vector<bool>& left) {
  if (fill == 0) {
    return tiling.whole;
  }
  std::vector<std::uint32_t> order;
  std::vector<std::size_t> tileOf(vertexCount, SIZE_MAX);  // the last hexagon holding it
  std::size_t next = 0;
  for (std::size_t first = 0; first + size <= tiling.whole.size(); first += size) {
    for (std::size_t p = first; p < first + size; ++p) {
      for (int c = 0; c < 3; ++c) {
        tileOf[indices[3 * tiling.whole[p] + c]] = first;
      }
    }
    std::vector<std::uint32_t> taken;
    for (std::uint32_t k = 0; k < fill; ++k) {
      std::uint32_t chosen = kNone;
      std::uint32_t mostShared = 0;
      for (std::size_t p = first; p < first + size; ++p) {
        for (int c = 0; c < 3; ++c) {
          for (const std::uint32_t t : corners.Of(indices[3 * tiling.whole[p] + c])) {
            if (!left[t]) {
              continue;
            }
            std::uint32_t shared = 0;
            for (int i = 0; i < 3; ++i) {
              shared += tileOf[indices[3 * t + i]] == first;
            }
            if (shared > mostShared) {
              chosen = t;
              mostShared = shared;
            }
          }
        }
      }
      while (chosen == kNone && next < tiling.rest.size()) {
        if (left[tiling.rest[next]]) {
          chosen = tiling.rest[next];
        }
        ++next;
      }
      if (chosen == kNone) {
        break;
      }
      left[chosen] = false;
      taken.push_back(chosen);
    }
    if (taken.size() < fill) {
      for (const std::uint32_t t : taken) {
        left[t] = true;
      }
      for (std::size_t p = first; p < tiling.whole.size(); ++p) {
        left[tiling.whole[p]] = true;
      }
      break;
    }
    order.insert(order.end(), tiling.whole.begin() + first, tiling.whole.begin() + first + size);
    order.insert(order.end(), taken.begin(), taken.end());
  }
  return order;
}

}  // namespace

std::optional<LatticeHexagon> HexagonFor(std::uint32_t triangles, std::uint32_t maxVertices) {
  if (triangles % 2 != 0) {
    return std::nullopt;
  }
  // triangles / 2 = ab + bc + ca with a <= b <= c, so c = (triangles / 2 - ab) / (a + b).
  const std::uint32_t half = triangles / 2;
  std::optional<LatticeHexagon> best;
  for (std::uint32_t a = 1; 3 * a * a <= half; ++a) {
    for (std::uint32_t b = a; a * b + b * (a + b) <= half; ++b) {
      if ((half - a * b) % (a + b) != 0) {
        continue;
      }
      const LatticeHexagon hexagon{a, b, (half - a * b) / (a + b)};
      if (hexagon.Vertices() <= maxVertices &&
          (!best || a + b + hexagon.c < best->a + best->b + best->c)) {
        best = hexagon;
      }
    }
  }
  return best;
}

std::optional<LatticeHexagon> HexagonForBatch(const reuse::BatchConfig& config) {
  const std::uint32_t triangles = std::max<std::uint32_t>(config.maxIndices / 3, 1);
  const std::uint32_t distinct = config.maxDistinct != 0 ? config.maxDistinct : 3 * triangles;
  for (std::uint32_t fill = 0; fill <= kMaxFill && fill < triangles; ++fill) {
    // A filling triangle brings at most three vertices of its own.
    if (distinct >= 3 * fill) {
      if (auto hexagon = HexagonFor(triangles - fill, distinct - 3 * fill)) {
        return hexagon;
      }
    }
  }
  return std::nullopt;
}

std::vector<std::uint32_t> LatticeOrder(std::span<const std::uint32_t> indices,
                                        std::uint32_t vertexCount,
                                        const reuse::BatchConfig& config) {
  indices = indices.first(indices.size() / 3 * 3);
  const std::uint32_t triangles = std::max<std::uint32_t>(config.maxIndices / 3, 1);
  const std::optional<LatticeHexagon> hexagon = HexagonForBatch(config);
  if (!hexagon || indices.size() / 3 < triangles ||
      (config.wholeDrawIndices != 0 && indices.size() <= config.wholeDrawIndices)) {
    return {};
  }
  const TrianglesByVertex corners(indices, vertexCount);
  const Charts charts = Develop(indices, vertexCount, corners);
  // The hexagon in each of its three turns: the tiling with the most triangles in whole
  // hexagons.
  const LatticeHexagon& h = *hexagon;
  Tiling best;
  for (const LatticeHexagon& turn :
       {h, LatticeHexagon{h.b, h.c, h.a}, LatticeHexagon{h.c, h.a, h.b}}) {
    Tiling tiling = Tile(indices, charts, turn);
    if (tiling.whole.size() > best.whole.size()) {
      best = std::move(tiling);
    }
  }
  if (best.whole.empty()) {
    return {};
  }
  std::vector<bool> left(indices.size() / 3, false);  // not in a whole hexagon, nor taken yet
  for (const std::uint32_t t : best.rest) {
    left[t] = true;
  }
  std::vector<std::uint32_t> order = FilledHexagons(indices, vertexCount, corners, best,
                                                    h.Triangles(), triangles - h.Triangles(), left);
  // The rest in patches after the hexagons.
  std::vector<std::uint32_t> restTriangles;
  for (std::uint32_t t = 0; t < left.size(); ++t) {
    if (left[t]) {
      restTriangles.push_back(t);
    }
  }
  const std::vector<std::uint32_t> rest = Gather(indices, restTriangles);
  const auto patched = MatchTriangles(rest, BatchPatchOrder(rest, vertexCount, config));
  for (const std::uint32_t r : *patched) {
    order.push_back(restTriangles[r]);
  }
  return Gather(indices, order);
}

}  // namespace ardentis::tune
