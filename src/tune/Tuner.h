#pragma once

// The tuner: every candidate order of a mesh, each scored with the target's exact models; the
// fewest shaded vertices wins, the input's order first among equals, so the result is never
// worse than the input or any other candidate.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tune/TuneTarget.h"

namespace ardentis::tune {

struct TuneInput {
  std::span<const std::uint32_t> indices;  // a triangle list; a partial triangle is left out
  std::uint32_t vertexCount = 0;           // every index is below it
  // Empty: triangles move alone and may be rotated. Else faceOf[t] is triangle t's face,
  // whose triangles are consecutive; a face's triangles then stay together and as they are.
  std::span<const std::uint32_t> faceOf;
};

struct Candidate {
  std::string name;
  std::vector<std::uint32_t> indices;  // the order as it would be written
  std::uint64_t shaded = 0;
  double seconds = 0;  // to make the order, not to score it
};

struct TuneResult {
  std::vector<Candidate> candidates;  // the input's order first
  std::size_t chosen = 0;

  const Candidate& Chosen() const { return candidates[chosen]; }
};

// Seconds from any fixed start.
using Clock = std::function<double()>;
double SteadySeconds();

// Told the name of each candidate as it starts.
using Progress = std::function<void(std::string_view candidate)>;

TuneResult Tune(const TuneInput& input, const TuneTarget& target,
                const Clock& clock = SteadySeconds, const Progress& progress = {});

}  // namespace ardentis::tune
