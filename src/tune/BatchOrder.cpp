#include "tune/BatchOrder.h"

#include <algorithm>
#include <array>
#include <queue>
#include <unordered_map>

#include "tune/TriangleOrder.h"
#include "tune/TrianglesByVertex.h"

namespace ardentis::tune {

namespace {

struct Limits {
  std::uint32_t triangles;  // per batch
  std::uint32_t distinct;   // per batch
};

Limits LimitsOf(const reuse::BatchConfig& config) {
  const std::uint32_t triangles = std::max<std::uint32_t>(config.maxIndices / 3, 1);
  const std::uint32_t distinct = config.maxDistinct != 0 ? config.maxDistinct : 3 * triangles;
  return {triangles, std::max<std::uint32_t>(distinct, 3)};
}

// A draw the model reuses whole has one order as good as another.
bool ReusedWhole(const reuse::BatchConfig& config, std::size_t indexCount) {
  return config.wholeDrawIndices != 0 && indexCount <= config.wholeDrawIndices;
}

}  // namespace

std::vector<std::uint32_t> BatchPatchOrder(std::span<const std::uint32_t> indices,
                                           std::uint32_t vertexCount,
                                           const reuse::BatchConfig& config) {
  indices = indices.first(indices.size() / 3 * 3);
  const std::uint32_t count = static_cast<std::uint32_t>(indices.size() / 3);
  if (ReusedWhole(config, indices.size())) {
    return {indices.begin(), indices.end()};
  }
  const Limits limits = LimitsOf(config);
  const TrianglesByVertex corners(indices, vertexCount);

  std::vector<bool> used(count, false);
  std::vector<std::uint32_t> vertexBatch(vertexCount, 0);  // batch number + 1 holding it
  std::vector<std::uint32_t> live(vertexCount, 0);         // corners of triangles not placed
  for (const std::uint32_t v : indices) {
    ++live[v];
  }
  std::uint32_t batch = 0;
  std::uint32_t batchTriangles = 0;
  std::uint32_t batchDistinct = 0;

  // New vertices `t` brings into the batch.
  auto fresh = [&](std::uint32_t t) {
    std::uint32_t n = 0;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = indices[3 * t + k];
      const bool repeat = (k > 0 && v == indices[3 * t]) || (k > 1 && v == indices[3 * t + 1]);
      n += !repeat && vertexBatch[v] != batch + 1;
    }
    return n;
  };
  // Fewest new vertices first; of those bringing one, the one whose vertex also completes the
  // most other triangles; then the oldest, so that the patch grows round and leaves no gaps.
  auto inBatch = [&](std::uint32_t v) { return vertexBatch[v] == batch + 1; };
  auto key = [&](std::uint32_t t) {
    const std::uint32_t n = fresh(t);
    if (n != 1) {
      return std::uint64_t{n} * 8;
    }
    // One new vertex: better where it also completes other triangles around it.
    std::uint32_t v = indices[3 * t];
    for (int k = 0; k < 3; ++k) {
      if (!inBatch(indices[3 * t + k])) {
        v = indices[3 * t + k];
      }
    }
    std::uint32_t completes = 0;
    for (const std::uint32_t u : corners.Of(v)) {
      if (u == t || used[u]) {
        continue;
      }
      bool all = true;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t w = indices[3 * u + k];
        all = all && (w == v || inBatch(w));
      }
      completes += all;
    }
    return std::uint64_t{8} + 7 - std::min<std::uint32_t>(completes, 7);
  };
  struct Entry {
    std::uint64_t key;
    std::uint64_t age;
    std::uint32_t triangle;
    bool operator<(const Entry& other) const {
      return key != other.key ? key > other.key : age > other.age;
    }
  };
  std::priority_queue<Entry> queue;
  std::uint64_t age = 0;
  // Triangles next to the last batch, to seed the next one: the one on the edge of what is
  // left (its vertices have the fewest triangles still to place), so that no islands remain.
  std::vector<std::uint32_t> border;
  std::uint32_t scan = 0;

  std::vector<std::uint32_t> order;
  order.reserve(count);
  auto add = [&](std::uint32_t t) {
    used[t] = true;
    order.push_back(t);
    ++batchTriangles;
    for (int k = 0; k < 3; ++k) {
      --live[indices[3 * t + k]];
    }
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = indices[3 * t + k];
      if (vertexBatch[v] == batch + 1) {
        continue;
      }
      vertexBatch[v] = batch + 1;
      ++batchDistinct;
      for (const std::uint32_t u : corners.Of(v)) {
        if (!used[u]) {
          queue.push({key(u), age++, u});
        }
      }
    }
  };
  auto nextSeed = [&]() -> std::int64_t {
    std::int64_t best = -1;
    std::uint64_t bestLeft = UINT64_MAX;
    for (const std::uint32_t t : border) {
      const std::uint64_t left =
          live[indices[3 * t]] + live[indices[3 * t + 1]] + live[indices[3 * t + 2]];
      if (!used[t] && left < bestLeft) {
        best = t;
        bestLeft = left;
      }
    }
    if (best >= 0) {
      return best;
    }
    while (scan < count && used[scan]) {
      ++scan;
    }
    return scan < count ? std::int64_t{scan} : -1;
  };

  while (order.size() < count) {
    batchTriangles = 0;
    batchDistinct = 0;
    const std::int64_t seed = nextSeed();
    if (seed < 0) {
      break;
    }
    add(static_cast<std::uint32_t>(seed));
    while (batchTriangles < limits.triangles) {
      std::int64_t next = -1;
      while (!queue.empty()) {
        const Entry top = queue.top();
        if (used[top.triangle]) {
          queue.pop();
          continue;
        }
        const std::uint64_t now = key(top.triangle);
        if (now != top.key) {
          queue.pop();
          queue.push({now, top.age, top.triangle});
          continue;
        }
        if (batchDistinct + now > limits.distinct) {
          break;  // the best does not fit, nor anything after it
        }
        next = top.triangle;
        queue.pop();
        break;
      }
      if (next < 0) {
        if (!queue.empty() || batchDistinct + 3 > limits.distinct) {
          break;
        }
        // Nothing touches the patch: start another piece of it while a triangle fits.
        next = nextSeed();
        if (next < 0) {
          break;
        }
      }
      add(static_cast<std::uint32_t>(next));
    }
    // What the patch leaves around it seeds the next one.
    border.clear();
    while (!queue.empty()) {
      if (!used[queue.top().triangle]) {
        border.push_back(queue.top().triangle);
      }
      queue.pop();
    }
    ++batch;
  }
  return Gather(indices, order);
}

