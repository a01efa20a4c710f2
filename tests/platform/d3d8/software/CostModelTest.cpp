// The cost model: the device advances a virtual process clock by the modeled cost of the work
// it did (a lit vertex costing more with each enabled light, the batch model what it shades, a
// failed draw nothing), enough for the size sweep to see where the cache overflows. A real
// clock it never advances: it paces to it (PacingTest.cpp).

#include <gtest/gtest.h>

#include "platform/d3d8/DeviceControl.h"
#include "platform/d3d8/software/CostModel.h"
#include "platform/win/Clock.h"
#include "reuse/ModelRun.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::software;
namespace reuse = ardentis::reuse;
using namespace ardentis::d3d8::harness;
using ardentis::platform::FakeClock;
using ardentis::platform::InstallClock;

namespace {

// A clock that is not virtual: the device must not advance it.
class RealLikeClock : public FakeClock {
 public:
  bool IsVirtual() const override { return false; }
  void Advance(std::uint64_t) override { ++advances; }
  int advances = 0;
};

// The program's lights for the sweep: eight directional lights.
void EnableLights(IDirect3DDevice8* device, DWORD count) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0, 0.2f, 0.2f, 0};
  light.Direction = {0.57735f, 0.57735f, -0.57735f};
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_EQ(device->SetLight(i, &light), D3D_OK);
    EXPECT_EQ(device->LightEnable(i, TRUE), D3D_OK);
  }
}

class CostModelTest : public testing::Test {
 protected:
  void SetUp() override { InstallClock(&clock); }
  void TearDown() override { InstallClock(nullptr); }

  // One 3333-triangle draw of the test fan of n vertices; the modeled nanoseconds it took.
  std::uint64_t FanDraw(DeviceHarness& harness, int n) {
    auto vertices = harness.VertexBuffer(FlatFanVertices(n), kFanFvf);
    auto indices = harness.IndexBuffer(FanIndices(n, 9999));
    harness.BindIndexed(vertices, indices);
    // A disk a few pixels across, as the detection draws it from far away.
    D3DMATRIX world{};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.1f;
    world.m[3][3] = 1.0f;
    EXPECT_EQ(harness.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_EQ(harness.device->BeginScene(), D3D_OK);
    const std::uint64_t before = clock.Nanoseconds();
    EXPECT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, n, 0, 3333), D3D_OK);
    const std::uint64_t after = clock.Nanoseconds();
    EXPECT_EQ(harness.device->EndScene(), D3D_OK);
    return after - before;
  }

  FakeClock clock;
};

struct LightCase {
  const char* name;
  bool lighting;
  DWORD enabled;    // lights enabled on the device
  unsigned costed;  // lights each vertex is costed with
};

class LightCostTest : public CostModelTest, public testing::WithParamInterface<LightCase> {};

TEST_P(LightCostTest, ADrawAdvancesTheClockByTheCostOfItsWork) {
  DeviceHarness harness(reuse::FifoConfig{16});
  ASSERT_EQ(harness.result, D3D_OK);
  EnableLights(harness.device.Get(), GetParam().enabled);
  ASSERT_EQ(harness.device->SetRenderState(D3DRS_LIGHTING, GetParam().lighting), D3D_OK);
  const std::uint64_t elapsed = FanDraw(harness, 20);
  DeviceStatistics statistics = harness.Statistics();
  const std::uint64_t expected =
      kSoftwareCostModel.DrawPicoseconds(statistics.VerticesProcessed, GetParam().costed,
                                         statistics.TrianglesSetUp, statistics.PixelsWritten) /
      1000;
  EXPECT_EQ(statistics.TrianglesSetUp, 3333u);
  EXPECT_GT(statistics.VerticesProcessed, 3333u);
  EXPECT_EQ(elapsed, expected);
  EXPECT_EQ(statistics.ModeledNanoseconds, expected);
}

INSTANTIATE_TEST_SUITE_P(Lights, LightCostTest,
                         testing::Values(LightCase{"NoLight", true, 0, 0},
                                         LightCase{"OneLight", true, 1, 1},
                                         LightCase{"EightLights", true, 8, 8},
                                         LightCase{"ThreeLights", true, 3, 3},
                                         LightCase{"LightingOff", false, 8, 0}),
                         [](const testing::TestParamInfo<LightCase>& testInfo) {
                           return std::string(testInfo.param.name);
                         });

