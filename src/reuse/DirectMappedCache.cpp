#include "reuse/DirectMappedCache.h"

#include <algorithm>

namespace ardentis::reuse {

void DirectMappedCache::Clear() {
  if (++stamp_ == 0) {
    // The stamps wrapped: an old slot could pass for a current one.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    stamp_ = 1;
  }
}

}  // namespace ardentis::reuse
