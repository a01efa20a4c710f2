#include "tune/Tuner.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <variant>

#include "tune/BatchOrder.h"
#include "tune/CacheOrder.h"
#include "tune/Candidates.h"
#include "tune/LatticeOrder.h"
#include "tune/TriangleOrder.h"

namespace ardentis::tune {

namespace {

// The entries of a classic cache, 0 for the other models.
std::uint32_t CacheSize(const reuse::ReuseModel& model) {
  if (const auto* fifo = std::get_if<reuse::FifoConfig>(&model)) {
    return static_cast<std::uint32_t>(fifo->size);
  }
  if (const auto* lru = std::get_if<reuse::LruConfig>(&model)) {
    return static_cast<std::uint32_t>(lru->size);
  }
  return 0;
}

}  // namespace

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TuneResult Tune(const TuneInput& input, const TuneTarget& target, const Clock& clock,
                const Progress& progress) {
  const std::span<const std::uint32_t> original = input.indices.first(input.indices.size() / 3 * 3);
  TuneResult result;

  // An order as it can be written: the original's triangles, rotated where that is allowed.
  auto realise =
      [&](std::vector<std::uint32_t> order) -> std::optional<std::vector<std::uint32_t>> {
    if (input.faceOf.empty()) {
      if (!MatchTriangles(original, order)) {
        return std::nullopt;
      }
      return order;
    }
    const auto triangles = MatchTriangles(original, order);
    if (!triangles) {
      return std::nullopt;
    }
    return Gather(original, KeepFacesTogether(*triangles, input.faceOf));
  };
  auto add = [&](std::string name, const std::function<std::vector<std::uint32_t>()>& make) {
    if (progress) {
      progress(name);
    }
    const double start = clock();
    std::optional<std::vector<std::uint32_t>> order = realise(make());
    const double seconds = clock() - start;
    if (!order) {
      return;  // not a reordering of the mesh: not a candidate
    }
    Candidate candidate{std::move(name), std::move(*order), 0, seconds};
    candidate.shaded = target.Shaded(candidate.indices);
    result.candidates.push_back(std::move(candidate));
  };
  auto best = [&]() -> const std::vector<std::uint32_t>& {
    return std::min_element(
               result.candidates.begin(), result.candidates.end(),
               [](const Candidate& a, const Candidate& b) { return a.shaded < b.shaded; })
        ->indices;
  };

  const std::uint32_t vertices = input.vertexCount;
  add("input", [&] { return std::vector<std::uint32_t>(original.begin(), original.end()); });
  add("meshopt_optimizeVertexCache", [&] { return MeshoptVertexCache(original, vertices); });
  add("meshopt_optimizeVertexCacheStrip",
      [&] { return MeshoptVertexCacheStrip(original, vertices); });

  // FIFO sizes: each classic cache's, and sizes that fit each batch.
  std::set<std::uint32_t> fifoSizes;
  std::vector<reuse::BatchConfig> batches;
  for (const LayoutModel& scored : target.layouts) {
    if (const std::uint32_t size = CacheSize(scored.model); size != 0) {
      fifoSizes.insert(size);
    }
    if (const auto* given = std::get_if<reuse::BatchConfig>(&scored.model)) {
      // A draw longer than the whole-draw limit is cut as if there were none, so the two
      // layouts' models often ask for the same order.
      reuse::BatchConfig cut = *given;
      if (cut.wholeDrawIndices != 0 && original.size() > cut.wholeDrawIndices) {
        cut.wholeDrawIndices = 0;
        cut.range = false;
        cut.rangeFromZero = false;
      }
      const reuse::BatchConfig* batch = &cut;
      if (std::find(batches.begin(), batches.end(), *batch) == batches.end()) {
        batches.push_back(*batch);
      }
      const std::uint32_t distinct =
          batch->maxDistinct != 0 ? batch->maxDistinct : batch->maxIndices;
      fifoSizes.insert(std::clamp<std::uint32_t>(distinct / 2, 3, 64));
      fifoSizes.insert(std::clamp<std::uint32_t>(distinct, 3, 64));
    }
  }
  if (fifoSizes.empty()) {
    fifoSizes.insert(16);
  }
  for (const std::uint32_t size : fifoSizes) {
    add("meshopt_optimizeVertexCacheFifo:" + std::to_string(size),
        [&] { return MeshoptVertexCacheFifo(original, vertices, size); });
  }
  for (const reuse::BatchConfig& batch : batches) {
    const std::uint32_t distinct = batch.maxDistinct != 0 ? batch.maxDistinct : batch.maxIndices;
    add("meshopt_buildMeshlets:" + std::to_string(batch.maxIndices / 3) + "," +
            std::to_string(std::min<std::uint32_t>(distinct, 255)),
        [&] { return MeshoptMeshlets(original, vertices, batch.maxIndices / 3, distinct); });
  }
  for (const reuse::BatchConfig& batch : batches) {
    const std::string name = batches.size() == 1 ? "ardentis" : "ardentis:" + batch.Settings();
    // Which triangles share a batch, then their order inside it for the batch's cache.
    auto improve = [&](std::span<const std::uint32_t> order) {
      return OrderForBatchCache(ImproveBatches(order, vertices, batch), vertices, batch);
    };
    add(name, [&] { return improve(BatchPatchOrder(original, vertices, batch)); });
    // Patches seeded in meshoptimizer's order, which starts where its locality does.
    const std::vector<std::uint32_t> local = result.candidates[1].indices;
    add(name + "+meshopt_seeds", [&] { return improve(BatchPatchOrder(local, vertices, batch)); });
    // Hexagons, where the mesh is a regular lattice.
    if (HexagonForBatch(batch)) {
      add(name + "+lattice", [&]() -> std::vector<std::uint32_t> {
        const std::vector<std::uint32_t> tiled = LatticeOrder(original, vertices, batch);
        return tiled.empty() ? tiled : improve(tiled);  // empty: no lattice, no candidate
      });
    }
    // The best order so far, improved for this batch as well.
    const std::vector<std::uint32_t> start = best();
    add(name + "+best", [&] { return improve(start); });
  }

  // A classic cache: the best order so far, reordered greedily for that cache.
  for (const LayoutModel& scored : target.layouts) {
    reuse::BatchCacheConfig cache;
    if (const auto* fifo = std::get_if<reuse::FifoConfig>(&scored.model)) {
      cache = {reuse::BatchCacheConfig::Policy::kFifo, fifo->size};
    } else if (const auto* lru = std::get_if<reuse::LruConfig>(&scored.model)) {
      cache = {reuse::BatchCacheConfig::Policy::kLru, lru->size};
    } else {
      continue;
    }
    const std::vector<std::uint32_t> start = best();
    add("ardentis:" + reuse::FormatReuseModel(scored.model),
        [&] { return OrderForCache(start, vertices, cache); });
  }

  for (std::size_t c = 1; c < result.candidates.size(); ++c) {
    if (result.candidates[c].shaded < result.candidates[result.chosen].shaded) {
      result.chosen = c;
    }
  }
  return result;
}

}  // namespace ardentis::tune
