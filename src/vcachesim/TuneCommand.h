#pragma once

// `vcachesim tune`: orders each mesh of a file for a reuse model, prints every candidate order
// with its count, and writes the file back with the chosen orders.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "tune/TuneTarget.h"

namespace vcachesim {

struct TuneRequest {
  ardentis::tune::TuneTarget target;
  std::string mesh;
  std::string output;
  std::optional<std::string> json;
};

// Meshes of at least this many triangles get a progress line on standard error.
constexpr std::uint64_t kTuneProgressTriangles = 100000;

// The table goes to Out, progress to Err; throws InputError on a file that cannot be read or
// tuned, before anything is written.
int TuneMeshFile(const TuneRequest& Request, std::ostream& Out, std::ostream& Err);

}  // namespace vcachesim
