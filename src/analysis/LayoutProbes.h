#pragma once

// The index streams that the per-layout classifier counts, each built to show one parameter of
// the reuse model family, and the record of the draws counted in one layout.
//
//   repeated triangle  (a, b, c) again and again: a step of the shaded count every batch
//                      length, none up to the longest draw reused whole
//   cycle              vertices 0 .. K-1, then 0 again: shaded once more when a cache of fewer
//                      than K entries let 0 go
//   range probe        (o, o+L-1, o+L-1) then (o, o, o): L indices over L vertices, so a draw on
//                      the range path shades L, any other 2 or a few more
//   disjoint           triangles of three new vertices each, so that a batch's distinct-vertex
//                      limit binds before its index limit however small it is
//   collisions         (0, X, 0) for X in a span: 0 is shaded again once X shares its slot in a
//                      direct-mapped cache
//   policy probe       vertices 0 .. M-1, then 0, M, 0: an LRU cache of M entries keeps 0, a
//                      FIFO cache lets it go

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/ShadedVertexCounter.h"
#include "reuse/ReuseModel.h"

namespace ardentis::analysis {

// `indexCount` indices (whole triangles) of the triangle (a, b, c).
std::vector<std::uint32_t> RepeatedTriangle(std::uint32_t indexCount, std::uint32_t a,
                                            std::uint32_t b, std::uint32_t c);
// 0 .. vertices-1, then 0, padded with 0 to whole triangles.
std::vector<std::uint32_t> CycleProbe(std::uint32_t vertices);
// `vertices` vertices round and round for three rounds (3 x vertices indices).
std::vector<std::uint32_t> CycleRounds(std::uint32_t vertices);
// (o, o+L-1, o+L-1), then (o, o, o) up to L indices; L a multiple of 3.
std::vector<std::uint32_t> RangeProbe(std::uint32_t indexCount, std::uint32_t lowest);
// `triangles` triangles (first, first+1, first+2), (first+3, ...), ...
std::vector<std::uint32_t> DisjointTriangles(std::uint32_t triangles, std::uint32_t first);
// (0, X, 0) for X = first .. last.
std::vector<std::uint32_t> CollisionProbe(std::uint32_t first, std::uint32_t last);
// 0 .. entries-1, then 0, entries, 0, padded with 0 to whole triangles.
std::vector<std::uint32_t> PolicyProbe(std::uint32_t entries);

// Counts draws in one layout, each distinct stream once, and keeps every stream with its count
// so that a model can be checked against all of them.
class TLayoutDraws {
 public:
  TLayoutDraws(TShadedVertexCounter& counter, TIndexLayout layout)
      : counter_(counter), layout_(layout) {}

  TIndexLayout Layout() const { return layout_; }
  bool Failed() const { return failed_; }
  std::size_t Draws() const { return counts_.size(); }

  // The shaded count of one draw; nothing once a draw has failed.
  std::optional<std::uint64_t> Count(const std::vector<std::uint32_t>& indices);

  // Whether `model` predicts every count made.
  bool Reproduces(const reuse::ReuseModel& model) const;

 private:
  TShadedVertexCounter& counter_;
  TIndexLayout layout_;
  bool failed_ = false;
  struct StreamHash {
    std::size_t operator()(const std::vector<std::uint32_t>& indices) const {
      return std::hash<std::string_view>()(std::string_view(
          reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(std::uint32_t)));
    }
  };
  std::unordered_map<std::vector<std::uint32_t>, std::uint64_t, StreamHash> counts_;
};

}  // namespace ardentis::analysis
