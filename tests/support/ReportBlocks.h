#pragma once

// Splitting a report into its blocks as a reader of the file finds them.

#include <cstddef>
#include <string>
#include <vector>

namespace ardentis::fakes {

// Each block starts with the separator line (51 '=') at the start of the text or after an
// empty line, and runs up to the next one; text before the first block is left out.
inline std::vector<std::string> ReportBlocks(const std::string& text) {
  const std::string separator = std::string(51, '=') + "\r\n";
  std::vector<std::size_t> starts;
  for (std::size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, at + 1)) {
    if (at == 0 || (at >= 2 && text.compare(at - 2, 2, "\n\n") == 0) ||
        (at >= 3 && text.compare(at - 3, 3, "\n\r\n") == 0)) {
      starts.push_back(at);
    }
  }
  std::vector<std::string> blocks;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    blocks.push_back(text.substr(starts[i], end - starts[i]));
  }
  return blocks;
}

}  // namespace ardentis::fakes
