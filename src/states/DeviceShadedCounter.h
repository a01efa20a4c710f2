#pragma once

// The counted analysis's draws on a Direct3D device of this runtime: each draw goes through
// an index buffer of its own over a vertex buffer whose vertices all lie at one point, so
// that the draws shade vertices but cover no pixels, and is counted by the difference of the
// device's shaded-vertex counter across it. Lighting is off while counting (it changes what a
// vertex costs, not whether it is shaded). Everything runs between BeginScene and EndScene,
// outside every timed window; the device's shaded counting is on from the first counted draw
// until the counter is destroyed, and off again for the timed frames after it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "analysis/ShadedVertexCounter.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"

class TDeviceShadedCounter : public ardentis::analysis::TShadedVertexCounter {
 public:
  // The most vertices a counted draw may reach: every 16-bit index.
  static constexpr std::uint32_t kVertexCount = 65536;

  explicit TDeviceShadedCounter(IDirect3DDevice8* device);
  ~TDeviceShadedCounter() override;
  TDeviceShadedCounter(const TDeviceShadedCounter&) = delete;
  TDeviceShadedCounter& operator=(const TDeviceShadedCounter&) = delete;

  // Whether the device counts the vertices it shades; when not, why (for the user).
  static bool Available(IDirect3DDevice8* device, std::string* reason = nullptr);

  // Nothing when the device does not count, a buffer cannot be made, the draw fails or the
  // device is lost.
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices) override;

 private:
  bool Prepare();
  bool EnsureIndexCapacity(std::size_t count);

  IDirect3DDevice8* device_;
  bool prepared_ = false;
  bool broken_ = false;
  bool counting_ = false;  // the device's shaded counting turned on by this counter
  ardentis::d3d8::ComPtr<IDirect3DVertexBuffer8> vertices_;
  ardentis::d3d8::ComPtr<IDirect3DIndexBuffer8> indices_;
  std::size_t indexCapacity_ = 0;
};
