#include "states/DeviceShadedCounter.h"

#include <algorithm>
#include <vector>

#include "platform/d3d8/DeviceControl.h"
#include "scene/DataManager.h"

namespace {

using ardentis::d3d8::DeviceControl;
using ardentis::d3d8::GetDeviceControl;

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
  broken_ = true;
  if (!Available(device_)) {
    return false;
  }
  const TFanVertex point{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, 0.5f};
  const std::vector<TFanVertex> vertices(kVertexCount, point);
  const std::size_t length = vertices.size() * sizeof(TFanVertex);
  if (FAILED(device_->CreateVertexBuffer(static_cast<UINT>(length), D3DUSAGE_WRITEONLY,
                                         kFanVertexFormat, D3DPOOL_DEFAULT,
                                         vertices_.ReleaseAndGetAddressOf())) ||
      !vertices_ || FAILED(WriteFanVertices(vertices_.Get(), vertices))) {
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

bool TDeviceShadedCounter::EnsureIndexCapacity(std::size_t count) {
  if (indices_ && count <= indexCapacity_) {
    return true;
  }
  const std::size_t capacity = std::max(count, std::size_t{3 * 65536});
  indices_.Reset();
  indexCapacity_ = 0;
  if (FAILED(device_->CreateIndexBuffer(static_cast<UINT>(capacity * sizeof(WORD)),
                                        D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                        indices_.ReleaseAndGetAddressOf())) ||
      !indices_) {
    return false;
  }
  indexCapacity_ = capacity;
  return true;
}

std::optional<std::uint64_t> TDeviceShadedCounter::CountShaded(
    std::span<const std::uint32_t> indices) {
  const std::size_t count = indices.size() - indices.size() % 3;
  if (device_ == nullptr || !Prepare()) {
    return std::nullopt;
  }
  if (count == 0) {
    return 0;
  }
  std::vector<WORD> words(count);
  std::uint32_t highest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (indices[i] >= kVertexCount) {
      return std::nullopt;
    }
    words[i] = static_cast<WORD>(indices[i]);
    highest = std::max(highest, indices[i]);
  }
  if (!EnsureIndexCapacity(count) || FAILED(WriteIndices(indices_.Get(), words))) {
    return std::nullopt;
  }
  DeviceControl* control = GetDeviceControl(device_);
  device_->SetVertexShader(kFanVertexFormat);
  device_->SetStreamSource(0, vertices_.Get(), sizeof(TFanVertex));
  device_->SetIndices(indices_.Get(), 0);
  const std::uint64_t before = control->Statistics().VerticesProcessed;
  if (FAILED(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, highest + 1, 0,
                                           static_cast<UINT>(count / 3))) ||
      FAILED(device_->TestCooperativeLevel())) {
    return std::nullopt;
  }
  return control->Statistics().VerticesProcessed - before;
}
