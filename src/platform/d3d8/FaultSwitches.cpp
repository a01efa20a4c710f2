/*
 * Keeps one pending result and a remaining count per fault point: Set replaces what was pending
 * there, and each Take that finds a count above zero uses one up.
 */
#include "platform/d3d8/FaultSwitches.h"

namespace ardentis::d3d8 {

void FaultSwitches::Set(FaultPoint point, HRESULT result, unsigned count) {
  pending_[static_cast<int>(point)] = Pending{result, count};
}

void FaultSwitches::Clear() {
  for (Pending& pending : pending_) {
    pending = Pending{};
  }
}

bool FaultSwitches::Take(FaultPoint point, HRESULT& result) {
  Pending& pending = pending_[static_cast<int>(point)];
  if (pending.count == 0) {
    return false;
  }
  --pending.count;
  result = pending.result;
  return true;
}

}  // namespace ardentis::d3d8
