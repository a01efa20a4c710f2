#pragma once

// What a model may need to know of a draw before its first triangle: how many indices it has,
// the range [lowest, highest] they span, and whether it ends at its index buffer's last index
// (some adapters reuse differently when the buffer goes on past the draw).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ardentis::reuse {

struct DrawShape {
  std::size_t indexCount = 0;  // whole triangles only
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  bool endsAtBufferEnd = true;

  // The shape of a draw of `indices`, a trailing partial triangle left out.
  template <class Index>
  static DrawShape Of(std::span<const Index> indices, bool endsAtBufferEnd = true) {
    DrawShape shape;
    shape.indexCount = indices.size() / 3 * 3;
    shape.endsAtBufferEnd = endsAtBufferEnd;
    if (shape.indexCount != 0) {
      const auto [low, high] =
          std::minmax_element(indices.begin(), indices.begin() + shape.indexCount);
      shape.lowest = *low;
      shape.highest = *high;
    }
    return shape;
  }
};

}  // namespace ardentis::reuse
