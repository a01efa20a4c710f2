/*
 * Counts the vertices a device shades for a triangle list by drawing it and subtracting the
 * device's running total before the draw from the total after it. CountShaded drives the work: it
 * prepares the device on first use, grows the vertex buffer to reach the highest index, finds or
 * makes an index buffer for the layout, writes the indices and draws. Buffers and the prepared
 * state are kept between calls, and a preparation that failed is not tried again. The destructor
 * calls the device to undo what preparation changed, so the device must outlive the counter.
 */
#include "states/DeviceShadedCounter.h"

#include <algorithm>
#include <vector>

#include "platform/d3d8/DeviceControl.h"
#include "scene/DataManager.h"

namespace {

using ardentis::analysis::SharedBufferIndices;
using ardentis::analysis::TIndexLayout;
using ardentis::d3d8::DeviceControl;
using ardentis::d3d8::GetDeviceControl;

// Copies the draw's indices into the start of the buffer in its format.
template <class Index>
HRESULT WriteDrawIndices(IDirect3DIndexBuffer8* buffer, std::span<const std::uint32_t> indices) {
  // Narrowing to WORD loses nothing, because CountShaded picks 16-bit indices only when the
  // highest one is at most 0xFFFF.
  const std::vector<Index> narrowed(indices.begin(), indices.end());
  return WriteIndices(buffer, narrowed);
}

// Every one of `count` vertices at the origin: the draws shade them but cover no pixels.
HRESULT FillWithPoint(IDirect3DVertexBuffer8* buffer, std::uint64_t count) {
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK))) {
    return E_FAIL;
  }
  if (data != nullptr) {
    const TFanVertex point{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, 0.5f};
    std::fill_n(reinterpret_cast<TFanVertex*>(data), count, point);
  }
  // Unlock comes first in the condition, so a successful Lock is paired with it even when no
  // pointer came back.
  return FAILED(buffer->Unlock()) || data == nullptr ? E_FAIL : S_OK;
}

}  // namespace

TDeviceShadedCounter::TDeviceShadedCounter(IDirect3DDevice8* device) : device_(device) {}

TDeviceShadedCounter::~TDeviceShadedCounter() {
  if (counting_) {
    ardentis::d3d8::SetShadedCounting(device_, false);
  }
  if (prepared_ && device_ != nullptr) {
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);  // the scene's setting
  }
}

bool TDeviceShadedCounter::Available(IDirect3DDevice8* device, std::string* reason) {
  const DeviceControl* control = GetDeviceControl(device);
  if (control != nullptr && control->CountsShadedVertices()) {
    return true;
  }
  if (reason != nullptr) {
    *reason = "this adapter does not count the vertices it shades";
  }
  return false;
}

bool TDeviceShadedCounter::Prepare() {
  if (prepared_ || broken_) {
    return prepared_;
  }
  // Set before the first step that can fail and cleared only at the end: each early return leaves
  // it set, and later calls then return false without touching the device.
  broken_ = true;
  if (!Available(device_)) {
    return false;
  }
  // Every device takes 16-bit indices, whatever its caps say.
  D3DCAPS8 caps{};
  if (SUCCEEDED(device_->GetDeviceCaps(&caps))) {
    maxVertexIndex_ = std::max<DWORD>(caps.MaxVertexIndex, 0xFFFF);
  }
  if (!EnsureVertexCount(kVertexCount)) {
    return false;
  }
  // Counting is on for this counter's draws alone: the frames that follow are timed again.
  if (!ardentis::d3d8::SetShadedCounting(device_, true)) {
    return false;
  }
  counting_ = true;
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  broken_ = false;
  prepared_ = true;
  return true;
}

bool TDeviceShadedCounter::EnsureVertexCount(std::uint64_t count) {
  if (vertices_ && count <= vertexCount_) {
    return true;
  }
  // Never smaller than kVertexCount, so that short draws share one buffer: a highest index of 10
  // still makes 65536 vertices, while 70000 makes 70001.
  count = std::max<std::uint64_t>(count, kVertexCount);
  const std::uint64_t length = count * sizeof(TFanVertex);
  // The old buffer goes before the new one is made, and its count with it, so a failure leaves no
  // count for a buffer that is gone.
  vertices_.Reset();
  vertexCount_ = 0;
  // Made first and filled in place, so that a size the device refuses costs no memory here.
  if (length > UINT{0xFFFFFFFF} ||
      FAILED(device_->CreateVertexBuffer(static_cast<UINT>(length), D3DUSAGE_WRITEONLY,
                                         kFanVertexFormat, D3DPOOL_DEFAULT,
                                         vertices_.ReleaseAndGetAddressOf())) ||
      !vertices_ || FAILED(FillWithPoint(vertices_.Get(), count))) {
    vertices_.Reset();
    return false;
  }
  vertexCount_ = count;
  return true;
}

