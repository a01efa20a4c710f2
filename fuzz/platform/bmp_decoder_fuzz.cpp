// The bitmap decoder on arbitrary bytes: it must never read outside the input, and a file it
// accepts must give a consistent, opaque picture that the texture scaling can work on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/d3dx/BitmapDecoder.h"
#include "platform/d3dx/ImageScaling.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Checks what a decoder gave, and scales an accepted picture the way the texture functions do.
void CheckResult(ardentis::bmp::DecodeStatus status, const ardentis::bmp::Bitmap& bitmap) {
  using namespace ardentis::bmp;
  if (status != DecodeStatus::Ok) {
    Check(bitmap.Width == 0 && bitmap.Height == 0 && bitmap.Pixels.empty());
    return;
  }
  Check(bitmap.Width > 0 && bitmap.Height > 0);
  Check(bitmap.Pixels.size() == std::size_t{bitmap.Width} * bitmap.Height);
  for (std::uint32_t pixel : bitmap.Pixels) {
    Check((pixel >> 24) == 0xFF);
  }
  // Only pictures small enough to keep runs fast.
  const std::uint32_t width = RoundUpToPowerOfTwo(bitmap.Width);
  const std::uint32_t height = RoundUpToPowerOfTwo(bitmap.Height);
  if (std::uint64_t{width} * height > (1u << 16)) {
    return;
  }
  Bitmap level = ResampleBox(bitmap, width, height);
  while (true) {
    Check(level.Pixels.size() == std::size_t{level.Width} * level.Height);
    for (std::uint32_t pixel : level.Pixels) {
      Check((pixel >> 24) == 0xFF);
    }
    if (level.Width == 1 && level.Height == 1) {
      break;
    }
    level = NextMipLevel(level);
  }
}

}  // namespace

// The same bytes as a whole file and as a bitmap without file header (a resource's form).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ardentis::bmp;
  const std::span<const std::uint8_t> bytes(data, size);
  Bitmap bitmap;
  CheckResult(DecodeBitmap(bytes, bitmap), bitmap);
  CheckResult(DecodeDeviceIndependentBitmap(bytes, bitmap), bitmap);
  return 0;
}
