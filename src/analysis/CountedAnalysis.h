#pragma once

// The counted vertex-reuse analysis: draws whose shaded vertices are counted, not timed, in
// each index-buffer layout (a buffer of the draw's own, then a shared one), and the model of
// each layout that follows from those counts (see LayoutClassifier.h for the probes).
//
// In the shared layout the analysis also counts the test fan of every size the timed sweep
// draws (3333 triangles), for the curves, and for a classic cache the strategy generator's
// probe stream, set beside a FIFO and an LRU simulation of the same stream. A layout's model
// is reported only when it reproduces every count made in that layout.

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
  std::uint32_t largestFan = 1600;        // a classic cache is searched up to this size
  std::uint32_t longestDraw = 3 * 65536;  // the staircase's longest draw, in indices
};

// The experiments' index streams.
std::vector<std::uint32_t> FanStream(std::uint32_t fanVertices, std::uint32_t triangles);
std::vector<std::uint32_t> RepeatedTriangleStream(std::uint32_t indexCount);
// The stream whose count tells FIFO from LRU for a cache of `cacheSize` entries: the strategy
// generator's probe stream over the smallest pool it accepts (100 vertices or more); for the
// sizes it does not build (below 6) a fixed pseudo-random stream over cacheSize + 2 vertices.
std::vector<std::uint32_t> StrategyProbeStream(std::uint32_t cacheSize);

// Runs every experiment the counts call for and classifies each layout; the members that
// describe one model (kind, cacheSize, ...) describe the shared layout's. A draw that fails or
// is not counted makes the whole run "not available".
CountedReuse RunCountedAnalysis(TShadedVertexCounter& counter, const TCountedLimits& limits = {});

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
