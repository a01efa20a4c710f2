// The software device's reuse of transformed vertices against the models: on the same index
// stream, the vertices the device transforms equal the misses of TBasicVCache, for FIFO and
// LRU caches of several sizes; with the batch model, the shaded vertices of reuse::BatchReuse.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/StrategyIndexGenerator.h"
#include "model/VCacheSimulator.h"
#include "platform/d3d8/DeviceControl.h"
#include "reuse/ModelRun.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::harness;

namespace {

namespace reuse = ardentis::reuse;

// Compares how many vertices the software device transforms with what the reuse models predict for
// the same indices. A shared set of index streams is replayed through a model and drawn by a
// device configured alike, and the device's statistics must match; cache and batch models also get
// each stream again through 32-bit indices. Further tests fix the counts of single draws, compare
// pictures with and without reuse, and check that a model read from a JSON profile behaves like
// the same model written as text. The statistics accumulate over draws, so the tests either reset
// them just before the draws they count or start from a new device.
struct Stream {
  std::string name;
  int vertexCount;  // vertices 0 … vertexCount - 1
  std::vector<std::uint16_t> indices;
};

std::vector<Stream> Streams() {
  std::vector<Stream> streams;
  // Many of the sizes lie just below, at and just above 16, 24 and 32, which are also cache sizes
  // tested below. There a fan goes from fitting into the cache to overflowing it.
  for (int n : {3, 4, 5, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40, 63, 64, 65, 160}) {
    streams.push_back({"fan" + std::to_string(n), n, FanIndices(n, 9999)});
  }
  // The fixed seed repeats the same streams from run to run. Another standard library may map the
  // numbers to other indices, which does no harm: model and device are given the same ones.
  std::mt19937 random(20240613u);
  // From a pool smaller than most of the caches to one of 300, larger than the biggest cache of
  // 256. kWidePool must cover the largest pool used here.
  for (int pool : {6, 40, 300}) {
    std::uniform_int_distribution<int> pick(0, pool - 1);
    std::vector<std::uint16_t> indices(3000);
    for (auto& index : indices) {
      index = static_cast<std::uint16_t>(pick(random));
    }
    streams.push_back({"random" + std::to_string(pool), pool, indices});
  }
  // A stream that revisits recent vertices, where FIFO and LRU differ most.
  std::vector<std::uint16_t> local;
  for (int i = 0; i < 3000; ++i) {
    // The first term moves on by one vertex per triangle and wraps at 50; the second spreads the
    // corners by up to 2 × 4. The largest index is 49 + 8 = 57, within the 60 vertices declared.
    // For i = 100 it is 33 + 1 × 4 = 37.
    local.push_back(static_cast<std::uint16_t>((i / 3) % 50 + (i % 3) * ((i / 7) % 5)));
  }
  streams.push_back({"local", 60, local});
  for (int size : {6, 16, 24}) {
    TCacheStrategyIndexGenerator generator(size, 100);
    for (std::uint8_t kind = 0; kind < 3; ++kind) {
      const auto& s = generator.StreamIndices(kind);
      // The indices are copied into the stream, because the generator ends with this pass of the
      // loop while the streams are returned to the caller.
      streams.push_back({"strategy" + std::to_string(size) + "_" + std::to_string(kind), 100,
                         std::vector<std::uint16_t>(s.begin(), s.end())});
    }
  }
  return streams;
}

// Every stream is drawn again through 32-bit indices moved up by this much, over vertices that
// a buffer of this many more holds: the device reuses the same.
constexpr std::uint32_t kWideShift = 65536 + 7;
constexpr int kWidePool = 300;  // the most vertices a stream uses

// The values are widened first and shifted afterwards, so the sum cannot wrap at 16 bits: index 0
// becomes 65543.
std::vector<std::uint32_t> Widened(const std::vector<std::uint16_t>& indices) {
  std::vector<std::uint32_t> wide(indices.begin(), indices.end());
  for (std::uint32_t& index : wide) {
    index += kWideShift;
  }
  return wide;
}

// Draws the stream once through 32-bit indices above 65535 and answers the statistics.
DeviceStatistics DrawWidened(DeviceHarness& harness, const ComPtr<IDirect3DVertexBuffer8>& vertices,
                             const Stream& stream) {
  auto indices = harness.IndexBuffer(Widened(stream.indices));
  harness.BindIndexed(vertices, indices);
  // Clears what earlier draws counted, so the returned statistics are those of this draw alone.
  // The checks in this function are EXPECTs because gtest's ASSERTs return without a value and do
  // not compile in a function that returns one.
  EXPECT_TRUE(ResetDeviceStatistics(harness.device.Get()));
  // The second and third arguments announce the vertex range, so the minimum has to move up with
  // the indices: a stream of 60 vertices announces 65543 to 65602.
  EXPECT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kWideShift, stream.vertexCount,
                                                 0, static_cast<UINT>(stream.indices.size() / 3)),
            D3D_OK)
      << stream.name;
  return harness.Statistics();
}