namespace {

// The batches of an order as the model cuts it, with each batch's vertices counted, so that
// a swap of two triangles is counted by the two batches alone.
class BatchSwaps {
 public:
  BatchSwaps(std::vector<std::uint32_t>& indices, Limits limits)
      : indices_(indices), limits_(limits) {
    const std::size_t count = indices_.size() / 3;
    batchOf_.resize(count);
    std::size_t p = 0;
    while (p < count) {
      const std::uint32_t b = static_cast<std::uint32_t>(starts_.size());
      starts_.push_back(static_cast<std::uint32_t>(p));
      counts_.emplace_back();
      distinct_.push_back(0);
      std::uint32_t taken = 0;
      while (p < count && taken < limits_.triangles) {
        const std::uint32_t fresh = Fresh(b, &indices_[3 * p]);
        if (taken > 0 && distinct_[b] + fresh > limits_.distinct) {
          break;
        }
        Add(b, &indices_[3 * p]);
        batchOf_[p] = b;
        ++taken;
        ++p;
      }
    }
    starts_.push_back(static_cast<std::uint32_t>(count));
  }

  std::size_t Batches() const { return distinct_.size(); }
  std::uint32_t BatchOf(std::size_t position) const { return batchOf_[position]; }
  std::uint32_t Distinct(std::uint32_t b) const { return distinct_[b]; }
  std::uint32_t Count(std::uint32_t b, std::uint32_t v) const {
    const auto found = counts_[b].find(v);
    return found == counts_[b].end() ? 0 : found->second;
  }

  // Swaps the triangles at positions p and q (in different batches) when that shades fewer
  // vertices and leaves every cut where it was; says whether it did.
  bool TrySwap(std::size_t p, std::size_t q) {
    const std::uint32_t i = batchOf_[p];
    const std::uint32_t j = batchOf_[q];
    const std::int64_t before = std::int64_t{distinct_[i]} + distinct_[j];
    Swap(p, q);
    const std::int64_t after = std::int64_t{distinct_[i]} + distinct_[j];
    if (after < before && distinct_[i] <= limits_.distinct && distinct_[j] <= limits_.distinct &&
        CutHolds(i) && CutHolds(j) && (i == 0 || CutHolds(i - 1)) && (j == 0 || CutHolds(j - 1))) {
      return true;
    }
    Swap(p, q);
    return false;
  }

