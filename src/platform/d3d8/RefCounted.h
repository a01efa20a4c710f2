#pragma once

// The reference count of the runtime's own objects: the interface's AddRef and Release, with
// the object deleted at the last Release.

#include <atomic>

#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  // The references held now: tests check that what the code took it gave back.
  ULONG RefCount() const { return references_; }

 protected:
  ~RefCounted() override = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace ardentis::d3d8
