#pragma once

// The counted vertex-reuse analysis: a few draws whose shaded vertices are counted, not
// timed, and one classification that follows from those counts.
//
//   fan sweep      the test fan (3333 triangles) of every size the timed sweep draws, then a
//                  search for the largest fan whose vertices are each shaded once: a classic
//                  cache of that many entries
//   staircase      the repeated triangle (0, 1, 2, 0, 1, 2, ...) at growing draw lengths: a
//                  step of the shaded count every batch length, and none up to the longest
//                  draw reused whole
//   distinct probe after a filler of whole batches, a strip-like list whose every triangle
//                  brings one new vertex: where a batch holds fewer triangles than its index
//                  limit allows, its distinct-vertex limit binds first
//   strategy       the strategy generator's probe stream for the counted cache size, counted
//                  and set beside a FIFO and an LRU simulation of the same stream
//
// The classification is then checked against every count made: a model that does not
// reproduce all of them is not reported.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/ReuseRecord.h"
#include "analysis/ShadedVertexCounter.h"

namespace ardentis::analysis {

// How far the experiments reach.
struct TCountedLimits {
  std::uint32_t fanTriangles = 3333;      // triangles a fan draw, as the timed sweep draws
  std::uint32_t sweptFanSizes = 63;       // fan sizes 3 .. this are all counted
  std::uint32_t largestFan = 1600;        // the cache search goes up to fans of this size
  std::uint32_t longestDraw = 3 * 65536;  // the staircase's longest draw, in indices
};

// The experiments' index streams.
std::vector<std::uint32_t> FanStream(std::uint32_t fanVertices, std::uint32_t triangles);
std::vector<std::uint32_t> RepeatedTriangleStream(std::uint32_t indexCount);
// `fillerIndices` of the repeated triangle, then `triangles` triangles (3 + t, 4 + t, 5 + t).
std::vector<std::uint32_t> DistinctProbeStream(std::uint32_t fillerIndices,
                                               std::uint32_t triangles);
// The filler that puts the distinct probe past the whole-draw length into a fresh batch:
// whole batches of the repeated triangle, longer than the whole-draw length.
std::uint32_t DistinctProbeFiller(std::uint32_t batchIndices, std::uint32_t wholeDrawIndices);
// The stream whose count tells FIFO from LRU for a cache of `cacheSize` entries: the strategy
// generator's probe stream over the smallest pool it accepts (100 vertices or more); for the
// sizes it does not build (below 6) a fixed pseudo-random stream over cacheSize + 2 vertices.
std::vector<std::uint32_t> StrategyProbeStream(std::uint32_t cacheSize);

// Runs every experiment the counts call for and classifies. A draw that fails or is not
// counted makes the whole run "not available".
CountedReuse RunCountedAnalysis(TShadedVertexCounter& counter, const TCountedLimits& limits = {});

// The classification that the raw counts of `counted` (fan, staircase, distinct probe,
// strategy counts) give, written into its kind and numbers. Counts that no model reproduces
// give "not available".
void ClassifyCounts(CountedReuse& counted, const TCountedLimits& limits = {});

// The cache sizes the timed sweep can find: it times fans of 3 to 63 vertices and takes the
// size before the largest drop, and a size of 3 reads as no cache.
inline constexpr std::uint32_t kSmallestTimedCache = 4;
inline constexpr std::uint32_t kLargestTimedCache = 62;
constexpr bool TimingCanMeasure(std::uint32_t cacheSize) {
  return cacheSize >= kSmallestTimedCache && cacheSize <= kLargestTimedCache;
}

// Whether the timed detection found the same: a classic cache of the same size and verdict,
// or no cache where the counts show none. Nothing when counting was not available, or for a
// cache of a size the timing cannot measure.
std::optional<bool> AgreesWithTiming(const CountedReuse& counted, const TimedReuse& timed);

// The classification in plain words, one sentence; with the numbers behind it.
std::string DescribeCountedReuse(const CountedReuse& counted);
// The agreement with the timing in plain words (empty when not compared).
std::string DescribeAgreement(const CountedReuse& counted, const TimedReuse& timed);

}  // namespace ardentis::analysis
