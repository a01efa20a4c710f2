/*
 * Checks that RunCountedAnalysis recovers a reuse model from shaded-vertex counts alone, and that
 * the result is described and compared with a timing as expected. The counters are built on known
 * models, so the right answer is known in advance. Two wrappers spoil the counts, one by failing
 * from a given draw on, the other by adding a vertex to a single draw. The last test fills in its
 * inputs by hand and changes the same objects from step to step, so the order of its assignments
 * matters.
 */
#include "analysis/CountedAnalysis.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysis/ModelCounters.h"

namespace ardentis::analysis {
namespace {

// The defaults mean "not part of this model", so a row names only the numbers its kind has, and
// ExpectClassified also checks that the others stay unset.
struct Expected {
  ReuseKind kind;
  std::uint32_t cacheSize = 0;
  std::optional<CachePolicy> policy{};
  std::optional<std::uint32_t> batchIndices{};
  std::optional<std::uint32_t> batchDistinct{};
  std::optional<std::uint32_t> wholeDrawIndices{};
};

// Uses EXPECT throughout, so one wrong model reports each field that differs; the name tells which
// row of a loop failed.
void ExpectClassified(const CountedReuse& counted, const Expected& expected,
                      const std::string& name) {
  EXPECT_EQ(counted.kind, expected.kind) << name << ": " << counted.unavailableReason;
  EXPECT_EQ(counted.cacheSize, expected.cacheSize) << name;
  EXPECT_EQ(counted.policy, expected.policy) << name;
  EXPECT_EQ(counted.batchIndices, expected.batchIndices) << name;
  EXPECT_EQ(counted.batchDistinct, expected.batchDistinct) << name;
  EXPECT_EQ(counted.wholeDrawIndices, expected.wholeDrawIndices) << name;
}

// The counter is a factory and not an object, because the rows are shared by several tests: each
// run needs a fresh counter, and TFailingCounter takes ownership of the one it gets.
struct Case {
  std::string name;
  std::function<std::unique_ptr<TShadedVertexCounter>()> counter;
  Expected expected;
};

std::unique_ptr<TShadedVertexCounter> Fifo(std::uint32_t size) {
  return std::make_unique<TReuseModelCounter>(reuse::FifoConfig{size});
}
std::unique_ptr<TShadedVertexCounter> Lru(std::uint32_t size) {
  return std::make_unique<TReuseModelCounter>(reuse::LruConfig{size});
}
// A zero for distinct or whole means no such limit: Batch(96) is expected to read back as
// "batch:96", with both optionals empty.
std::unique_ptr<TShadedVertexCounter> Batch(std::uint32_t indices, std::uint32_t distinct = 0,
                                            std::uint32_t whole = 0) {
  return std::make_unique<TReuseModelCounter>(reuse::BatchConfig{indices, distinct, whole});
}

// The name of a row is data too: the classification test compares it with the formatted model, so
// it must be spelled exactly as FormatReuseModel writes it. Expected values are positional: kind,
// cache size, policy, batch indices, batch distinct, whole draw. {Batch, 0, nullopt, 96, 32} is
// thus a batch of 96 indices with at most 32 distinct ones.
const std::vector<Case>& KnownAdapters() {
  static const std::vector<Case> cases = {
      {"fifo:3", [] { return Fifo(3); }, {ReuseKind::Cache, 3, kFifoPolicy}},
      {"lru:5", [] { return Lru(5); }, {ReuseKind::Cache, 5, kLruPolicy}},
      {"fifo:16", [] { return Fifo(16); }, {ReuseKind::Cache, 16, kFifoPolicy}},
      {"lru:24", [] { return Lru(24); }, {ReuseKind::Cache, 24, kLruPolicy}},
      {"fifo:63", [] { return Fifo(63); }, {ReuseKind::Cache, 63, kFifoPolicy}},
      {"lru:64", [] { return Lru(64); }, {ReuseKind::Cache, 64, kLruPolicy}},
      {"fifo:100", [] { return Fifo(100); }, {ReuseKind::Cache, 100, kFifoPolicy}},
      {"lru:256", [] { return Lru(256); }, {ReuseKind::Cache, 256, kLruPolicy}},
      {"none",
       [] { return std::make_unique<TReuseModelCounter>(reuse::NoReuseConfig{}); },
       {ReuseKind::None}},
      {"batch:96", [] { return Batch(96); }, {ReuseKind::Batch, 0, std::nullopt, 96}},
      {"batch:384", [] { return Batch(384); }, {ReuseKind::Batch, 0, std::nullopt, 384}},
      {"batch:1023,whole=4095",
       [] { return Batch(1023, 0, 4095); },
       {ReuseKind::Batch, 0, std::nullopt, 1023, std::nullopt, 4095}},
      {"batch:96,distinct=32",
       [] { return Batch(96, 32); },
       {ReuseKind::Batch, 0, std::nullopt, 96, 32}},
      {"batch:384,distinct=64,whole=9000",
       [] { return Batch(384, 64, 9000); },
       {ReuseKind::Batch, 0, std::nullopt, 384, 64, 9000}},
      {"batch:65535", [] { return Batch(65535); }, {ReuseKind::Batch, 0, std::nullopt, 65535}},
  };
  return cases;
}

// Each known adapter gets its classification and numbers, and the same model in both layouts.
TEST(CountedAnalysisTest, ClassifiesKnownAdaptersInBothLayouts) {
  for (const Case& c : KnownAdapters()) {
    const std::unique_ptr<TShadedVertexCounter> counter = c.counter();
    const CountedReuse counted = RunCountedAnalysis(*counter);
    ExpectClassified(counted, c.expected, c.name);
    // An ASSERT, since the model is dereferenced below; a failure here ends the test and leaves
    // the remaining adapters unchecked.
    ASSERT_TRUE(counted.own.model.has_value()) << c.name << ": " << counted.own.unavailableReason;
    EXPECT_EQ(counted.own.model, counted.shared.model) << c.name;
    EXPECT_EQ(reuse::FormatReuseModel(*counted.shared.model), c.name);
    // The fan counts cover every size the timed sweep draws.
    for (std::uint32_t size = 3; size <= 63; ++size) {
      EXPECT_TRUE(counted.fan.contains(size)) << c.name << " fan " << size;
    }
  }
}

TEST(CountedAnalysisTest, StrategyCountsSetTheProbeBesideBothSimulations) {
  const std::unique_ptr<TShadedVertexCounter> counter = Fifo(16);
  const CountedReuse counted = RunCountedAnalysis(*counter);
  ASSERT_TRUE(counted.strategyCounts.has_value());
  // The generator's probe for 16 entries: 6672 misses on FIFO, 3348 on LRU.
  EXPECT_EQ(counted.strategyCounts->measured, 6672u);
  // The measured count equals the FIFO simulation and is far from the LRU one, which is what makes
  // the policy readable from a single probe.
  EXPECT_EQ(counted.strategyCounts->fifo, 6672u);
  EXPECT_EQ(counted.strategyCounts->lru, 3348u);
  EXPECT_EQ(DescribeCountedReuse(counted),
            "A post-transform cache of 16 entries, FIFO (probe stream: 6672 shaded; FIFO 6672, "
            "LRU 3348).");
}

// Each layout gets its own model; the older members describe the shared one.
TEST(CountedAnalysisTest, ClassifiesEachLayoutOnItsOwn) {
  // The first counter answers for draws in an index buffer of their own, the second for draws in a
  // shared one. Swapping them would exchange the two models expected below.
  TLayoutCounter counter(std::make_unique<TReuseModelCounter>(reuse::NoReuseConfig{}), Fifo(16));
  const CountedReuse counted = RunCountedAnalysis(counter);
  ExpectClassified(counted, {ReuseKind::Cache, 16, kFifoPolicy},
                   "no reuse in own buffers, fifo:16 in shared ones");
  EXPECT_EQ(counted.own.model, reuse::ReuseModel(reuse::NoReuseConfig{}));
  // When the layouts differ, the description has a sentence for each; the previous test, with one
  // model for both, gets a single sentence that names no layout.
  EXPECT_EQ(DescribeCountedReuse(counted),
            "In an index buffer of its own: no reuse: every index is shaded. In a shared index "
            "buffer: a post-transform cache of 16 entries, FIFO (probe stream: 6672 shaded; "
            "FIFO 6672, LRU 3348).");
}

TEST(CountedAnalysisTest, FindsLlvmpipesPairAndDescribesIt) {
  // The text puts range before cache, while the formatted model expected below has cache first, so
  // this also covers settings given in another order. The parse result is dereferenced unchecked,
  // so the text must stay valid.
  const reuse::ReuseModel pair =
      *reuse::ParseReuseModel(
           "own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range=from0,"
           "cache=direct:256")
           .model;
  TReuseModelCounter counter(pair);
  const CountedReuse counted = RunCountedAnalysis(counter);
  ASSERT_TRUE(counted.own.model && counted.shared.model) << counted.unavailableReason;
  EXPECT_EQ(reuse::FormatReuseModel(*counted.own.model), "batch:1023,cache=direct:256");
  EXPECT_EQ(reuse::FormatReuseModel(*counted.shared.model),
            "batch:1023,whole=4095,cache=direct:256,range=from0");
  // The cache size is expected to be 0 although batches reuse through 256 entries: cacheSize and
  // policy describe a classic cache, and the cache inside a batch shows only in the model.
  ExpectClassified(counted, {ReuseKind::Batch, 0, std::nullopt, 1023, std::nullopt, 4095},
                   "llvmpipe");
  EXPECT_EQ(DescribeCountedReuse(counted),
            "In an index buffer of its own: batch reuse: batches of 1023 indices, reused "
            "through a direct-mapped cache of 256 entries; nothing is reused across batches. "
            "In a shared index buffer: batch reuse: batches of 1023 indices, reused through a "
            "direct-mapped cache of 256 entries, draws of up to 4095 indices shade their index "
            "range once (past one batch only from index 0); nothing is reused across batches.");
}

// Answers like an inner counter up to the n-th draw, and fails from there on.
class TFailingCounter : public TShadedVertexCounter {
 public:
  TFailingCounter(std::unique_ptr<TShadedVertexCounter> inner, int failAt)
      : inner_(std::move(inner)), failAt_(failAt) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override {
    // The draw is counted before it is answered or refused, so the failing one counts too: with
    // failAt 3, draws 0, 1 and 2 are answered, the fourth fails and draws_ ends at 4.
    return draws_++ < failAt_ ? inner_->CountShaded(indices, layout) : std::nullopt;
  }
  int draws_ = 0;

