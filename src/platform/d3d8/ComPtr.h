#pragma once

// A counted reference to a Direct3D object: holds one reference and releases it when it is
// dropped or replaced.
//
//   ComPtr<IDirect3DVertexBuffer8> buffer;
//   device->CreateVertexBuffer(..., buffer.ReleaseAndGetAddressOf());

#include <cstddef>
#include <utility>

namespace ardentis::d3d8 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to object (AddRef).
  explicit ComPtr(T* object) : object_(object) {
    if (object_) {
      object_->AddRef();
    }
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr copy(other);
    Swap(copy);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr moved(std::move(other));
    Swap(moved);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller already owns (no AddRef).
  static ComPtr Adopt(T* object) {
    ComPtr result;
    result.object_ = object;
    return result;
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Releases the held reference.
  void Reset() {
    if (T* old = std::exchange(object_, nullptr)) {
      old->Release();
    }
  }
  // Gives the held reference to the caller, who must release it.
  T* Detach() { return std::exchange(object_, nullptr); }
  // For out-parameters: releases the held reference and returns where a new one is stored.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &object_;
  }
  void Swap(ComPtr& other) noexcept { std::swap(object_, other.object_); }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.object_ == b.object_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace ardentis::d3d8
