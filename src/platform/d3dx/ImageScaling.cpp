#include "platform/d3dx/ImageScaling.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ardentis::bmp {
namespace {

// How one target pixel along an axis covers the source: source pixels first .. first +
// count - 1, with integer weights that add up to the source length. Source pixel s spans
// [s * target, (s + 1) * target) and target pixel d spans [d * source, (d + 1) * source).
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> offset;  // into weights
  std::vector<std::uint64_t> weights;
};

Taps MakeTaps(std::uint32_t source, std::uint32_t target) {
  Taps taps;
  taps.first.resize(target);
  taps.count.resize(target);
  taps.offset.resize(target);
  const std::uint64_t n = source;
  const std::uint64_t m = target;
  for (std::uint64_t d = 0; d < m; ++d) {
    const std::uint64_t lo = d * n;
    const std::uint64_t hi = (d + 1) * n;
    const std::uint64_t firstSource = lo / m;
    const std::uint64_t lastSource = (hi - 1) / m;
    taps.first[d] = static_cast<std::uint32_t>(firstSource);
    taps.count[d] = static_cast<std::uint32_t>(lastSource - firstSource + 1);
    taps.offset[d] = static_cast<std::uint32_t>(taps.weights.size());
    for (std::uint64_t s = firstSource; s <= lastSource; ++s) {
      taps.weights.push_back(std::min((s + 1) * m, hi) - std::max(s * m, lo));
    }
  }
  return taps;
}

constexpr std::array<unsigned, 4> kShifts{24, 16, 8, 0};

}  // namespace

std::uint32_t RoundUpToPowerOfTwo(std::uint32_t value) {
  std::uint32_t result = 1;
  while (result < value && result < 0x80000000u) {
    result <<= 1;
  }
  return result;
}

Bitmap ResampleBox(const Bitmap& source, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || source.Width == 0 || source.Height == 0) {
    return Bitmap{};
  }
  Bitmap target;
  target.Width = width;
  target.Height = height;
  if (source.Width == width && source.Height == height) {
    target.Pixels = source.Pixels;
    return target;
  }
  target.Pixels.resize(static_cast<std::size_t>(width) * height);
  const Taps across = MakeTaps(source.Width, width);
  const Taps down = MakeTaps(source.Height, height);
  const std::uint64_t total = std::uint64_t{source.Width} * source.Height;

  // One target row at a time: the covered source rows, each filtered across, are summed
  // with their weights down. Only two rows of sums are held.
  std::vector<std::uint64_t> rowSums(static_cast<std::size_t>(width) * 4);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t tap = 0; tap < down.count[y]; ++tap) {
      const std::uint32_t sourceY = down.first[y] + tap;
      const std::uint64_t weightY = down.weights[down.offset[y] + tap];
      const std::uint32_t* row = source.Pixels.data() + std::size_t{sourceY} * source.Width;
      std::fill(rowSums.begin(), rowSums.end(), 0);
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::uint32_t t = 0; t < across.count[x]; ++t) {
          const std::uint32_t pixel = row[across.first[x] + t];
          const std::uint64_t weightX = across.weights[across.offset[x] + t];
          for (std::size_t c = 0; c < 4; ++c) {
            rowSums[std::size_t{x} * 4 + c] += ((pixel >> kShifts[c]) & 0xFFu) * weightX;
          }
        }
      }
      for (std::size_t i = 0; i < sums.size(); ++i) {
        sums[i] += rowSums[i] * weightY;
      }
    }
    std::uint32_t* out = target.Pixels.data() + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      for (std::size_t c = 0; c < 4; ++c) {
        const std::uint64_t channel = (sums[std::size_t{x} * 4 + c] + total / 2) / total;
        pixel |= static_cast<std::uint32_t>(channel) << kShifts[c];
      }
      out[x] = pixel;
    }
  }
  return target;
}

Bitmap NextMipLevel(const Bitmap& source) {
  return ResampleBox(source, std::max(1u, source.Width / 2), std::max(1u, source.Height / 2));
}

}  // namespace ardentis::bmp
