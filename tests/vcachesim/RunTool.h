#pragma once

// vcachesim's commands run in the test's process: the arguments and standard input in, the
// exit status and what went to standard output and standard error out.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "vcachesim/Commands.h"

namespace vcachesim::tests {

struct Result {
  int status;
  std::string out;
  std::string err;
};

inline Result RunTool(const std::vector<std::string>& Args, const std::string& Input = "") {
  std::istringstream in(Input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = vcachesim::Run(Args, in, out, err);
  return {status, out.str(), err.str()};
}

// Indices as the tool reads them: each followed by a space.
inline std::string Join(const std::vector<std::uint32_t>& Indices) {
  std::string text;
  for (std::uint32_t index : Indices) {
    text += std::to_string(index) + ' ';
  }
  return text;
}

}  // namespace vcachesim::tests
