#pragma once

// The injected faults of one device, shared with its resources, so that a resource may fail
// its lock as the device was told while the device itself is gone.

#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

class FaultSwitches {
 public:
  void Set(FaultPoint point, HRESULT result, unsigned count);
  void Clear();
  // True (with the code to answer) when a fault is pending at point; uses one.
  bool Take(FaultPoint point, HRESULT& result);

 private:
  struct Pending {
    HRESULT result = S_OK;
    unsigned count = 0;
  };
  Pending pending_[4];
};

}  // namespace ardentis::d3d8
