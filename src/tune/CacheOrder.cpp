#include "tune/CacheOrder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "reuse/BatchCache.h"
#include "reuse/DrawShape.h"

namespace ardentis::tune {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Where the model starts each batch of `indices`: the triangle numbers, the end last. Empty
// when the draw's range is shaded whole (no order does better than another).
std::vector<std::uint32_t> BatchStarts(std::span<const std::uint32_t> indices,
                                       const reuse::BatchConfig& config) {
  reuse::BatchReuse model(config);
  model.BeginDraw(reuse::DrawShape::Of(indices));
  if (model.Shaded() != 0) {
    return {};
  }
  const std::uint32_t count = static_cast<std::uint32_t>(indices.size() / 3);
  std::vector<std::uint32_t> starts;
  for (std::uint32_t t = 0; t < count; ++t) {
    const std::uint64_t before = model.Batches();
    model.Triangle(indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
    if (model.Batches() != before) {
      starts.push_back(t);
    }
  }
  starts.push_back(count);
  return starts;
}

// Shaded vertices of one batch's triangles in the cache.
std::uint64_t BatchMisses(reuse::BatchCache& cache, std::span<const std::uint32_t> batch) {
  cache.Clear();
  std::uint64_t misses = 0;
  for (const std::uint32_t v : batch) {
    misses += !cache.Access(v);
  }
  return misses;
}

// The batch's triangles ordered by their corners, lowest first; each keeps its corners.
std::vector<std::uint32_t> InIndexOrder(std::span<const std::uint32_t> batch) {
  std::vector<std::array<std::uint32_t, 3>> keys(batch.size() / 3);
  std::vector<std::uint32_t> triangles(keys.size());
  for (std::uint32_t t = 0; t < keys.size(); ++t) {
    keys[t] = {batch[3 * t], batch[3 * t + 1], batch[3 * t + 2]};
    std::sort(keys[t].begin(), keys[t].end());
    triangles[t] = t;
  }
  std::stable_sort(triangles.begin(), triangles.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  std::vector<std::uint32_t> out;
  out.reserve(batch.size());
  for (const std::uint32_t t : triangles) {
    out.insert(out.end(), batch.begin() + 3 * t, batch.begin() + 3 * t + 3);
  }
  return out;
}

// A guess at what the cache holds, cheap to ask: slot by slot for a direct-mapped cache, by
// age in insertions for FIFO (exact) and LRU (an estimate, counting uses as insertions).
class CacheGuess {
 public:
  CacheGuess(const reuse::BatchCacheConfig& config, std::uint32_t vertexCount)
      : direct_(config.policy == reuse::BatchCacheConfig::Policy::kDirect),
        lru_(config.policy == reuse::BatchCacheConfig::Policy::kLru),
        entries_(config.entries),
        slots_(direct_ ? config.entries : 0, kNone),
        stamps_(direct_ ? 0 : vertexCount, kNone) {}

  void Clear() {
    std::fill(slots_.begin(), slots_.end(), kNone);
    for (const std::uint32_t v : touched_) {
      stamps_[v] = kNone;
    }
    touched_.clear();
  }

  bool Holds(std::uint32_t v) const {
    if (direct_) {
      return slots_[v % entries_] == v;
    }
    return stamps_[v] != kNone && now_ - stamps_[v] < entries_;
  }

  // The vertex a miss on `v` pushes out, kNone for none (or unknown).
  std::uint32_t Evicts(std::uint32_t v) const { return direct_ ? slots_[v % entries_] : kNone; }

  void Access(std::uint32_t v) {
    if (direct_) {
      slots_[v % entries_] = v;
      return;
    }
    if (Holds(v) && !lru_) {
      return;
    }
    if (stamps_[v] == kNone) {
      touched_.push_back(v);
    }
    stamps_[v] = now_++;
  }

 private:
  bool direct_;
  bool lru_;
  std::uint32_t entries_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint32_t> stamps_;
  std::vector<std::uint32_t> touched_;
  std::uint32_t now_ = 0;
};

// Orders one batch's triangles (three indices each) greedily for the cache.
class BatchGreedy {
 public:
  BatchGreedy(const reuse::BatchCacheConfig& config, std::uint32_t vertexCount)
      : guess_(config, vertexCount), remaining_(vertexCount, 0), offsets_(vertexCount + 1, 0) {}

  std::vector<std::uint32_t> Order(std::span<const std::uint32_t> batch) {
    const std::uint32_t count = static_cast<std::uint32_t>(batch.size() / 3);
    guess_.Clear();
    // Each vertex's triangles in the batch.
    for (const std::uint32_t v : batch) {
      ++remaining_[v];
    }
    vertices_.clear();
    for (const std::uint32_t v : batch) {
      if (offsets_[v] == 0) {
        vertices_.push_back(v);
        offsets_[v] = 1;  // marks it seen; set properly below
      }
    }
    std::uint32_t at = 0;
    for (const std::uint32_t v : vertices_) {
      offsets_[v] = at;
      at += remaining_[v];
    }
    byVertex_.assign(at, 0);
    fill_.clear();
    for (const std::uint32_t v : vertices_) {
      fill_.push_back(offsets_[v]);
      slot_[v] = static_cast<std::uint32_t>(fill_.size() - 1);
    }
    for (std::uint32_t t = 0; t < count; ++t) {
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = batch[3 * t + k];
        // A triangle that names a vertex twice is listed once for it.
        if (k > 0 && v == batch[3 * t])
          continue;
        if (k > 1 && v == batch[3 * t + 1])
          continue;
        byVertex_[fill_[slot_[v]]++] = t;
      }
    }
    placed_.assign(count, false);

    std::vector<std::uint32_t> order;
    order.reserve(batch.size());
    std::uint32_t scan = 0;
    std::vector<std::uint32_t> recent;  // corners of the last triangles placed
    for (std::uint32_t n = 0; n < count; ++n) {
      std::uint32_t best = kNone;
      std::uint64_t bestScore = std::numeric_limits<std::uint64_t>::max();
      auto consider = [&](std::uint32_t t) {
        if (placed_[t]) {
          return;
        }
        const std::uint64_t score = Score(batch, t);
        if (score < bestScore || (score == bestScore && t < best)) {
          best = t;
          bestScore = score;
        }
      };
      for (const std::uint32_t v : recent) {
        for (std::uint32_t i = offsets_[v]; i < fill_[slot_[v]]; ++i) {
          consider(byVertex_[i]);
        }
      }
      if (best == kNone) {
        // Nothing next to what was just placed: the first triangle left, in the old order.
        while (placed_[scan]) {
          ++scan;
        }
        best = scan;
      }
      placed_[best] = true;
      const std::uint32_t* t = &batch[3 * best];
      for (int k = 0; k < 3; ++k) {
        guess_.Access(t[k]);
        --remaining_[t[k]];
        order.push_back(t[k]);
      }
      recent.assign(t, t + 3);
    }
    for (const std::uint32_t v : vertices_) {
      offsets_[v] = 0;
    }
    return order;
  }

 private:
  // Lower is better: misses and evictions of vertices still needed first, then vertices left
  // with the fewest uses to come, so the batch finishes what it started.
  std::uint64_t Score(std::span<const std::uint32_t> batch, std::uint32_t t) const {
    const std::uint32_t* c = &batch[3 * t];
    std::uint64_t misses = 0;
    std::uint64_t evictions = 0;
    std::uint64_t left = 0;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = c[k];
      left += remaining_[v];
      if (guess_.Holds(v)) {
        continue;
      }
      ++misses;
      const std::uint32_t gone = guess_.Evicts(v);
      if (gone != kNone && gone != v) {
        const std::uint32_t usesHere = (c[0] == gone) + (c[1] == gone) + (c[2] == gone);
        evictions += remaining_[gone] > usesHere;
      }
    }
    return ((misses + evictions) << 32) + left;
  }

  CacheGuess guess_;
  std::vector<std::uint32_t> remaining_;  // uses of each vertex still to place
  std::vector<std::uint32_t> offsets_;    // of each vertex's triangles in byVertex_
  std::vector<std::uint32_t> slot_ = std::vector<std::uint32_t>(offsets_.size(), 0);
  std::vector<std::uint32_t> fill_;
  std::vector<std::uint32_t> byVertex_;
  std::vector<std::uint32_t> vertices_;
  std::vector<bool> placed_;
};

}  // namespace