struct CacheCase {
  bool lru;
  unsigned size;
};

// Gives names such as Lru16 or Fifo3. Kind and size together tell the cases apart, and gtest needs
// parameter names to be unique and free of punctuation.
std::string CaseName(const testing::TestParamInfo<CacheCase>& info) {
  return std::string(info.param.lru ? "Lru" : "Fifo") + std::to_string(info.param.size);
}

class CacheAgainstModelTest : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheAgainstModelTest, DeviceTransformsExactlyTheModelsMisses) {
  const CacheCase& c = GetParam();
  // Both branches are converted to ReuseModel by hand, since the two configurations are different
  // types and the conditional operator needs a common one.
  DeviceHarness harness(c.lru ? reuse::ReuseModel(reuse::LruConfig{c.size})
                              : reuse::ReuseModel(reuse::FifoConfig{c.size}));
  ASSERT_EQ(harness.result, D3D_OK);
  // Far away, so that drawing costs the tests little; the cache sees the same stream.
  D3DMATRIX world{};
  world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.01f;
  world.m[3][3] = 1.0f;
  ASSERT_EQ(harness.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
  // Made once for all streams, as it holds 65543 + 300 = 65843 vertices. The highest shifted
  // index, 65542 + 300 = 65842, is the last of them.
  const auto wideVertices = harness.VertexBuffer(FlatFanVertices(kWideShift + kWidePool), kFanFvf);
  for (const Stream& stream : Streams()) {
    // A new model for each stream starts empty, as the device's cache does at each draw call. A
    // model kept across streams would count hits the device cannot have.
    TBasicVCache model(static_cast<std::int32_t>(c.size));
    model.IsLRU = c.lru;
    // The model sees the indices one by one in drawing order. Order matters here, because it
    // decides which vertex is pushed out next.
    for (std::uint16_t index : stream.indices) {
      model.Access(index);
    }

    auto vertices = harness.VertexBuffer(FlatFanVertices(stream.vertexCount), kFanFvf);
    auto indices = harness.IndexBuffer(stream.indices);
    harness.BindIndexed(vertices, indices);
    ASSERT_TRUE(ResetDeviceStatistics(harness.device.Get()));
    const UINT triangles = static_cast<UINT>(stream.indices.size() / 3);
    ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, stream.vertexCount, 0,
                                                   triangles),
              D3D_OK)
        << stream.name;
    DeviceStatistics statistics = harness.Statistics();
    EXPECT_EQ(statistics.VerticesProcessed, static_cast<std::uint64_t>(model.MissCount()))
        << stream.name;
    EXPECT_EQ(statistics.CacheHits, static_cast<std::uint64_t>(model.HitCount())) << stream.name;
    // DrawWidened resets the statistics itself, so its numbers do not include the 16-bit draw
    // above. The misses must be the same, since a shift common to all indices leaves their
    // repetitions unchanged.
    statistics = DrawWidened(harness, wideVertices, stream);
    EXPECT_EQ(statistics.VerticesProcessed, static_cast<std::uint64_t>(model.MissCount()))
        << stream.name << " in 32-bit indices";
  }
}

// Sizes 1 and 2 cannot even hold one triangle's three corners. At the other end, 256 entries
// exceed the vertex count of every stream but random300.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CacheAgainstModelTest,
    testing::Values(CacheCase{false, 1}, CacheCase{false, 2}, CacheCase{false, 3},
                    CacheCase{false, 8}, CacheCase{false, 16}, CacheCase{false, 24},
                    CacheCase{false, 32}, CacheCase{false, 256}, CacheCase{true, 1},
                    CacheCase{true, 2}, CacheCase{true, 3}, CacheCase{true, 8}, CacheCase{true, 16},
                    CacheCase{true, 24}, CacheCase{true, 32}, CacheCase{true, 256}),
    CaseName);

