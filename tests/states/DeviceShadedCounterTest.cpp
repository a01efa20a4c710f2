// How the device counter lays out a counted draw: an own index buffer holds exactly the draw's
// whole triangles and is drawn from its first index; a shared one holds the draw at its start
// and goes on past it (196 608 indices, or twice the draw's); 16-bit indices whenever every
// index fits, else 32-bit; nothing drawn for an index the device cannot reach.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceControl.h"
#include "states/DeviceShadedCounter.h"
#include "support/GridMesh.h"
#include "support/RecordingDirect3DDevice8.h"

namespace {

using ardentis::analysis::TIndexLayout;
using ardentis::d3d8::ComPtr;
using ardentis::testmesh::GridIndices;

// A recording device that counts like one of the runtime's: every draw shades 7 vertices.
class CountingRecorder : public ardentis::fakes::RecordingDirect3DDevice8,
                         public ardentis::d3d8::DeviceControl {
 public:
  explicit CountingRecorder(DWORD maxVertexIndex) { Caps.MaxVertexIndex = maxVertexIndex; }

  ardentis::d3d8::DeviceStatistics Statistics() const override {
    ardentis::d3d8::DeviceStatistics statistics;
    statistics.VerticesProcessed = 7 * Calls("DrawIndexedPrimitive").size();
    return statistics;
  }
  void ResetStatistics() override {}
  void InjectFault(ardentis::d3d8::FaultPoint, HRESULT, unsigned) override {}
  void ClearFaults() override {}
  bool ReadBackBuffer(std::vector<std::uint32_t>&, UINT&, UINT&) const override { return false; }
  bool CountsShadedVertices() const override { return true; }
  bool SetShadedCounting(bool) override { return true; }
  HRESULT TestCooperativeLevel() override { return D3D_OK; }
};

std::vector<std::uint32_t> Shifted(std::vector<std::uint32_t> indices, std::uint32_t by) {
  for (std::uint32_t& index : indices) {
    index += by;
  }
  return indices;
}

// The first `count` indices of an index buffer's bytes in its format.
std::vector<std::uint32_t> HeldIndices(const ardentis::fakes::BufferRecord& record,
                                       std::size_t count) {
  std::vector<std::uint32_t> held(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (record.Format == D3DFMT_INDEX32) {
      std::memcpy(&held[i], record.Bytes.data() + 4 * i, 4);
    } else {
      std::uint16_t word = 0;
      std::memcpy(&word, record.Bytes.data() + 2 * i, 2);
      held[i] = word;
    }
  }
  return held;
}

struct LayoutCase {
  const char* name;
  std::vector<std::uint32_t> indices;
  TIndexLayout layout;
  UINT bufferBytes;
  D3DFORMAT format;
  std::string draw;  // the DrawIndexedPrimitive call
};

class CounterLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(CounterLayoutTest, PutsTheDrawWhereItsLayoutSays) {
  const LayoutCase& c = GetParam();
  const auto device = ComPtr<CountingRecorder>::Adopt(new CountingRecorder(0xFFFFFF));
  {
    TDeviceShadedCounter counter(device.Get());
    EXPECT_EQ(counter.CountShaded(c.indices, c.layout), 7u);
  }
  ASSERT_EQ(device->IndexBuffers.size(), 1u);
  const ardentis::fakes::BufferRecord& buffer = *device->IndexBuffers[0];
  EXPECT_EQ(buffer.Length, c.bufferBytes);
  EXPECT_EQ(buffer.Format, static_cast<DWORD>(c.format));
  const std::size_t drawn = c.indices.size() / 3 * 3;
  EXPECT_EQ(HeldIndices(buffer, drawn),
            std::vector<std::uint32_t>(c.indices.begin(), c.indices.begin() + drawn));
  EXPECT_EQ(device->Calls("DrawIndexedPrimitive"), std::vector<std::string>{c.draw});
}

std::vector<std::uint32_t> GridWithALooseIndex() {
  std::vector<std::uint32_t> indices = GridIndices(20);
  indices.push_back(440);  // not a whole triangle: not drawn, not held
  return indices;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CounterLayoutTest,
    testing::Values(LayoutCase{"Own16", GridIndices(20), TIndexLayout::Own, 2 * 2400,
                               D3DFMT_INDEX16, "DrawIndexedPrimitive(4,0,441,0,800)"},
                    LayoutCase{"Shared16", GridIndices(20), TIndexLayout::Shared, 2 * 196608,
                               D3DFMT_INDEX16, "DrawIndexedPrimitive(4,0,441,0,800)"},
                    LayoutCase{"OwnWholeTrianglesOnly", GridWithALooseIndex(), TIndexLayout::Own,
                               2 * 2400, D3DFMT_INDEX16, "DrawIndexedPrimitive(4,0,441,0,800)"},
                    // The highest 16-bit index still fits 16 bits.
                    LayoutCase{"Own16AtTheTop", Shifted(GridIndices(20), 65535 - 440),
                               TIndexLayout::Own, 2 * 2400, D3DFMT_INDEX16,
                               "DrawIndexedPrimitive(4,0,65536,0,800)"},
                    LayoutCase{"Own32", Shifted(GridIndices(20), 70000), TIndexLayout::Own,
                               4 * 2400, D3DFMT_INDEX32, "DrawIndexedPrimitive(4,0,70441,0,800)"},
                    LayoutCase{"Shared32", Shifted(GridIndices(20), 70000), TIndexLayout::Shared,
                               4 * 196608, D3DFMT_INDEX32, "DrawIndexedPrimitive(4,0,70441,0,800)"},
                    // Longer than half the usual shared buffer: twice the draw.
                    LayoutCase{"SharedLong", GridIndices(130), TIndexLayout::Shared, 2 * 2 * 101400,
                               D3DFMT_INDEX16, "DrawIndexedPrimitive(4,0,17161,0,33800)"}),
    [](const testing::TestParamInfo<LayoutCase>& testInfo) { return testInfo.param.name; });

// A shared buffer serves every shorter draw after it; an own buffer only a draw of its length.
TEST(CounterLayout, KeepsABufferOnlyWhileTheLayoutHolds) {
  const auto device = ComPtr<CountingRecorder>::Adopt(new CountingRecorder(0xFFFFFF));
  TDeviceShadedCounter counter(device.Get());
  const std::vector<std::uint32_t> longer = GridIndices(20), shorter = GridIndices(10);
  for (TIndexLayout layout : {TIndexLayout::Shared, TIndexLayout::Own}) {
    ASSERT_TRUE(counter.CountShaded(longer, layout).has_value());
    ASSERT_TRUE(counter.CountShaded(shorter, layout).has_value());
    ASSERT_TRUE(counter.CountShaded(shorter, layout).has_value());
  }
  // 32-bit indices need a buffer of their own.
  ASSERT_TRUE(counter.CountShaded(Shifted(shorter, 70000), TIndexLayout::Shared).has_value());
  std::vector<UINT> lengths;
  for (const auto& buffer : device->IndexBuffers) {
    lengths.push_back(buffer->Length);
  }
  EXPECT_EQ(lengths, (std::vector<UINT>{2 * 196608, 2 * 2400, 2 * 600, 4 * 196608}));
}

// An index the device cannot reach is not drawn, and neither narrowed nor left out to make the
// draw fit; the counter goes on counting.
TEST(CounterLayout, RefusesAnIndexAboveTheDevicesMaxVertexIndex) {
  struct Reach {
    DWORD maxVertexIndex;
    std::uint32_t index;
    bool counted;
  };
  const Reach reaches[] = {
      {0xFFFF, 65535, true},   {0xFFFF, 65536, false},
      {0, 65535, true},  // a device that reports less still takes 16-bit indices
      {0xFFFFFF, 70000, true}, {0xFFFFFF, 0x1000000, false},
  };
  for (const Reach& reach : reaches) {
    const auto device = ComPtr<CountingRecorder>::Adopt(new CountingRecorder(reach.maxVertexIndex));
    TDeviceShadedCounter counter(device.Get());
    const std::vector<std::uint32_t> triangle = {0, 1, reach.index};
    EXPECT_EQ(counter.CountShaded(triangle, TIndexLayout::Own).has_value(), reach.counted)
        << reach.maxVertexIndex << " " << reach.index;
    EXPECT_EQ(device->Calls("DrawIndexedPrimitive").size(), reach.counted ? 1u : 0u);
    EXPECT_EQ(counter.CountShaded(GridIndices(2), TIndexLayout::Own), 7u);
  }
}

}  // namespace
