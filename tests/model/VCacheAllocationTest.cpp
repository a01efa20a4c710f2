// The cache model is fed tens of thousands of accesses per set of streams: an access must
// never allocate. This executable counts every allocation through the global operators.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "model/VCacheSimulator.h"

namespace {
std::size_t allocations = 0;
}

// GCC pairs the inlined operators below by their names and warns that free() does not match
// new; here both sides are malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t Size) {
  ++allocations;
  if (void* block = std::malloc(Size == 0 ? 1 : Size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* Block) noexcept {
  std::free(Block);
}
void operator delete(void* Block, std::size_t) noexcept {
  std::free(Block);
}

namespace {

struct ModeCase {
  const char* name;
  bool lru;
};

class NoAllocationTest : public testing::TestWithParam<ModeCase> {};

TEST_P(NoAllocationTest, AccessesAndInsertsDoNotAllocate) {
  TBasicVCache cache(24);
  cache.IsLRU = GetParam().lru;
  const std::size_t atStart = allocations;
  cache.SetHistoryLength(76);
  ASSERT_GT(allocations, atStart) << "allocations are not being counted";
  const std::size_t before = allocations;
  std::uint32_t state = 1;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    cache.AccessTriangle(state >> 26, (state >> 20) & 63, (state >> 14) & 63);
    cache.Insert(state & 1023);
  }
  EXPECT_EQ(allocations, before);
  EXPECT_GT(cache.HitCount(), 0);
  EXPECT_GT(cache.MissCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NoAllocationTest,
                         testing::Values(ModeCase{"Fifo", false}, ModeCase{"Lru", true}),
                         [](const testing::TestParamInfo<ModeCase>& testInfo) {
                           return testInfo.param.name;
                         });

}  // namespace