TEST(VertexCacheOfTheDevice, IsEmptiedAtEveryDrawCall) {
  // Ten vertices fit into 16 entries, so within one call a vertex misses on its first use and hits
  // from then on. Any further miss must come from the cache being emptied.
  DeviceHarness harness(reuse::FifoConfig{16});
  ASSERT_EQ(harness.result, D3D_OK);
  auto vertices = harness.VertexBuffer(FlatFanVertices(10), kFanFvf);
  auto indices = harness.IndexBuffer(FanIndices(10, 9999));
  harness.BindIndexed(vertices, indices);
  ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
  for (int draw = 0; draw < 3; ++draw) {
    ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 10, 0, 3333), D3D_OK);
  }
  DeviceStatistics statistics = harness.Statistics();
  EXPECT_EQ(statistics.DrawCalls, 3u);
  // A cache kept between calls would stop at 10. The 3 × 9999 references split into 30 misses and
  // 29967 hits.
  EXPECT_EQ(statistics.VerticesProcessed, 3u * 10u) << "each call starts with an empty cache";
  EXPECT_EQ(statistics.CacheHits, 3u * (9999u - 10u));
}

TEST(VertexCacheOfTheDevice, WithoutACacheEveryReferenceIsTransformed) {
  DeviceHarness harness(reuse::NoReuseConfig{});
  ASSERT_EQ(harness.result, D3D_OK);
  auto vertices = harness.VertexBuffer(FlatFanVertices(5), kFanFvf);
  auto indices = harness.IndexBuffer(FanIndices(5, 9999));
  harness.BindIndexed(vertices, indices);
  ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
  ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 0, 3333), D3D_OK);
  // 3333 triangles have 9999 corners, and each counts as a transformation although there are just
  // five different vertices.
  EXPECT_EQ(harness.Statistics().VerticesProcessed, 9999u);
  EXPECT_EQ(harness.Statistics().CacheHits, 0u);
}

// The batch model: every corner a batch has not shaded yet is transformed, every other one
// reused, and nothing is reused across batches or draws.
struct BatchCase {
  // Spells out the non-zero numbers of the configuration, so a failing test shows which limits
  // were in force.
  const char* name;
  reuse::BatchConfig config;
};

class BatchAgainstModelTest : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchAgainstModelTest, DeviceShadesExactlyWhatTheModelShades) {
  const reuse::BatchConfig& config = GetParam().config;
  DeviceHarness harness(config);
  ASSERT_EQ(harness.result, D3D_OK);
  D3DMATRIX world{};
  world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.01f;
  world.m[3][3] = 1.0f;
  ASSERT_EQ(harness.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
  // A local copy of the common streams, so that the repeated triangles added below are drawn in
  // this test alone.
  std::vector<Stream> streams = Streams();
  // The repeated triangle, short and long: one batch, or many.
  for (std::size_t length : {std::size_t{3000}, std::size_t{30000}}) {
    std::vector<std::uint16_t> repeated(length);
    for (std::size_t i = 0; i < length; ++i) {
      repeated[i] = static_cast<std::uint16_t>(i % 3);
    }
    streams.push_back({"repeated" + std::to_string(length), 3, repeated});
  }
  const auto wideVertices = harness.VertexBuffer(FlatFanVertices(kWideShift + kWidePool), kFanFvf);
  for (const Stream& stream : streams) {
    // Only the type changes here, to suit CountDraw; the indices are not shifted.
    const std::vector<std::uint32_t> wide(stream.indices.begin(), stream.indices.end());
    const std::uint64_t shaded = reuse::CountDraw(config, wide).shaded;
    auto vertices = harness.VertexBuffer(FlatFanVertices(stream.vertexCount), kFanFvf);
    auto indices = harness.IndexBuffer(stream.indices);
    harness.BindIndexed(vertices, indices);
    ASSERT_TRUE(ResetDeviceStatistics(harness.device.Get()));
    const UINT triangles = static_cast<UINT>(stream.indices.size() / 3);
    // Two draws after a single reset: the total is twice the model's count for one draw only if
    // the second reuses nothing from the first.
    for (int draw = 0; draw < 2; ++draw) {
      ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, stream.vertexCount, 0,
                                                     triangles),
                D3D_OK)
          << stream.name;
    }
    const DeviceStatistics statistics = harness.Statistics();
    EXPECT_EQ(statistics.VerticesProcessed, 2 * shaded) << stream.name << ": each draw afresh";
    // A corner is either shaded or reused, so the hits are the indices left over after the shaded
    // ones.
    EXPECT_EQ(statistics.CacheHits, 2 * (stream.indices.size() - shaded)) << stream.name;
    EXPECT_EQ(DrawWidened(harness, wideVertices, stream).VerticesProcessed, shaded)
        << stream.name << " in 32-bit indices";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Configs, BatchAgainstModelTest,
    testing::Values(BatchCase{"Batch3", {3, 0, 0}}, BatchCase{"Batch96", {96, 0, 0}},
                    BatchCase{"Batch384", {384, 0, 0}}, BatchCase{"Batch96Distinct32", {96, 32, 0}},
                    BatchCase{"Batch1023Whole4095", {1023, 0, 4095}},
                    BatchCase{"Batch384Distinct64Whole9000", {384, 64, 9000}}),
    [](const testing::TestParamInfo<BatchCase>& testInfo) { return testInfo.param.name; });

