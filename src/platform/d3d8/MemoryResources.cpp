/*
 * Holds buffer bytes and texture levels in plain vectors and hands out pointers into them under
 * lock rules. A lock checks its arguments, asks the shared fault switches whether it must fail,
 * and only then records itself, so a failed lock needs no unlock. Buffers count their locks, while
 * a texture level is either locked or not. The bytes per pixel of the format decide each level's
 * pitch, its size and the address of a locked rectangle.
 */
#include "platform/d3d8/MemoryResources.h"

#include <algorithm>

namespace ardentis::d3d8 {

HRESULT BufferStorage::Lock(UINT offset, UINT size, BYTE** data) {
  if (data == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *data = nullptr;
  // A pending fault is used up before the range is checked, so even a lock with a bad range
  // consumes one.
  HRESULT fault = S_OK;
  if (faults_->Take(FaultPoint::Lock, fault)) {
    return fault;
  }
  const std::uint64_t length = data_.size();
  // The sum is taken in 64 bits because it could wrap in 32: with a length of 100, offset 50 and
  // size 4294967280 would wrap to 34 and pass.
  if (offset > length || static_cast<std::uint64_t>(offset) + size > length) {
    return D3DERR_INVALIDCALL;
  }
  // Locks nest: two successful calls need two calls of Unlock.
  ++locks_;
  *data = data_.data() + offset;
  return D3D_OK;
}

HRESULT BufferStorage::Unlock() {
  if (locks_ == 0) {
    return D3DERR_INVALIDCALL;
  }
  --locks_;
  return D3D_OK;
}

UINT BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
      return 2;
    default:
      return 0;
  }
}

bool IsTextureFormat(D3DFORMAT format) {
  return BytesPerPixel(format) != 0;
}

// Halves both sides, never below 1, until both are 1: 8 × 2 gives 4 × 1, 2 × 1 and 1 × 1, so 4
// levels.
UINT MemoryTexture::FullChainLength(UINT width, UINT height) {
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = std::max<UINT>(width / 2, 1);
    height = std::max<UINT>(height / 2, 1);
    ++levels;
  }
  return levels;
}

MemoryTexture::MemoryTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, std::shared_ptr<FaultSwitches> faults)
    : format_(format), usage_(usage), pool_(pool), faults_(std::move(faults)) {
  if (levels == 0) {
    levels = FullChainLength(width, height);
  }
  const UINT bytes = BytesPerPixel(format);
  levels_.resize(levels);
  for (TextureLevel& level : levels_) {
    level.width = width;
    level.height = height;
    level.pitch = width * bytes;
    level.data.assign(static_cast<std::size_t>(level.pitch) * height, 0);
    // A side stays at 1 once it gets there, so a level count beyond the full chain adds more 1 × 1
    // levels.
    width = std::max<UINT>(width / 2, 1);
    height = std::max<UINT>(height / 2, 1);
  }
}

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_.size() || desc == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  const TextureLevel& l = levels_[level];
  *desc = D3DSURFACE_DESC{format_,
                          D3DRTYPE_SURFACE,
                          usage_,
                          pool_,
                          static_cast<UINT>(l.data.size()),
                          D3DMULTISAMPLE_NONE,
                          l.width,
                          l.height};
  return D3D_OK;
}

HRESULT MemoryTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD) {
  if (lockedRect == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  // Cleared before the remaining checks, so that a refused lock leaves no stale pointer with the
  // caller.
  lockedRect->Pitch = 0;
  lockedRect->pBits = nullptr;
  if (level >= levels_.size() || levels_[level].locked) {
    return D3DERR_INVALIDCALL;
  }
  TextureLevel& l = levels_[level];
  RECT area{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
  if (rect != nullptr) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > area.right || rect->bottom > area.bottom) {
      return D3DERR_INVALIDCALL;
    }
    area = *rect;
  }
  // Unlike a buffer's lock, a texture's uses up a fault only after the level and rectangle have
  // passed.
  HRESULT fault = S_OK;
  if (faults_->Take(FaultPoint::Lock, fault)) {
    return fault;
  }
  l.locked = true;
  lockedRect->Pitch = static_cast<INT>(l.pitch);
  // At 2 bytes per pixel and a pitch of 128, a rectangle from left 3, top 2 starts at byte 2 × 128
  // + 3 × 2 = 262.
  lockedRect->pBits = l.data.data() + static_cast<std::size_t>(area.top) * l.pitch +
                      static_cast<std::size_t>(area.left) * BytesPerPixel(format_);
  return D3D_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT level) {
  if (level >= levels_.size() || !levels_[level].locked) {
    return D3DERR_INVALIDCALL;
  }
  levels_[level].locked = false;
  return D3D_OK;
}

}  // namespace ardentis::d3d8
