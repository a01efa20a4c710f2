/*
 * Pins down the behaviour of the vertex cache model TBasicVCache. The cache is a row of entries
 * with the newest at the front; a miss pushes an index in there and the one falling off the back
 * goes to the front of a history of evictions. A hit moves the entry to the front in LRU mode and
 * changes nothing in FIFO mode. Most tests feed a short access sequence, then compare entries,
 * history and the three counters with values worked out by hand. The rest cover resets, history
 * resizing and the errors for bad arguments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Assertion.h"
#include "model/VCacheSimulator.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

constexpr std::uint32_t E = TBasicVCache::EmptySlot;

// Copies the entries, so a test can compare the state before and after a call. Begin and end come
// from two separate calls, which therefore have to refer to the same storage.
std::vector<std::uint32_t> Entries(const TBasicVCache& Cache) {
  return {Cache.Entries().begin(), Cache.Entries().end()};
}

std::vector<std::uint32_t> History(const TBasicVCache& Cache) {
  return {Cache.History().begin(), Cache.History().end()};
}

void Feed(TBasicVCache& Cache, std::initializer_list<std::uint32_t> Indices) {
  for (std::uint32_t index : Indices) {
    Cache.Access(index);
  }
}

// History of the default length whose first slots are Front and the rest empty.
std::vector<std::uint32_t> HistoryBeginning(std::initializer_list<std::uint32_t> Front) {
  // Front may have at most DefaultHistoryLength values, because std::copy does not grow the
  // vector.
  std::vector<std::uint32_t> history(TBasicVCache::DefaultHistoryLength, E);
  std::copy(Front.begin(), Front.end(), history.begin());
  return history;
}

// The three counts are given separately because misses need not equal accesses minus hits: Insert
// counts a miss without an access.
void ExpectCounts(const TBasicVCache& Cache, std::int32_t Accesses, std::int32_t Hits,
                  std::int32_t Misses) {
  EXPECT_EQ(Cache.AccessCount(), Accesses);
  EXPECT_EQ(Cache.HitCount(), Hits);
  EXPECT_EQ(Cache.MissCount(), Misses);
}

TEST(VCacheSimulatorTest, StartsEmptyFifoWithSixteenHistorySlots) {
  TBasicVCache cache(5);
  EXPECT_EQ(cache.CacheSize(), 5);
  EXPECT_FALSE(cache.IsLRU);
  EXPECT_EQ(cache.HistoryLength(), 16);
  EXPECT_THAT(Entries(cache), ElementsAre(E, E, E, E, E));
  EXPECT_EQ(History(cache), HistoryBeginning({}));
  ExpectCounts(cache, 0, 0, 0);
}

struct ReplacementCase {
  const char* name;
  bool lru;
  std::int32_t size;
  std::vector<std::uint32_t> accesses;
  std::vector<std::uint32_t> entries;
  // Evictions with the latest first; slots not listed are expected to be empty.
  std::vector<std::uint32_t> historyFront;
  std::int32_t hits;
};

class ReplacementTest : public testing::TestWithParam<ReplacementCase> {};

TEST_P(ReplacementTest, EndsWithTheseEntriesHistoryAndCounts) {
  const ReplacementCase& c = GetParam();
  TBasicVCache cache(c.size);
  cache.IsLRU = c.lru;
  for (std::uint32_t index : c.accesses) {
    cache.Access(index);
  }
  EXPECT_EQ(Entries(cache), c.entries);
  std::vector<std::uint32_t> history(16, E);
  std::copy(c.historyFront.begin(), c.historyFront.end(), history.begin());
  EXPECT_EQ(History(cache), history);
  const auto accesses = static_cast<std::int32_t>(c.accesses.size());
  ExpectCounts(cache, accesses, c.hits, accesses - c.hits);
}

// In the first two cases 1, 2, 3 give [3, 2, 1] and the second 1 hits. FIFO leaves the order
// alone, so 4 evicts 1. LRU first moves 1 to the front, giving [1, 3, 2], so 4 evicts 2 and leaves
// [4, 1, 3].
INSTANTIATE_TEST_SUITE_P(
    Examples, ReplacementTest,
    testing::Values(
        ReplacementCase{"Fifo12314", false, 3, {1, 2, 3, 1, 4}, {4, 3, 2}, {1}, 1},
        ReplacementCase{"Lru12314", true, 3, {1, 2, 3, 1, 4}, {4, 1, 3}, {2}, 1},
        // The four earlier evictions were empty slots.
        ReplacementCase{"FreshSize4", false, 4, {5, 6, 7, 8, 9}, {9, 8, 7, 6}, {5, E, E, E, E}, 0},
        ReplacementCase{"FifoHitChangesNothing", false, 4, {1, 2, 3, 4, 2, 4}, {4, 3, 2, 1}, {}, 2},
        ReplacementCase{"LruHitOnFront", true, 4, {1, 2, 3, 4, 4}, {4, 3, 2, 1}, {}, 1},
        // [a, b, c, d] = [4, 3, 2, 1]; a hit on c at position 2 gives [c, a, b, d].
        ReplacementCase{"LruHitAtPosition2", true, 4, {1, 2, 3, 4, 2}, {2, 4, 3, 1}, {}, 1},
        ReplacementCase{"LruHitAtBack", true, 4, {1, 2, 3, 4, 1}, {1, 4, 3, 2}, {}, 1},
        ReplacementCase{"SingleSlotLru", true, 1, {7, 7, 8, 7}, {7}, {8, 7, E}, 1},
        // An evicted index may come back and be evicted again: the history holds it twice.
        ReplacementCase{
            "HistoryRepeats", false, 2, {1, 2, 3, 1, 4, 5}, {5, 4}, {1, 3, 2, 1, E, E}, 0}),
    [](const testing::TestParamInfo<ReplacementCase>& testInfo) { return testInfo.param.name; });

TEST(VCacheSimulatorTest, InsertDoesNotLookForTheIndex) {
  TBasicVCache cache(3);
  cache.Insert(1);
  cache.Insert(1);
  EXPECT_THAT(Entries(cache), ElementsAre(1, 1, E));
  ExpectCounts(cache, 0, 0, 2);  // only Access counts accesses
}

TEST(VCacheSimulatorTest, FindReturnsTheFirstMatch) {
  TBasicVCache cache(4);
  // Leaves [30, 20, 10, empty], so positions count from the newest entry.
  Feed(cache, {10, 20, 30});
  EXPECT_EQ(cache.Find(30), 0);
  EXPECT_EQ(cache.Find(10), 2);
  EXPECT_EQ(cache.Find(40), -1);
  EXPECT_EQ(cache.Find(E), 3);  // the empty marker matches an empty slot
}

// AccessTriangle goes through the virtual Access, so a derived model sees every corner.
TEST(VCacheSimulatorTest, AccessTriangleCallsTheVirtualAccessInOrder) {
  struct Recording : TBasicVCache {
    using TBasicVCache::TBasicVCache;
    // Records the corner, then calls the base version by its qualified name; a plain Access call
    // would recurse without end.
    void Access(std::uint32_t Index) override {
      seen.push_back(Index);
      TBasicVCache::Access(Index);
    }
    std::vector<std::uint32_t> seen;
  } cache(4);
  cache.AccessTriangle(3, 1, 2);
  EXPECT_THAT(cache.seen, ElementsAre(3, 1, 2));
  EXPECT_THAT(Entries(cache), ElementsAre(2, 1, 3, E));
}

TEST(VCacheSimulatorTest, SetHistoryLengthKeepsOrClearsTheHistory) {
  TBasicVCache cache(2);
  // 3 evicts 1 and 4 evicts 2; the last 3 is a hit. That leaves entries [4, 3], history [2, 1] and
  // 5 accesses with 1 hit and 4 misses.
  Feed(cache, {1, 2, 3, 4, 3});
  ASSERT_THAT(History(cache), HistoryBeginning({2, 1, E}));

  cache.SetHistoryLength(16);  // same length: nothing changes
  EXPECT_EQ(History(cache), HistoryBeginning({2, 1, E}));

  cache.SetHistoryLength(3);  // new length: cleared, entries and counters kept
  EXPECT_EQ(cache.HistoryLength(), 3);
  EXPECT_THAT(History(cache), ElementsAre(E, E, E));
  EXPECT_THAT(Entries(cache), ElementsAre(4, 3));
  ExpectCounts(cache, 5, 1, 4);

  // From [4, 3] these evict 3, 4, 5 and 6 in turn; the fourth eviction pushes 3 out of the
  // three-slot history.
  Feed(cache, {5, 6, 7, 8});  // the short history keeps the three most recent evictions
  EXPECT_THAT(History(cache), ElementsAre(6, 5, 4));
}

struct PartialResetCase {
  bool entries;
  bool history;
};

class PartialResetTest : public testing::TestWithParam<PartialResetCase> {};

TEST_P(PartialResetTest, ClearsOnlyWhatIsAskedAndKeepsTheCounters) {
  const PartialResetCase& c = GetParam();
  TBasicVCache cache(2);
  // Gives entries [3, 2], history [1], one hit and three misses, so both parts hold something that
  // a reset could clear.
  Feed(cache, {1, 2, 2, 3});
  const auto entries = Entries(cache);
  const auto history = History(cache);
  cache.Reset(c.entries, c.history);
  const std::vector<std::uint32_t> empty{E, E};
  EXPECT_EQ(Entries(cache), c.entries ? empty : entries);
  EXPECT_EQ(History(cache), c.history ? HistoryBeginning({}) : history);
  ExpectCounts(cache, 4, 1, 3);
}

// Clearing both parts is missing here because it also restarts the counters; the full reset has
// its own test below.
INSTANTIATE_TEST_SUITE_P(Partial, PartialResetTest,
                         testing::Values(PartialResetCase{true, false},
                                         PartialResetCase{false, true},
                                         PartialResetCase{false, false}));

TEST(VCacheSimulatorTest, FullResetAlsoRestartsTheCounters) {
  TBasicVCache cache(2);
  cache.IsLRU = true;
  Feed(cache, {1, 2, 2, 3});
  cache.Reset(true, true);
  EXPECT_THAT(Entries(cache), ElementsAre(E, E));
  EXPECT_EQ(History(cache), HistoryBeginning({}));
  ExpectCounts(cache, 0, 0, 0);
  EXPECT_TRUE(cache.IsLRU);
}

struct AssertionCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*call)(TBasicVCache&);
  int line;
};

class AssertionTest : public testing::TestWithParam<AssertionCase> {};

TEST_P(AssertionTest, RaisesWithUnitAndLine) {
  TBasicVCache cache(4);  // 16 history slots
  Feed(cache, {1, 2});
  const auto entries = Entries(cache);
  try {
    GetParam().call(cache);
    FAIL() << "no assertion failure";
  } catch (const ardentis::AssertionFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("Assertion failure"));
    EXPECT_EQ(failure.Unit(), "VCacheSimulator");
    EXPECT_EQ(failure.Line(), GetParam().line);
  }
  // A refused call must leave the cache as it was, so the range check has to come before any
  // change.
  EXPECT_EQ(Entries(cache), entries);
  EXPECT_EQ(cache.HistoryLength(), 16);
}

// With 4 entries and 16 history slots, -1 and the size itself are the nearest bad positions on
// either side. A negative history length raises an assertion failure, whereas a length of 0 raises
// std::invalid_argument.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, AssertionTest,
    testing::Values(AssertionCase{"EntryBelow", [](TBasicVCache& c) { c.GetEntry(-1); }, 154},
                    AssertionCase{"EntryAtSize", [](TBasicVCache& c) { c.GetEntry(4); }, 154},
                    AssertionCase{"HistoryBelow", [](TBasicVCache& c) { c.GetHistory(-1); }, 137},
                    AssertionCase{"HistoryAtLength", [](TBasicVCache& c) { c.GetHistory(16); },
                                  137},
                    AssertionCase{"NegativeHistoryLength",
                                  [](TBasicVCache& c) { c.SetHistoryLength(-1); }, 143}),
    [](const testing::TestParamInfo<AssertionCase>& testInfo) { return testInfo.param.name; });

TEST(VCacheSimulatorTest, GettersReadTheBoundaries) {
  TBasicVCache cache(4);
  // The fifth access evicts 1, so the entries are [5, 4, 3, 2] and only the first history slot is
  // filled.
  Feed(cache, {1, 2, 3, 4, 5});
  EXPECT_EQ(cache.GetEntry(0), 5u);
  EXPECT_EQ(cache.GetEntry(3), 2u);
  EXPECT_EQ(cache.GetHistory(0), 1u);
  EXPECT_EQ(cache.GetHistory(15), E);
}

TEST(VCacheSimulatorTest, RefusesSizesBelowOne) {
  // The size must be checked before it is used to allocate: a negative value turned into an
  // unsigned length would raise a different exception, which is not caught here.
  for (std::int32_t size : {0, -1, INT32_MIN}) {
    try {
      TBasicVCache cache(size);
      ADD_FAILURE() << "size " << size << " accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr("size"));
      EXPECT_THAT(error.what(), HasSubstr(std::to_string(size)));
    }
  }
}

TEST(VCacheSimulatorTest, RefusesAHistoryLengthOfZeroAndKeepsTheHistory) {
  TBasicVCache cache(2);
  Feed(cache, {1, 2, 3});
  try {
    cache.SetHistoryLength(0);
    ADD_FAILURE() << "length 0 accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), HasSubstr("history length"));
    EXPECT_THAT(error.what(), HasSubstr("0"));
  }
  // Index 1 was evicted by 3 and must still be there, so the length is refused before the history
  // is cleared.
  EXPECT_EQ(History(cache), HistoryBeginning({1}));
}

}  // namespace
