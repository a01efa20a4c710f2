#pragma once

// Where a draw's indices lie in their index buffer, the two ways engines lay them out. Some
// drivers reuse differently when a draw ends at its buffer's last index.

namespace ardentis::reuse {

enum class IndexLayout {
  Own,     // a buffer that holds exactly the draw's indices, drawn from its first index
  Shared,  // the draw's indices at the start of a larger buffer, which goes on past the draw
};

// "own" or "shared", as the JSON document, the report and the command lines name them.
constexpr const char* IndexLayoutName(IndexLayout layout) {
  return layout == IndexLayout::Own ? "own" : "shared";
}

}  // namespace ardentis::reuse