// A reused corner takes what its batch shaded: the picture is the one a device without reuse
// draws, lit and all.
TEST(BatchModelOfTheDevice, DrawsWhatADeviceWithoutReuseDraws) {
  std::vector<std::vector<std::uint32_t>> frames;
  // The device without reuse comes first and provides the reference picture. The second has very
  // small batches, so that the 30 indices of the draw are split over several.
  for (const reuse::ReuseModel& config : {reuse::ReuseModel(reuse::NoReuseConfig{}),
                                          reuse::ReuseModel(reuse::BatchConfig{6, 4, 0})}) {
    DeviceHarness harness(config, 64, 64);
    ASSERT_EQ(harness.result, D3D_OK);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.6f, 0.3f, 0};
    light.Direction = {0.3f, -0.4f, 0.866f};
    ASSERT_EQ(harness.device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(harness.device->LightEnable(0, TRUE), D3D_OK);
    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = {1, 1, 1, 0};
    ASSERT_EQ(harness.device->SetMaterial(&material), D3D_OK);
    D3DMATRIX world{};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.8f;
    world.m[3][3] = 1.0f;
    ASSERT_EQ(harness.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    auto vertices = harness.VertexBuffer(FlatFanVertices(12), kFanFvf);
    auto indices = harness.IndexBuffer(FanIndices(12, 30));
    harness.BindIndexed(vertices, indices);
    ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
    ASSERT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 12, 0, 10), D3D_OK);
    ASSERT_EQ(harness.device->EndScene(), D3D_OK);
    std::vector<std::uint32_t> pixels;
    UINT width = 0, height = 0;
    ASSERT_TRUE(ReadBackBuffer(harness.device.Get(), pixels, &width, &height));
    frames.push_back(pixels);
    // Guards the comparison below: two empty pictures would be equal as well and prove nothing.
    EXPECT_GT(harness.Statistics().PixelsWritten, 100u) << "the fan covers the target";
  }
  // Both entries exist at this point, because a failed assertion in the loop would have left the
  // test already.
  EXPECT_EQ(frames[0], frames[1]);
}

// Current drivers answer no vertex-cache request; the batch model's driver neither.
TEST(BatchModelOfTheDevice, AnswersTheVertexCacheQueryNotAvailable) {
  DeviceHarness harness(reuse::BatchConfig{96, 0, 0});
  ASSERT_EQ(harness.result, D3D_OK);
  D3DDEVINFO_VCACHE info{};
  EXPECT_EQ(harness.device->GetInfo(D3DDEVINFOID_VCACHE, &info, sizeof info), D3DERR_NOTAVAILABLE);
  // The refused query does not mean that nothing is counted: the device control still reports that
  // shaded vertices are counted.
  EXPECT_TRUE(GetDeviceControl(harness.device.Get())->CountsShadedVertices());
}

}  // namespace