 private:
  std::uint32_t Fresh(std::uint32_t b, const std::uint32_t* t) const {
    std::uint32_t fresh = 0;
    for (int k = 0; k < 3; ++k) {
      const bool repeat = (k > 0 && t[k] == t[0]) || (k > 1 && t[k] == t[1]);
      fresh += !repeat && Count(b, t[k]) == 0;
    }
    return fresh;
  }
  void Add(std::uint32_t b, const std::uint32_t* t) {
    for (int k = 0; k < 3; ++k) {
      distinct_[b] += counts_[b][t[k]]++ == 0;
    }
  }
  void Remove(std::uint32_t b, const std::uint32_t* t) {
    for (int k = 0; k < 3; ++k) {
      distinct_[b] -= --counts_[b][t[k]] == 0;
    }
  }
  void Swap(std::size_t p, std::size_t q) {
    const std::uint32_t i = batchOf_[p];
    const std::uint32_t j = batchOf_[q];
    Remove(i, &indices_[3 * p]);
    Remove(j, &indices_[3 * q]);
    std::swap_ranges(indices_.begin() + 3 * p, indices_.begin() + 3 * p + 3,
                     indices_.begin() + 3 * q);
    Add(i, &indices_[3 * p]);
    Add(j, &indices_[3 * q]);
  }
  // The model still ends batch b where it ends now: it is full, or the next one's first
  // triangle would take it past the distinct limit.
  bool CutHolds(std::uint32_t b) const {
    const std::uint32_t size = starts_[b + 1] - starts_[b];
    if (b + 1 >= Batches() || size >= limits_.triangles) {
      return true;
    }
    return distinct_[b] + Fresh(b, &indices_[3 * starts_[b + 1]]) > limits_.distinct;
  }

  std::vector<std::uint32_t>& indices_;
  Limits limits_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> batchOf_;
  std::vector<std::unordered_map<std::uint32_t, std::uint32_t>> counts_;
  std::vector<std::uint32_t> distinct_;
};

}  // namespace

std::vector<std::uint32_t> ImproveBatches(std::span<const std::uint32_t> indices,
                                          std::uint32_t vertexCount,
                                          const reuse::BatchConfig& config, int passes) {
  std::vector<std::uint32_t> order(indices.begin(), indices.begin() + indices.size() / 3 * 3);
  if (ReusedWhole(config, order.size()) || order.empty()) {
    return order;
  }
  BatchSwaps swaps(order, LimitsOf(config));
  if (swaps.Batches() < 2) {
    return order;
  }
  const std::size_t count = order.size() / 3;
  // Where each triangle is now, and the triangles at each vertex, by position.
  std::vector<std::uint32_t> positions(count);
  for (std::uint32_t p = 0; p < count; ++p) {
    positions[p] = p;
  }
  const TrianglesByVertex corners(order, vertexCount);
  std::vector<std::uint32_t> triangleAt(count);  // original triangle number at each position
  for (std::uint32_t p = 0; p < count; ++p) {
    triangleAt[p] = p;
  }
  for (int pass = 0; pass < passes; ++pass) {
    std::size_t improved = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const std::uint32_t i = swaps.BatchOf(p);
      const std::uint32_t* t = &order[3 * p];
      // Only a triangle with a vertex that no other triangle of its batch uses can gain.
      if (swaps.Count(i, t[0]) > 1 && swaps.Count(i, t[1]) > 1 && swaps.Count(i, t[2]) > 1) {
        continue;
      }
      bool moved = false;
      for (int k = 0; k < 3 && !moved; ++k) {
        const std::uint32_t v = order[3 * p + k];
        for (const std::uint32_t u : corners.Of(v)) {
          const std::uint32_t q = positions[u];
          if (swaps.BatchOf(q) == i) {
            continue;
          }
          if (swaps.TrySwap(p, q)) {
            std::swap(triangleAt[p], triangleAt[q]);
            positions[triangleAt[p]] = static_cast<std::uint32_t>(p);
            positions[triangleAt[q]] = q;
            ++improved;
            moved = true;
            break;
          }
        }
      }
    }
    if (improved == 0) {
      break;
    }
  }
  return order;
}

}  // namespace ardentis::tune
