#pragma once

// The vcachesim command line: `simulate` feeds an index list to the vertex cache model,
// `streams` prints the strategy index generator's streams. Kept apart from main() so that
// tests can run it on strings.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "meshes/IndexList.h"

namespace vcachesim {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the output could not be written, or an internal fault
constexpr int kExitBadInput = 2;

// Largest cache `simulate` accepts; far beyond any adapter's.
constexpr std::int32_t kMaxSimulatedCacheSize = 1 << 24;

std::string_view HelpText();

// Runs the tool on Args (without the program name), reading `simulate`'s input from In when
// no file is named. Returns the exit status; results go to Out, messages to Err.
int Run(const std::vector<std::string>& Args, ardentis::meshes::ByteSource& In, std::ostream& Out,
        std::ostream& Err);
int Run(const std::vector<std::string>& Args, std::istream& In, std::ostream& Out,
        std::ostream& Err);

// Misses per triangle with three decimals, rounded half up, always with a '.'; 0.000 when
// there are no triangles.
std::string FormatAcmr(std::uint64_t Misses, std::uint64_t Triangles);
// The same for any ratio (ATVR: shaded vertices per distinct vertex).
std::string FormatRatio(std::uint64_t Numerator, std::uint64_t Denominator);

// A standard input that was closed when the program started: reading it is an error.
class ClosedInput : public ardentis::meshes::ByteSource {
 public:
  std::size_t Read(char* Buffer, std::size_t Size) override;
};

}  // namespace vcachesim