// The batch model is charged what it really shades, as the caches are.
TEST_F(CostModelTest, TheBatchModelCostsTheVerticesItShades) {
  const reuse::BatchConfig config{96, 0, 0};
  DeviceHarness harness(config);
  ASSERT_EQ(harness.result, D3D_OK);
  EnableLights(harness.device.Get(), 8);
  const std::uint64_t elapsed = FanDraw(harness, 20);
  const DeviceStatistics statistics = harness.Statistics();
  // 9999 indices: 104 batches of 96 and one of 15, each shading the fan vertices it reads.
  const std::vector<std::uint16_t> fan = FanIndices(20, 9999);
  EXPECT_EQ(statistics.VerticesProcessed,
            reuse::CountDraw(config, std::vector<std::uint32_t>(fan.begin(), fan.end())).shaded);
  EXPECT_EQ(elapsed, kSoftwareCostModel.DrawPicoseconds(statistics.VerticesProcessed, 8,
                                                        statistics.TrianglesSetUp,
                                                        statistics.PixelsWritten) /
                         1000);
}

TEST(CostModelValues, ALitVertexCostsSeveralTriangleSetUps) {
  EXPECT_GT(kSoftwareCostModel.VertexPicoseconds(8), 3 * kSoftwareCostModel.trianglePicoseconds);
  EXPECT_LT(kSoftwareCostModel.VertexPicoseconds(0), kSoftwareCostModel.trianglePicoseconds);
}

TEST_F(CostModelTest, PresentCostsItsFixedTimeAndStateChangesNothing) {
  DeviceHarness harness;
  ASSERT_EQ(harness.result, D3D_OK);
  const std::uint64_t start = clock.Nanoseconds();
  ASSERT_EQ(harness.device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  ASSERT_EQ(harness.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(clock.Nanoseconds(), start);
  ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(clock.Nanoseconds() - start, kSoftwareCostModel.presentPicoseconds / 1000);
}

TEST_F(CostModelTest, FailedDrawsCostNothing) {
  DeviceHarness harness;
  ASSERT_EQ(harness.result, D3D_OK);
  auto vertices = harness.VertexBuffer(FlatFanVertices(8), kFanFvf);
  auto indices = harness.IndexBuffer(FanIndices(8, 21));
  harness.BindIndexed(vertices, indices);
  ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
  ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 7, 0, 7),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(clock.Nanoseconds(), 0u);
  EXPECT_EQ(harness.Statistics().ModeledNanoseconds, 0u);
}

TEST_F(CostModelTest, PicosecondsAddUpAcrossDraws) {
  DeviceHarness harness;
  ASSERT_EQ(harness.result, D3D_OK);
  auto vertices = harness.VertexBuffer(FlatFanVertices(4), kFanFvf);
  auto indices = harness.IndexBuffer(FanIndices(4, 3));
  harness.BindIndexed(vertices, indices);
  ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
  }
  DeviceStatistics statistics = harness.Statistics();
  const std::uint64_t picoseconds =
      (statistics.DrawCalls - 1) * kSoftwareCostModel.drawCallPicoseconds +
      kSoftwareCostModel.DrawPicoseconds(statistics.VerticesProcessed, 0, statistics.TrianglesSetUp,
                                         statistics.PixelsWritten);
  EXPECT_EQ(clock.Nanoseconds(), picoseconds / 1000) << "no rounding lost per call";
}

TEST(CostModelOnARealClock, TheClockIsNotAdvanced) {
  RealLikeClock clock;
  InstallClock(&clock);
  {
    DeviceHarness harness;
    ASSERT_EQ(harness.result, D3D_OK);
    ASSERT_TRUE(SetDevicePacing(harness.device.Get(), false));
    ASSERT_EQ(harness.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(clock.advances, 0);
    EXPECT_EQ(clock.Nanoseconds(), 0u);
    EXPECT_GT(harness.Statistics().ModeledNanoseconds, 0u) << "the cost is still counted";
  }
  InstallClock(nullptr);
}

struct RatioCase {
  reuse::ReuseModel cache;
  int size;  // its entries
};

class DetectionSignalTest : public CostModelTest, public testing::WithParamInterface<RatioCase> {};

// The cache-size sweep stops at the first fan size whose frame rate falls by more than three
// times; the modeled cost must give it that signal where the cache overflows.
TEST_P(DetectionSignalTest, OverflowingTheCacheCostsWellOverThreeTimesMore) {
  DeviceHarness harness(GetParam().cache);
  ASSERT_EQ(harness.result, D3D_OK);
  EnableLights(harness.device.Get(), 8);
  const int c = GetParam().size;
  const std::uint64_t fits = FanDraw(harness, c);
  const std::uint64_t overflows = FanDraw(harness, c + 1);
  EXPECT_GT(static_cast<double>(overflows), 4.0 * static_cast<double>(fits))
      << "fits " << fits << " ns, overflows " << overflows << " ns";
  EXPECT_LT(static_cast<double>(FanDraw(harness, c - 1)), 1.1 * static_cast<double>(fits));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DetectionSignalTest,
                         testing::Values(RatioCase{reuse::FifoConfig{8}, 8},
                                         RatioCase{reuse::FifoConfig{16}, 16},
                                         RatioCase{reuse::FifoConfig{32}, 32},
                                         RatioCase{reuse::LruConfig{24}, 24},
                                         RatioCase{reuse::LruConfig{48}, 48}));

}  // namespace