 private:
  std::unique_ptr<TShadedVertexCounter> inner_;
  int failAt_;
};

TEST(CountedAnalysisTest, AFailedDrawMakesTheRunNotAvailable) {
  // The draw count checked below can only hold if each adapter's run asks for more than 40 draws;
  // a shorter analysis would need a smaller last value.
  for (const int failAt : {0, 3, 40}) {
    for (const Case& c : KnownAdapters()) {
      TFailingCounter counter(c.counter(), failAt);
      const CountedReuse counted = RunCountedAnalysis(counter);
      EXPECT_EQ(counted.kind, ReuseKind::Unavailable) << c.name << " at " << failAt;
      EXPECT_EQ(counted.unavailableReason, "a counted draw failed");
      // The run stops at the failed draw.
      EXPECT_EQ(counter.draws_, failAt + 1) << c.name;
    }
  }
}

// Answers like an inner counter, but one particular stream (the n-th distinct one drawn) gets
// one vertex more: no model reproduces that.
class TBentCounter : public TShadedVertexCounter {
 public:
  TBentCounter(std::unique_ptr<TShadedVertexCounter> inner, std::size_t bendAt)
      : inner_(std::move(inner)), bendAt_(bendAt) {}
  std::optional<std::uint64_t> CountShaded(std::span<const std::uint32_t> indices,
                                           TIndexLayout layout) override {
    std::optional<std::uint64_t> shaded = inner_->CountShaded(indices, layout);
    // The layout is tested first, so draws in the own layout neither advance draws_ nor get bent.
    // The count starts at zero: a bendAt of 37 changes the 38th shared draw.
    if (layout == TIndexLayout::Shared && draws_++ == bendAt_ && shaded.has_value()) {
      ++*shaded;
    }
    return shaded;
  }

