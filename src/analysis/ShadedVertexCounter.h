#pragma once

// What the counted analysis needs of an adapter: one draw of an index list, and the number of
// vertices the adapter really shaded for it. The device's counter, the cache models and the
// tests' fakes implement it.

#include <cstdint>
#include <optional>
#include <span>

namespace ardentis::analysis {

class TShadedVertexCounter {
 public:
  virtual ~TShadedVertexCounter() = default;

  // Draws `indices` as one indexed triangle list (every index below 65536) and answers the
  // vertices shaded for that draw alone; nothing when the draw failed or was not counted.
  virtual std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices) = 0;
};

}  // namespace ardentis::analysis
