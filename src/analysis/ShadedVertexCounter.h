#pragma once

// What the counted analysis needs of an adapter: one draw of an index list, and the number of
// vertices the adapter really shaded for it. The device's counter, the cache models and the
// tests' fakes implement it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "reuse/IndexLayout.h"

namespace ardentis::analysis {

using TIndexLayout = reuse::IndexLayout;
using reuse::IndexLayoutName;

// The indices of a shared buffer for a draw of `drawIndices`: 196 608 (every 16-bit index
// three times), or twice the draw's where that is more.
constexpr std::size_t SharedBufferIndices(std::size_t drawIndices) {
  return std::max<std::size_t>(3 * 65536, 2 * drawIndices);
}

class TShadedVertexCounter {
 public:
  virtual ~TShadedVertexCounter() = default;

  // Draws the whole triangles of `indices` as one indexed triangle list laid out as `layout`
  // says (16-bit indices when every index fits, else 32-bit) and answers the vertices shaded
  // for that draw alone; nothing when the draw failed or was not counted.
  virtual std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                                   TIndexLayout layout) = 0;
};

}  // namespace ardentis::analysis
