/*
 * Checks fixed-step motion, first with an entity that records its callbacks and then with floating
 * disks whose positions can be computed by hand. Start sets up the history, and each AdvanceTo
 * takes 20 ms steps until the newest one reaches or passes the requested time, then blends between
 * the last two steps. Start has to come before AdvanceTo. Disks and drifts draw on one shared
 * random generator, so the tests that use it reseed it first to get repeatable runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/Assertion.h"
#include "scene/DataManager.h"
#include "scene/PhysManager.h"
#include "scene/Random.h"
#include "scene/Vector.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The fixed-step entity

struct Step {
  DWORD time;
  // Place in the history the step is written to: 0 for the newest, 1 for the one before it.
  std::int32_t slot;
  bool operator==(const Step&) const = default;
};

// Stores the arguments of each callback instead of simulating anything, so a test can compare the
// exact sequence of calls. It uses 20 ms steps and a history argument of 2, with which Times holds
// three entries after Start.
class RecordingEntity : public TEntity {
 public:
  RecordingEntity() : TEntity(20, 2) {}
  void Simulate(DWORD Time, std::int32_t Slot) override { steps.push_back({Time, Slot}); }
  void Interpolate(DWORD, float Fraction) override { fractions.push_back(Fraction); }

  std::vector<Step> steps;
  std::vector<float> fractions;
};

struct AdvanceCase {
  const char* name;
  DWORD start;
  std::vector<DWORD> advances;     // AdvanceTo(start + each)
  std::vector<DWORD> stepOffsets;  // steps taken after Start, as offsets from start
  std::vector<float> fractions;    // one per AdvanceTo
};

class EntityAdvanceTest : public ::testing::TestWithParam<AdvanceCase> {};

// Traces one row of the table. For an advance of 50 from 1000, steps run at 1020, 1040 and 1060;
// 1050 lies halfway between the last two, so the fraction is 0.5. A fraction of 1 means exactly at
// the newest step.
TEST_P(EntityAdvanceTest, StepsAndFractions) {
  const AdvanceCase& c = GetParam();
  RecordingEntity entity;
  entity.Start(c.start);
  // Start sets the initial state one step back, then takes the first step.
  ASSERT_EQ(entity.steps, (std::vector<Step>{{c.start - 20, 1}, {c.start, 0}}));
  // Drops the two steps taken by Start, so that the table lists only those caused by AdvanceTo.
  entity.steps.clear();

  for (DWORD advance : c.advances) {
    entity.AdvanceTo(c.start + advance);
  }
  std::vector<Step> expected;
  for (DWORD offset : c.stepOffsets) {
    expected.push_back({c.start + offset, 0});
  }
  EXPECT_EQ(entity.steps, expected);
  ASSERT_EQ(entity.fractions.size(), c.fractions.size());
  for (std::size_t i = 0; i < c.fractions.size(); ++i) {
    EXPECT_FLOAT_EQ(entity.fractions[i], c.fractions[i]) << "call " << i;
  }
  // Without further steps the newest one is the step Start took at the start time. The sums are
  // unsigned and wrap like the entity's own clock.
  const DWORD newest = c.start + (c.stepOffsets.empty() ? 0 : c.stepOffsets.back());
  EXPECT_EQ(entity.Times[0], newest);
  EXPECT_EQ(entity.Times[1], newest - 20);
}

// An advance of 1 ms already needs the step at 20, giving 1 / 20 = 0.05. In the wrap case the
// start is 16 ms below the wrap, so the steps fall at 4, 24 and 44 and the requested time is 34,
// again halfway.
INSTANTIATE_TEST_SUITE_P(
    Table, EntityAdvanceTest,
    ::testing::Values(AdvanceCase{"SameTime", 1000, {0}, {}, {1.0f}},
                      AdvanceCase{"FiftyLater", 1000, {50}, {20, 40, 60}, {0.5f}},
                      AdvanceCase{"OneStepLater", 1000, {20}, {20}, {1.0f}},
                      AdvanceCase{"JustAfter", 1000, {1}, {20}, {0.05f}},
                      AdvanceCase{"TwiceTheSameTime", 1000, {50, 50}, {20, 40, 60}, {0.5f, 0.5f}},
                      AdvanceCase{"OneSecondPause",
                                  1000,
                                  {1000},
                                  [] {
                                    std::vector<DWORD> s;
                                    // A pause of one second must be caught up in full, with 50
                                    // separate steps and none merged or skipped.
                                    for (DWORD time = 20; time <= 1000; time += 20)
                                      s.push_back(time);
                                    return s;
                                  }(),
                                  {1.0f}},
                      // The millisecond counter wraps between the steps.
                      AdvanceCase{"AcrossTheWrap", 0xFFFFFFF0u, {50}, {20, 40, 60}, {0.5f}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Entity, StartAgainRestartsTheHistory) {
  RecordingEntity entity;
  entity.Start(1000);
  entity.AdvanceTo(1500);
  entity.Start(5000);
  // The older entries are counted back from the new start, so nothing of the run that reached 1500
  // remains.
  EXPECT_EQ(entity.Times, (std::vector<DWORD>{5000, 4980, 4960}));
}

TEST(Entity, NoHistoryFailsItsAssertion) {
  struct Empty : TEntity {
    Empty() : TEntity(20, 0) {}
    void Simulate(DWORD, std::int32_t) override {}
    void Interpolate(DWORD, float) override {}
  };
  try {
    // The assertion is raised by the constructor and arrives as an exception. The message is
    // compared as a whole, including the number in it.
    Empty entity;
    FAIL() << "no assertion";
  } catch (const ardentis::AssertionFailure& failure) {
    EXPECT_STREQ(failure.what(), "Assertion failure (PhysManager, line 32)");
  }
}

TEST(Entity, AdvanceBeforeStartFailsItsAssertion) {
  RecordingEntity entity;
  try {
    entity.AdvanceTo(100);
    FAIL() << "no assertion";
  } catch (const ardentis::AssertionFailure& failure) {
    EXPECT_STREQ(failure.what(), "Assertion failure (PhysManager, line 58)");
  }
  // The assertion has to come before any step is simulated, so the recorded list stays empty.
  EXPECT_TRUE(entity.steps.empty());
}

// ---------------------------------------------------------------------------------------------
// Disks

class DiskMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitDisk takes random numbers, so the seed must be set before the disks are initialised.
    ReseedRandom(12345);
    for (TFloatingDisk& disk : disks) {
      InitDisk(disk);
    }
  }

  static float Distance(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR d;
    VectorSubtract(d, a, b);
    return VectorLength(d);
  }

  // Declared before motion, which is given a pointer to this storage when it is constructed. Tests
  // change and read the disks here directly between calls to motion.
  std::array<TFloatingDisk, 10> disks{};
  TRDiskEntity motion{disks.data(), 10};
};

TEST_F(DiskMotionTest, InitDiskDrawsAtTheOriginOnceAFrame) {
  for (const TFloatingDisk& disk : disks) {
    EXPECT_EQ(disk.DrawPosition.x, 0.0f);
    EXPECT_EQ(disk.DrawPosition.y, 0.0f);
    EXPECT_EQ(disk.DrawPosition.z, 0.0f);
    EXPECT_EQ(disk.RepeatCount, 1);
  }
}

TEST_F(DiskMotionTest, AfterStartEveryDiskBeginsAtTheOriginWithADriftOfLengthPointZeroThree) {
  motion.Start(7000);
  for (const TFloatingDisk& disk : disks) {
    EXPECT_EQ(disk.PrevPosition.x, 0.0f);
    EXPECT_EQ(disk.PrevPosition.y, 0.0f);
    EXPECT_EQ(disk.PrevPosition.z, 0.0f);
    EXPECT_NEAR(VectorLength(disk.PrevVelocity), 0.03f, 1e-6f);
    EXPECT_EQ(disk.PrevVelocity.z, 0.0f);
    // A step moves a disk by the velocity it had before the step. Starting from zero the sum is
    // exact, so no tolerance is needed.
    EXPECT_EQ(disk.Position.x, disk.PrevVelocity.x);
    EXPECT_EQ(disk.Position.y, disk.PrevVelocity.y);
  }
}

struct DrawCase {
  const char* name;
  std::vector<DWORD> advances;  // after Start(T)
  float fraction;               // of the way from the step before to the newest
};

class DiskDrawPositionTest : public DiskMotionTest,
                             public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DiskDrawPositionTest, DrawPositionBlendsTheLastTwoSteps) {
  const DWORD T = 7000;
  motion.Start(T);
  for (DWORD advance : GetParam().advances) {
    motion.AdvanceTo(T + advance);
  }
  for (const TFloatingDisk& disk : disks) {
    D3DVECTOR expected;
    // Since the newest position is the previous one plus the previous velocity, the blend equals
    // the previous position plus that fraction of the velocity. For an advance of 5 ms the
    // fraction is 5 / 20 = 0.25.
    VectorScale(expected, disk.PrevVelocity, GetParam().fraction);
    VectorAdd(expected, disk.PrevPosition, expected);
    EXPECT_NEAR(disk.DrawPosition.x, expected.x, 1e-6f);
    EXPECT_NEAR(disk.DrawPosition.y, expected.y, 1e-6f);
    EXPECT_EQ(disk.DrawPosition.z, 0.0f);
    // On the segment between the step before and the newest step.
    EXPECT_NEAR(
        Distance(disk.PrevPosition, disk.DrawPosition) + Distance(disk.DrawPosition, disk.Position),
        Distance(disk.PrevPosition, disk.Position), 1e-6f);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DiskDrawPositionTest,
                         ::testing::Values(DrawCase{"SameTime", {0}, 1.0f},
                                           DrawCase{"FiftyLater", {50}, 0.5f},
                                           DrawCase{"TwiceTheSameTime", {50, 50}, 0.5f},
                                           DrawCase{"FiveLater", {5}, 0.25f}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DiskMotionTest, AdvanceToTheStartTimeDrawsTheNewestStep) {
  motion.Start(7000);
  motion.AdvanceTo(7000);
  for (const TFloatingDisk& disk : disks) {
    // At fraction 1 the drawn position must equal the newest one exactly, without rounding left
    // over from the blend.
    EXPECT_EQ(disk.DrawPosition.x, disk.Position.x);
    EXPECT_EQ(disk.DrawPosition.y, disk.Position.y);
  }
}

TEST_F(DiskMotionTest, ASecondAdvanceToTheSameTimeTakesNoStep) {
  motion.Start(7000);
  motion.AdvanceTo(7050);
  const auto before = disks;
  motion.AdvanceTo(7050);
  // Comparing the raw bytes covers every field of the disks, including any added later.
  EXPECT_EQ(std::memcmp(&before, &disks, sizeof disks), 0);
}

TEST_F(DiskMotionTest, AStepPullsAFarDiskBackTowardsTheOrigin) {
  motion.Start(7000);
  for (TFloatingDisk& disk : disks) {
    // Set after Start, since Start would overwrite it. The advance to 7020 then takes exactly one
    // step from this state.
    disk.Position = MakeVector(100.0f, 0.0f, 0.0f);
    disk.Velocity = MakeVector(0.0f, 0.0f, 0.0f);
  }
  motion.AdvanceTo(7020);
  for (const TFloatingDisk& disk : disks) {
    // Pull 100 * 100 * 0.0001 = 1 against x, a drift of 0.03, damping 0.98.
    EXPECT_NEAR(disk.Velocity.x, -0.98f, 0.03f * 0.98f + 1e-5f);
    EXPECT_NEAR(disk.Velocity.y, 0.0f, 0.03f * 0.98f + 1e-5f);
    EXPECT_EQ(disk.Velocity.z, 0.0f);
    // Adding 0.98 takes the damped pull away again. What is left is the damped drift, whose length
    // is 0.03 * 0.98 = 0.0294 whatever its direction.
    EXPECT_NEAR(VectorLength(MakeVector(disk.Velocity.x + 0.98f, disk.Velocity.y, 0.0f)),
                0.03f * 0.98f, 1e-5f);
  }
}

TEST_F(DiskMotionTest, TheDisksStayInTheXYPlaneAndNearTheOrigin) {
  motion.Start(0);
  // Two minutes in frames of 16 ms against steps of 20 ms, so some calls take a step and others
  // only blend.
  for (DWORD t = 16; t <= 120000; t += 16) {
    motion.AdvanceTo(t);
  }
  for (const TFloatingDisk& disk : disks) {
    EXPECT_EQ(disk.DrawPosition.z, 0.0f);
    EXPECT_LT(VectorLength(disk.DrawPosition), 20.0f);
  }
}

TEST_F(DiskMotionTest, TheSameSeedGivesTheSameRun) {
  // Each run has its own disks and entity, so the random seed is the one thing that can make two
  // results differ.
  auto run = [](std::uint32_t seed) {
    ReseedRandom(seed);
    std::array<TFloatingDisk, 10> records{};
    for (TFloatingDisk& disk : records) {
      InitDisk(disk);
    }
    TRDiskEntity entity(records.data(), 10);
    entity.Start(500);
    entity.AdvanceTo(2345);
    return records;
  };
  const auto first = run(99);
  const auto second = run(99);
  const auto other = run(100);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
  EXPECT_NE(std::memcmp(&first, &other, sizeof first), 0);
}

TEST(Disk, SpinIsNeverWithinPointOneOfZeroAndTakesBothSigns) {
  ReseedRandom(2024);
  int negative = 0;
  for (int i = 0; i < 20000; ++i) {
    TFloatingDisk disk{};
    InitDisk(disk);
    ASSERT_GE(std::fabs(disk.SpinRate), 0.1f);
    ASSERT_LT(std::fabs(disk.SpinRate), 0.1f + 1.0f / 3.0f);
    // Counts negative spins. Of 20000 disks about half should be negative, and the bounds of 9000
    // and 11000 leave ample room around 10000.
    negative += disk.SpinRate < 0 ? 1 : 0;
  }
  EXPECT_GT(negative, 9000);
  EXPECT_LT(negative, 11000);
}

TEST(Disk, EveryDriftHasLengthPointZeroThreeInTheXYPlane) {
  ReseedRandom(77);
  for (int i = 0; i < 20000; ++i) {
    const D3DVECTOR d = RandomDrift();
    ASSERT_NEAR(VectorLength(d), 0.03f, 1e-6f);
    ASSERT_EQ(d.z, 0.0f);
  }
}

TEST(Random, UniformNumbersStayInTheHalfOpenUnitInterval) {
  ReseedRandom(1);
  double low = 1.0;
  double high = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const double r = RandomUniform();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  // With 100000 numbers, some must land within 0.001 of either end. This catches a generator that
  // stays in range but covers only part of it.
  EXPECT_LT(low, 0.001);
  EXPECT_GT(high, 0.999);
}

}  // namespace
