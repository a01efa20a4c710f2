// The strategy streams' way into Direct3D: one write-only 16-bit index buffer per stream.

#include <cstring>

#include "model/StrategyIndexGenerator.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/d3d8.h"

void TCacheStrategyIndexGenerator::CreateStreamIndexBuffer(
    IDirect3DDevice8* Device, std::uint8_t Kind, IDirect3DIndexBuffer8*& IndexBuffer) const {
  constexpr UINT byteCount = IndexCount * sizeof(std::uint16_t);
  if (Device == nullptr || Kind > StreamProbe) {
    return;
  }
  ardentis::d3d8::ComPtr<IDirect3DIndexBuffer8> buffer;
  if (FAILED(Device->CreateIndexBuffer(byteCount, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                       D3DPOOL_DEFAULT, buffer.ReleaseAndGetAddressOf())) ||
      !buffer) {
    return;
  }
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK))) {
    return;  // a buffer that could not be filled is not handed out
  }
  if (data == nullptr) {
    buffer->Unlock();
    return;
  }
  std::memcpy(data, StreamIndices(Kind).data(), byteCount);
  buffer->Unlock();
  IndexBuffer = buffer.Detach();
}