std::vector<std::uint32_t> OrderForBatchCache(std::span<const std::uint32_t> indices,
                                              std::uint32_t vertexCount,
                                              const reuse::BatchConfig& config) {
  std::vector<std::uint32_t> order(indices.begin(), indices.begin() + indices.size() / 3 * 3);
  if (config.cache.policy == reuse::BatchCacheConfig::Policy::kAll || order.empty()) {
    return order;
  }
  const std::vector<std::uint32_t> starts = BatchStarts(order, config);
  reuse::BatchCache cache(config.cache);
  BatchGreedy greedy(config.cache, vertexCount);
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    const std::span<std::uint32_t> batch =
        std::span<std::uint32_t>(order).subspan(3 * starts[b], 3 * (starts[b + 1] - starts[b]));
    // The greedy order from the batch as it is and from its triangles in index order, where
    // two vertices a cache's size apart, sharing a direct-mapped slot, come far apart too.
    const std::vector<std::uint32_t> indexOrder = InIndexOrder(batch);
    std::uint64_t fewest = BatchMisses(cache, batch);
    for (const std::vector<std::uint32_t>& candidate :
         {greedy.Order(batch), indexOrder, greedy.Order(indexOrder)}) {
      if (const std::uint64_t misses = BatchMisses(cache, candidate); misses < fewest) {
        fewest = misses;
        std::copy(candidate.begin(), candidate.end(), batch.begin());
      }
    }
  }
  return order;
}

std::vector<std::uint32_t> OrderForCache(std::span<const std::uint32_t> indices,
                                         std::uint32_t vertexCount,
                                         const reuse::BatchCacheConfig& cache) {
  const std::span<const std::uint32_t> whole = indices.first(indices.size() / 3 * 3);
  if (cache.policy == reuse::BatchCacheConfig::Policy::kAll || whole.empty()) {
    return {whole.begin(), whole.end()};
  }
  return BatchGreedy(cache, vertexCount).Order(whole);
}

}  // namespace ardentis::tune