// The layout model that reproduces llvmpipe's counts: the device picks the model by whether
// the draw ends at its index buffer's last index, and counts what the driver counted.
TEST(LayoutModelOfTheDevice, ShadesAsLlvmpipeInBothLayouts) {
  // The text holds two models separated by a semicolon. The own part applies when the draw ends at
  // the buffer's last index, the shared part when further indices follow it.
  const reuse::ReuseModel llvmpipe =
      *reuse::ParseReuseModel(
           "own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range,cache=direct:256")
           .model;
  // 20 × 20 cells over 21 × 21 = 441 vertices, two triangles a cell and 2400 indices in all. The
  // first cell gives 0, 21, 1 and 1, 21, 22; the last one ends at vertex 440.
  std::vector<std::uint16_t> grid;
  for (std::uint16_t y = 0; y < 20; ++y) {
    for (std::uint16_t x = 0; x < 20; ++x) {
      const auto a = static_cast<std::uint16_t>(y * 21 + x);
      grid.insert(grid.end(),
                  {a, static_cast<std::uint16_t>(a + 21), static_cast<std::uint16_t>(a + 1),
                   static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 21),
                   static_cast<std::uint16_t>(a + 22)});
    }
  }
  // The three indices keep evicting each other from a direct-mapped cache of 256 entries, so none
  // is ever found again.
  std::vector<std::uint16_t> collisions;  // one slot mod 256
  for (int i = 0; i < 200; ++i) {
    collisions.insert(collisions.end(), {0, 256, 512});
  }
  struct Case {
    const char* name;
    std::vector<std::uint16_t> indices;
    int vertexCount;
    UINT startIndex;    // the draw's first index in the buffer
    UINT indicesAfter;  // the buffer's indices past the draw
    std::uint64_t shaded;
  };
  // In the own layout 1023 indices make 341 triangles, so the grid's 2400 indices fall into three
  // batches. The first boundary cuts through 21 vertices used on both sides and the second through
  // 22, hence 441 + 21 + 22 = 484. The shared layout shades the vertex range once: 441 for the
  // grid, and 513 for the collisions although they use three vertices. With the own layout the
  // collisions miss on all 600 indices.
  const Case cases[] = {
      {"grid 20x20 rows, own", grid, 441, 0, 0, 484},
      {"grid 20x20 rows, shared by one index", grid, 441, 0, 1, 441},
      {"grid 20x20 rows, own from an offset", grid, 441, 3, 0, 484},
      {"collisions, own", collisions, 513, 0, 0, 600},
      {"collisions, shared", collisions, 513, 0, 3, 513},
  };
  for (const Case& c : cases) {
    DeviceHarness harness(llvmpipe);
    ASSERT_EQ(harness.result, D3D_OK);
    D3DMATRIX world{};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.01f;
    world.m[3][3] = 1.0f;
    ASSERT_EQ(harness.device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    // The draw is placed between filler indices: startIndex zeros before it and indicesAfter zeros
    // behind it. The filler is never drawn; what counts is whether anything follows the draw, so
    // three indices in front still leave the layout at own.
    std::vector<std::uint16_t> buffer(c.startIndex, 0);
    buffer.insert(buffer.end(), c.indices.begin(), c.indices.end());
    buffer.insert(buffer.end(), c.indicesAfter, 0);
    auto vertices = harness.VertexBuffer(FlatFanVertices(c.vertexCount), kFanFvf);
    auto indices = harness.IndexBuffer(buffer);
    harness.BindIndexed(vertices, indices);
    ASSERT_EQ(harness.device->BeginScene(), D3D_OK);
    ASSERT_TRUE(ResetDeviceStatistics(harness.device.Get()));
    ASSERT_EQ(
        harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, c.vertexCount, c.startIndex,
                                             static_cast<UINT>(c.indices.size() / 3)),
        D3D_OK)
        << c.name;
    ASSERT_EQ(harness.device->EndScene(), D3D_OK);
    EXPECT_EQ(harness.Statistics().VerticesProcessed, c.shaded) << c.name;
  }
}

namespace {

// The shaded vertices of one draw of `indices` on the first adapter of `config`, the index
// buffer holding `indicesAfter` more indices past the draw.
std::uint64_t ShadedByDevice(const RuntimeConfig& config, const std::vector<std::uint16_t>& indices,
                             int vertexCount, UINT indicesAfter) {
  DeviceOnWindow harness(config, 32, 24, D3DFMT_X8R8G8B8, D3DDEVTYPE_HAL);
  EXPECT_EQ(harness.result, D3D_OK);
  // The failure is already recorded above. Returning here keeps the calls below from using a
  // device that was not created.
  if (harness.result != D3D_OK) {
    return 0;
  }
  std::vector<std::uint16_t> buffer = indices;
  // Even one extra index moves the draw from the own layout to the shared one. The primitive count
  // further down is taken from `indices`, so the padding is not drawn.
  buffer.insert(buffer.end(), indicesAfter, 0);
  auto vertices = harness.VertexBuffer(FlatFanVertices(vertexCount), kFanFvf);
  auto indexBuffer = harness.IndexBuffer(buffer);
  EXPECT_EQ(harness.device->SetVertexShader(kFanFvf), D3D_OK);
  EXPECT_EQ(harness.device->SetStreamSource(0, vertices.Get(), sizeof(FanVertex)), D3D_OK);
  EXPECT_EQ(harness.device->SetIndices(indexBuffer.Get(), 0), D3D_OK);
  EXPECT_EQ(harness.device->BeginScene(), D3D_OK);
  EXPECT_TRUE(ResetDeviceStatistics(harness.device.Get()));
  EXPECT_EQ(harness.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0,
                                                 static_cast<UINT>(indices.size() / 3)),
            D3D_OK);
  EXPECT_EQ(harness.device->EndScene(), D3D_OK);
  return harness.Statistics().VerticesProcessed;
}

