#pragma once

// The counted analysis's draws on a Direct3D device of this runtime: each draw goes through
// an index buffer laid out as the caller asks, over a vertex buffer whose vertices all lie at
// one point, so that the draws shade vertices but cover no pixels, and is counted by the
// difference of the device's shaded-vertex counter across it. Lighting is off while counting
// (it changes what a vertex costs, not whether it is shaded). Everything runs between
// BeginScene and EndScene, outside every timed window; the device's shaded counting is on from
// the first counted draw until the counter is destroyed, and off again for the timed frames
// after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "analysis/ShadedVertexCounter.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"

class TDeviceShadedCounter : public ardentis::analysis::TShadedVertexCounter {
 public:
  // The vertices made at first: every 16-bit index. Draws that reach further grow the buffer,
  // up to the device's MaxVertexIndex.
  static constexpr std::uint32_t kVertexCount = 65536;

  explicit TDeviceShadedCounter(IDirect3DDevice8* device);
  ~TDeviceShadedCounter() override;
  TDeviceShadedCounter(const TDeviceShadedCounter&) = delete;
  TDeviceShadedCounter& operator=(const TDeviceShadedCounter&) = delete;

  // Whether the device counts the vertices it shades; when not, why (for the user).
  static bool Available(IDirect3DDevice8* device, std::string* reason = nullptr);

  // Nothing when the device does not count, an index lies above the device's MaxVertexIndex,
  // a buffer cannot be made, the draw fails or the device is lost.
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           ardentis::analysis::TIndexLayout layout) override;

 private:
  // An index buffer the counter keeps between draws.
  struct TIndexBuffer {
    ardentis::d3d8::ComPtr<IDirect3DIndexBuffer8> buffer;
    D3DFORMAT format = D3DFMT_INDEX16;
    std::size_t capacity = 0;  // indices
  };

  bool Prepare();
  bool EnsureVertexCount(std::uint64_t count);
  // The buffer for a draw of `count` indices in `layout`, made anew when the kept one does not
  // fit: an own buffer holds exactly the draw, a shared one at least SharedBufferIndices.
  IDirect3DIndexBuffer8* IndexBufferFor(ardentis::analysis::TIndexLayout layout, D3DFORMAT format,
                                        std::size_t count);

  IDirect3DDevice8* device_;
  bool prepared_ = false;
  bool broken_ = false;
  bool counting_ = false;  // the device's shaded counting turned on by this counter
  DWORD maxVertexIndex_ = 0xFFFF;
  ardentis::d3d8::ComPtr<IDirect3DVertexBuffer8> vertices_;
  std::uint64_t vertexCount_ = 0;
  TIndexBuffer own_;
  TIndexBuffer shared_;
};
