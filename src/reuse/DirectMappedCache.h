#pragma once

// A direct-mapped vertex cache: index i can only live in slot i mod `size`; a miss replaces
// whatever that slot held. Emptying it moves a stamp on, which costs nothing per slot.

#include <cstdint>
#include <vector>

namespace ardentis::reuse {

class DirectMappedCache {
 public:
  explicit DirectMappedCache(std::uint32_t size) : slots_(size) {}

  void Clear();

  // One access: true on a hit; on a miss the index takes its slot.
  bool Access(std::uint32_t index) {
    Slot& slot = slots_[index % slots_.size()];
    if (slot.stamp == stamp_ && slot.index == index) {
      return true;
    }
    slot = {index, stamp_};
    return false;
  }

 private:
  struct Slot {
    std::uint32_t index = 0;
    std::uint32_t stamp = 0;
  };
  std::vector<Slot> slots_;
  std::uint32_t stamp_ = 1;  // slots stamped otherwise are empty
};

}  // namespace ardentis::reuse
