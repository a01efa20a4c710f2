/*
 * Builds index streams from a few numbers and records the shaded count each one drew in one
 * layout. Count looks a stream up among the recorded draws before asking the counter, and
 * Reproduces later replays the recorded streams through a model. A failed draw latches: Count then
 * gives nothing more, while the counts already made stay on record.
 */
#include "analysis/LayoutProbes.h"

#include "reuse/ModelRun.h"

namespace ardentis::analysis {

namespace {

void PadToTriangles(std::vector<std::uint32_t>& indices, std::uint32_t with) {
  while (indices.size() % 3 != 0) {
    indices.push_back(with);
  }
}

}  // namespace

// Writes whole triangles only: an indexCount of 8 gives two triangles, one below 3 an empty
// stream.
std::vector<std::uint32_t> RepeatedTriangle(std::uint32_t indexCount, std::uint32_t a,
                                            std::uint32_t b, std::uint32_t c) {
  std::vector<std::uint32_t> indices;
  indices.reserve(indexCount);
  for (std::uint32_t i = 0; i + 3 <= indexCount; i += 3) {
    indices.insert(indices.end(), {a, b, c});
  }
  return indices;
}

std::vector<std::uint32_t> CycleProbe(std::uint32_t vertices) {
  std::vector<std::uint32_t> indices;
  // The closing 0 and at most two indices of padding: 4 vertices give 0 1 2 3 0 0.
  indices.reserve(vertices + 3);
  for (std::uint32_t v = 0; v < vertices; ++v) {
    indices.push_back(v);
  }
  indices.push_back(0);
  PadToTriangles(indices, 0);
  return indices;
}

std::vector<std::uint32_t> CycleRounds(std::uint32_t vertices) {
  std::vector<std::uint32_t> indices(3 * std::size_t{vertices});
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::uint32_t>(i % vertices);
  }
  return indices;
}

// indexCount must be at least 3, because the unsigned indexCount - 3 would wrap. For 9 and 5 the
// stream is 5 13 13, then 5 5 5 twice.
std::vector<std::uint32_t> RangeProbe(std::uint32_t indexCount, std::uint32_t lowest) {
  const std::uint32_t highest = lowest + indexCount - 1;
  std::vector<std::uint32_t> indices = {lowest, highest, highest};
  const std::vector<std::uint32_t> rest = RepeatedTriangle(indexCount - 3, lowest, lowest, lowest);
  indices.insert(indices.end(), rest.begin(), rest.end());
  return indices;
}

std::vector<std::uint32_t> DisjointTriangles(std::uint32_t triangles, std::uint32_t first) {
  std::vector<std::uint32_t> indices(3 * std::size_t{triangles});
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = first + static_cast<std::uint32_t>(i);
  }
  return indices;
}

std::vector<std::uint32_t> CollisionProbe(std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> indices;
  indices.reserve(3 * std::size_t{last - first + 1});
  for (std::uint32_t x = first; x <= last; ++x) {
    indices.insert(indices.end(), {0, x, 0});
  }
  return indices;
}

std::vector<std::uint32_t> PolicyProbe(std::uint32_t entries) {
  std::vector<std::uint32_t> indices;
  indices.reserve(entries + 5);
  for (std::uint32_t v = 0; v < entries; ++v) {
    indices.push_back(v);
  }
  // With 4 entries this makes 0 1 2 3 0 4 0. The second 0 refreshes it in an LRU cache, so 4
  // evicts 1; a FIFO cache evicts 0 and shades it again, 6 vertices against 5.
  indices.insert(indices.end(), {0, entries, 0});
  PadToTriangles(indices, 0);
  return indices;
}

std::optional<std::uint64_t> TLayoutDraws::Count(const std::vector<std::uint32_t>& indices) {
  // Tested before the lookup, so after a failure even a stream already counted gives nothing.
  if (failed_) {
    return std::nullopt;
  }
  if (const auto known = counts_.find(indices); known != counts_.end()) {
    return known->second;
  }
  const std::optional<std::uint64_t> shaded = counter_.CountShaded(indices, layout_);
  if (!shaded.has_value()) {
    failed_ = true;
    return std::nullopt;
  }
  counts_.emplace(indices, *shaded);
  return shaded;
}

// Stops at the first mismatch, and is true when no draw has been recorded.
bool TLayoutDraws::Reproduces(const reuse::ReuseModel& model) const {
  for (const auto& [indices, shaded] : counts_) {
    if (reuse::CountDraw(model, indices, layout_ == TIndexLayout::Own).shaded != shaded) {
      return false;
    }
  }
  return true;
}

}  // namespace ardentis::analysis