// The device as ARDENTIS_SOFTWARE_VCACHE=`setting` makes it.
RuntimeConfig ConfigOf(const std::string& setting) {
  // The environment belongs to the whole process, so the variables are set just for the time it
  // takes to read them and removed again before other tests run.
  setenv("ARDENTIS_ADAPTERS", "software", 1);
  setenv("ARDENTIS_SOFTWARE_VCACHE", setting.c_str(), 1);
  RuntimeConfig config = RuntimeConfigFromEnvironment();
  unsetenv("ARDENTIS_SOFTWARE_VCACHE");
  unsetenv("ARDENTIS_ADAPTERS");
  return config;
}

}  // namespace

// A profile measured into a JSON document runs on the device as its model's text does, in
// both layouts, on grids in row order and shuffled.
TEST(ProfileSettingOfTheDevice, ShadesAsTheModelTextInBothLayouts) {
  // The same two strings go into the JSON document and into the text setting, so a difference in
  // the counts can only come from the way the setting is given.
  const std::string own = "batch:1023,cache=direct:256";
  const std::string shared = "batch:1023,whole=4095,range,cache=direct:256";
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("Profile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path document = dir / "Llvmpipe.json";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file, so the document is complete when ConfigOf reads it next.
  std::ofstream(document) << R"({"counted": {"model": ")" << shared
                          << R"(", "layouts": {"own": {"model": ")" << own
                          << R"("}, "shared": {"model": ")" << shared << R"("}}}})";
  const RuntimeConfig profile = ConfigOf("profile:" + document.string());
  const RuntimeConfig text = ConfigOf("own=" + own + ";shared=" + shared);
  // The document is gone before the first device is made, so the draws below also show that the
  // configuration carries the model itself and does not return to the file.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(profile.softwareAvailable);

  std::vector<std::uint16_t> rows;
  for (std::uint16_t y = 0; y < 20; ++y) {
    for (std::uint16_t x = 0; x < 20; ++x) {
      const auto a = static_cast<std::uint16_t>(y * 21 + x);
      rows.insert(rows.end(),
                  {a, static_cast<std::uint16_t>(a + 21), static_cast<std::uint16_t>(a + 1),
                   static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 21),
                   static_cast<std::uint16_t>(a + 22)});
    }
  }
  // Grouped in threes so that the shuffle moves whole triangles. Shuffling single indices would
  // make different triangles, not the same grid in another order.
  std::vector<std::array<std::uint16_t, 3>> triangles;
  for (std::size_t t = 0; t < rows.size(); t += 3) {
    triangles.push_back({rows[t], rows[t + 1], rows[t + 2]});
  }
  std::mt19937 random(11);
  std::shuffle(triangles.begin(), triangles.end(), random);
  std::vector<std::uint16_t> shuffled;
  for (const auto& triangle : triangles) {
    shuffled.insert(shuffled.end(), triangle.begin(), triangle.end());
  }
  struct Case {
    const char* name;
    // A reference, so rows and shuffled have to outlive the table and stay unchanged while it is
    // in use.
    const std::vector<std::uint16_t>& indices;
    UINT indicesAfter;
    std::optional<std::uint64_t> llvmpipe;  // what the driver counts, where it is known
  };
  // The own count depends on the order of the triangles, and std::shuffle may order them
  // differently in another library, so that row has no fixed number. In the shared layout the
  // range of 441 vertices is shaded whatever the order.
  const Case cases[] = {
      {"rows, own", rows, 0, 484},
      {"rows, shared", rows, 1, 441},
      {"shuffled, own", shuffled, 0, std::nullopt},
      {"shuffled, shared", shuffled, 5, 441},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t byProfile = ShadedByDevice(profile, c.indices, 441, c.indicesAfter);
    // Each count comes from a device made for it alone, so neither run can profit from vertices
    // the other has shaded.
    EXPECT_EQ(byProfile, ShadedByDevice(text, c.indices, 441, c.indicesAfter));
    if (c.llvmpipe) {
      EXPECT_EQ(byProfile, *c.llvmpipe);
    }
  }
}
