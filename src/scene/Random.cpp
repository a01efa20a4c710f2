/*
 * Draws uniform numbers from one Mersenne Twister that stays empty until the first draw seeds it
 * from the millisecond clock, unless ReseedRandom has filled it before.
 */
#include "scene/Random.h"

#include <optional>
#include <random>

#include "platform/win/Time.h"

namespace {

std::optional<std::mt19937>& Generator() {
  static std::optional<std::mt19937> generator;
  return generator;
}

}  // namespace

double RandomUniform() {
  std::optional<std::mt19937>& generator = Generator();
  if (!generator) {
    generator.emplace(timeGetTime());
  }
  // 32 random bits over 2^32: never 1.
  return static_cast<double>((*generator)()) * (1.0 / 4294967296.0);
}

void ReseedRandom(std::uint32_t seed) {
  Generator().emplace(seed);
}
