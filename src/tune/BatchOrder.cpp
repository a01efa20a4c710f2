#include "tune/BatchOrder.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "tune/TriangleOrder.h"

namespace ardentis::tune {

namespace {

// Triangles by vertex, one entry per corner.
struct Corners {
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> triangles;

  Corners(std::span<const std::uint32_t> indices, std::uint32_t vertexCount)
      : offsets(std::size_t{vertexCount} + 1, 0), triangles(indices.size()) {
    for (const std::uint32_t v : indices) {
      ++offsets[v + 1];
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
      offsets[v + 1] += offsets[v];
    }
    std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t k = 0; k < indices.size(); ++k) {
      triangles[fill[indices[k]]++] = static_cast<std::uint32_t>(k / 3);
    }
  }

  std::span<const std::uint32_t> Of(std::uint32_t v) const {
    return std::span<const std::uint32_t>(triangles).subspan(offsets[v],
                                                             offsets[v + 1] - offsets[v]);
  }
};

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
  const Corners corners(indices, vertexCount);

  std::vector<bool> used(count, false);
  std::vector<std::uint32_t> vertexBatch(vertexCount, 0);  // batch number + 1 holding it
  std::vector<std::uint32_t> triangleBatch(count, 0);      // batch number + 1 of inBatch
  std::vector<std::uint8_t> inBatch(count, 0);             // corners already in the batch
  // Triangles by corners in the batch (1 to 3), oldest first so that patches grow round.
  std::array<std::vector<std::uint32_t>, 4> buckets;
  std::array<std::size_t, 4> heads{};
  // Triangles next to earlier batches: the next seeds, oldest first.
  std::vector<std::uint32_t> frontier;
  std::size_t frontierHead = 0;
  std::uint32_t scan = 0;

  std::vector<std::uint32_t> order;
  order.reserve(count);
  std::uint32_t batch = 0;
  std::uint32_t batchTriangles = 0;
  std::uint32_t batchDistinct = 0;

  auto add = [&](std::uint32_t t) {
    used[t] = true;
    order.push_back(t);
    ++batchTriangles;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = indices[3 * t + k];
      if (vertexBatch[v] == batch + 1) {
        continue;
      }
      vertexBatch[v] = batch + 1;
      ++batchDistinct;
      for (const std::uint32_t u : corners.Of(v)) {
        if (used[u]) {
          continue;
        }
        if (triangleBatch[u] != batch + 1) {
          triangleBatch[u] = batch + 1;
          inBatch[u] = 0;
        }
        const std::uint8_t held = ++inBatch[u];
        buckets[std::min<std::uint8_t>(held, 3)].push_back(u);
        frontier.push_back(u);
      }
    }
  };
  // New vertices `t` brings into the batch.
  auto newVertices = [&](std::uint32_t t) {
    std::uint32_t fresh = 0;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = indices[3 * t + k];
      bool repeat = false;
      for (int m = 0; m < k; ++m) {
        repeat = repeat || indices[3 * t + m] == v;
      }
      fresh += !repeat && vertexBatch[v] != batch + 1;
    }
    return fresh;
  };
  auto nextSeed = [&]() -> std::int64_t {
    while (frontierHead < frontier.size()) {
      const std::uint32_t t = frontier[frontierHead++];
      if (!used[t]) {
        return t;
      }
    }
    while (scan < count && used[scan]) {
      ++scan;
    }
    return scan < count ? std::int64_t{scan} : -1;
  };

  while (order.size() < count) {
    for (int k = 0; k < 4; ++k) {
      buckets[k].clear();
      heads[k] = 0;
    }
    batchTriangles = 0;
    batchDistinct = 0;
    const std::int64_t seed = nextSeed();
    if (seed < 0) {
      break;
    }
    add(static_cast<std::uint32_t>(seed));
    while (batchTriangles < limits.triangles) {
      std::int64_t next = -1;
      for (int k = 3; k >= 1 && next < 0; --k) {
        auto& bucket = buckets[k];
        while (heads[k] < bucket.size()) {
          const std::uint32_t t = bucket[heads[k]];
          // Taken, or waiting in a fuller bucket.
          if (used[t] || std::min<std::uint8_t>(inBatch[t], 3) != k) {
            ++heads[k];
            continue;
          }
          if (batchDistinct + newVertices(t) > limits.distinct) {
            break;  // the fuller buckets are empty: nothing else fits better
          }
          next = t;
          ++heads[k];
          break;
        }
      }
      if (next < 0) {
        // Nothing touches the patch: jump to a new seed while a whole triangle fits.
        if (batchDistinct + 3 > limits.distinct) {
          break;
        }
        next = nextSeed();
        if (next < 0) {
          break;
        }
      }
      add(static_cast<std::uint32_t>(next));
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
  const Corners corners(order, vertexCount);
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