IDirect3DIndexBuffer8* TDeviceShadedCounter::IndexBufferFor(TIndexLayout layout, D3DFORMAT format,
                                                            std::size_t count) {
  TIndexBuffer& kept = layout == TIndexLayout::Own ? own_ : shared_;
  const std::size_t wanted = layout == TIndexLayout::Own ? count : SharedBufferIndices(count);
  // An own buffer is reused only at the exact size: one made for 300 indices is replaced for a
  // draw of 297. A larger shared buffer will do.
  const bool fits = layout == TIndexLayout::Own ? kept.capacity == wanted : kept.capacity >= wanted;
  if (kept.buffer && kept.format == format && fits) {
    return kept.buffer.Get();
  }
  kept = TIndexBuffer{};
  const std::uint64_t length = std::uint64_t{wanted} * (format == D3DFMT_INDEX32 ? 4 : 2);
  if (length > UINT{0xFFFFFFFF} ||
      FAILED(device_->CreateIndexBuffer(static_cast<UINT>(length), D3DUSAGE_WRITEONLY, format,
                                        D3DPOOL_DEFAULT, kept.buffer.ReleaseAndGetAddressOf())) ||
      !kept.buffer) {
    kept = TIndexBuffer{};
    return nullptr;
  }
  kept.format = format;
  kept.capacity = wanted;
  return kept.buffer.Get();
}

std::optional<std::uint64_t> TDeviceShadedCounter::CountShaded(
    std::span<const std::uint32_t> indices, TIndexLayout layout) {
  // One or two trailing indices form no triangle and are dropped: 10 indices draw 9, as 3
  // triangles.
  const std::span<const std::uint32_t> drawn = indices.first(indices.size() - indices.size() % 3);
  if (device_ == nullptr || !Prepare()) {
    return std::nullopt;
  }
  // Tested after Prepare, so an empty draw counts 0 only on a device that counts. It also keeps
  // max_element below from an empty range.
  if (drawn.empty()) {
    return 0;
  }
  const std::uint32_t highest = *std::max_element(drawn.begin(), drawn.end());
  // Widened before adding 1, so that an index of 0xFFFFFFFF does not wrap to a count of 0.
  if (highest > maxVertexIndex_ || !EnsureVertexCount(std::uint64_t{highest} + 1)) {
    return std::nullopt;
  }
  // 16-bit indices whenever they fit, as engines choose them.
  const D3DFORMAT format = highest > 0xFFFF ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
  IDirect3DIndexBuffer8* buffer = IndexBufferFor(layout, format, drawn.size());
  if (buffer == nullptr) {
    return std::nullopt;
  }
  const HRESULT written = format == D3DFMT_INDEX32 ? WriteDrawIndices<DWORD>(buffer, drawn)
                                                   : WriteDrawIndices<WORD>(buffer, drawn);
  if (FAILED(written)) {
    return std::nullopt;
  }
  DeviceControl* control = GetDeviceControl(device_);
  device_->SetVertexShader(kFanVertexFormat);
  // Bound again for each draw, since EnsureVertexCount may have replaced the vertex buffer.
  device_->SetStreamSource(0, vertices_.Get(), sizeof(TFanVertex));
  device_->SetIndices(buffer, 0);
  const std::uint64_t before = control->Statistics().VerticesProcessed;
  // A lost device can let a draw report success, so the loss is asked for separately; otherwise
  // the difference of a draw that never ran would pass as a count.
  if (FAILED(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, highest + 1, 0,
                                           static_cast<UINT>(drawn.size() / 3))) ||
      FAILED(device_->TestCooperativeLevel())) {
    return std::nullopt;
  }
  return control->Statistics().VerticesProcessed - before;
}