 private:
  std::unique_ptr<TShadedVertexCounter> inner_;
  std::size_t bendAt_;
  std::size_t draws_ = 0;
};

TEST(CountedAnalysisTest, CountsThatNoModelReproducesAreNotAvailable) {
  // The 40th fan, and a draw well into the classification.
  for (const std::size_t bendAt : {37u, 90u}) {
    TBentCounter counter(Batch(96, 32), bendAt);
    const CountedReuse counted = RunCountedAnalysis(counter);
    EXPECT_EQ(counted.kind, ReuseKind::Unavailable) << bendAt;
    EXPECT_EQ(counted.unavailableReason, "the counts fit no reuse model") << bendAt;
    EXPECT_FALSE(counted.shared.model.has_value()) << bendAt;
    // The other layout is classified all the same.
    EXPECT_EQ(counted.own.model, reuse::ReuseModel(reuse::BatchConfig{96, 32})) << bendAt;
  }
}

// AgreesWithTiming has three answers: true, false, and an empty optional when the timing can say
// nothing about the counted result. The steps below change cache and timed in place, so each one
// builds on the values left by the one before.
TEST(CountedAnalysisTest, AgreementWithTheTiming) {
  CountedReuse cache;
  cache.kind = ReuseKind::Cache;
  cache.cacheSize = 16;
  cache.policy = kFifoPolicy;
  TimedReuse timed;
  timed.size = 16;
  timed.strategy = kFifoPolicy;
  EXPECT_EQ(AgreesWithTiming(cache, timed), true);
  EXPECT_EQ(DescribeAgreement(cache, timed), "The timing agrees (a cache of 16 entries, FIFO).");
  timed.strategy = kLruPolicy;
  EXPECT_EQ(AgreesWithTiming(cache, timed), false);
  // A timed size of 0 means that no cache was found. For 16 entries, which the timing can measure,
  // that is a disagreement.
  timed.size = 0;
  timed.strategy.reset();
  EXPECT_EQ(AgreesWithTiming(cache, timed), false);
  CountedReuse batch;
  batch.kind = ReuseKind::Batch;
  batch.batchIndices = 96;
  // Batch reuse agrees with a timing that found no cache, and disagrees once the timing reports
  // one, as with the 20 entries below.
  EXPECT_EQ(AgreesWithTiming(batch, timed), true);
  EXPECT_EQ(DescribeAgreement(batch, timed), "The timing agrees (no cache).");
  timed.size = 20;
  EXPECT_EQ(AgreesWithTiming(batch, timed), false);
  timed.size = 0;
  timed.strategy.reset();
  // Sizes the timed sweep cannot find (it times fans of 3 to 63 vertices, and 3 reads as no
  // cache) are no disagreement, whatever the timing found.
  struct Unmeasurable {
    std::uint32_t counted;
    std::uint32_t timed;
    const char* words;
  };
  for (const Unmeasurable& c : {
           Unmeasurable{3, 0, "it found no cache"},
           Unmeasurable{63, 0, "it found no cache"},
           Unmeasurable{100, 0, "it found no cache"},
           Unmeasurable{100, 40, "it found a cache of 40 entries, no strategy tested"},
       }) {
    // Only the sizes change here: the counted policy is still FIFO and the timed strategy still
    // empty, which is why the 40-entry row reads "no strategy tested".
    cache.cacheSize = c.counted;
    timed.size = c.timed;
    EXPECT_EQ(AgreesWithTiming(cache, timed), std::nullopt) << c.counted;
    EXPECT_EQ(DescribeAgreement(cache, timed),
              std::string("The timing cannot measure this size: it finds caches of 4 to 62 "
                          "entries (") +
                  c.words + ").")
        << c.counted;
  }
  // The edges of its range are measured.
  for (const std::uint32_t size : {4u, 62u}) {
    cache.cacheSize = size;
    timed.size = 0;
    EXPECT_EQ(AgreesWithTiming(cache, timed), false) << size;
    EXPECT_EQ(DescribeAgreement(cache, timed), "The timing disagrees (no cache).") << size;
  }
  // Caches of 4 and 5 entries: the timing finds the size and tests no strategy.
  CountedReuse small;
  small.kind = ReuseKind::Cache;
  small.cacheSize = 4;
  small.policy = kFifoPolicy;
  timed.size = 4;
  // The counted policy is FIFO and the timed strategy is empty: a strategy that was not tested is
  // no mismatch, so the size alone decides, and 5 against 4 disagrees.
  EXPECT_EQ(AgreesWithTiming(small, timed), true);
  EXPECT_EQ(DescribeAgreement(small, timed),
            "The timing agrees (a cache of 4 entries, no strategy tested).");
  timed.size = 5;
  EXPECT_EQ(AgreesWithTiming(small, timed), false);
  timed.size = 0;
  // A default CountedReuse holds no classification to compare, so there is no verdict and the
  // description is empty.
  EXPECT_EQ(AgreesWithTiming(CountedReuse{}, timed), std::nullopt);
  EXPECT_EQ(DescribeAgreement(CountedReuse{}, timed), "");
}

}  // namespace
}  // namespace ardentis::analysis
