/*
 * Checks the geometry of a triangle fan, from plain vertex and index values to the Direct3D
 * buffers filled with them. The value tests compare FanVertices and FanIndices with angles and
 * triangles worked out by hand. The buffer tests then take those two functions as the reference
 * for the bytes written through a recording device. That device logs calls and can be told to
 * fail, so creation, locking and rejected arguments are checked without real graphics hardware.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "common/Assertion.h"
#include "platform/d3d8/ComPtr.h"
#include "scene/DataManager.h"
#include "support/RecordingDirect3DDevice8.h"

namespace {

using ardentis::d3d8::ComPtr;
using ardentis::fakes::RecordingDirect3DDevice8;

// Allows for single precision values being compared with sines and cosines computed in double
// precision.
constexpr float kTolerance = 1e-5f;
const float kInvSqrt2 = 1.0f / std::sqrt(2.0f);

// ---------------------------------------------------------------------------------------------
// Vertex values

struct RingPoint {
  std::uint32_t index;
  // Measured clockwise from the positive y axis, so x is the sine and y the cosine: 0 degrees is
  // (0, 1) and 90 degrees is (1, 0).
  float degrees;
};

struct VertexCase {
  std::uint32_t vertexCount;
  // Fans of four or more vertices in the table have their centre at vertex 0. The fan of three is
  // a plain triangle, whose vertex 0 already lies on the ring.
  bool hasCentre;
  std::vector<RingPoint> points;  // vertices checked against their angle
};

class FanVerticesTest : public ::testing::TestWithParam<VertexCase> {};

TEST_P(FanVerticesTest, VerticesLieOnTheRingAtTheirAngles) {
  const VertexCase& c = GetParam();
  const std::vector<TFanVertex> v = FanVertices(c.vertexCount);
  // Stops the test on a wrong size, because the checks below index the vector directly.
  ASSERT_EQ(v.size(), c.vertexCount);

  if (c.hasCentre) {
    EXPECT_EQ(v[0].Position.x, 0.0f);
    EXPECT_EQ(v[0].Position.y, 0.0f);
    EXPECT_EQ(v[0].Position.z, 0.0f);
    EXPECT_EQ(v[0].Normal.x, 0.0f);
    EXPECT_EQ(v[0].Normal.y, 0.0f);
    EXPECT_EQ(v[0].Normal.z, 1.0f);
    EXPECT_EQ(v[0].tu, 0.5f);
    EXPECT_EQ(v[0].tv, 0.5f);
  }
  for (const RingPoint& p : c.points) {
    SCOPED_TRACE(::testing::Message() << "vertex " << p.index);
    const double a = p.degrees * 3.14159265358979 / 180.0;
    const TFanVertex& vertex = v.at(p.index);
    EXPECT_NEAR(vertex.Position.x, std::sin(a), kTolerance);
    EXPECT_NEAR(vertex.Position.y, std::cos(a), kTolerance);
    EXPECT_EQ(vertex.Position.z, 0.0f);
    // Texture coordinates map the range -1 to 1 onto 0 to 1. At 90 degrees the position (1, 0)
    // gives tu = 1 and tv = 0.5.
    EXPECT_NEAR(vertex.tu, (std::sin(a) + 1) / 2, kTolerance);
    EXPECT_NEAR(vertex.tv, (std::cos(a) + 1) / 2, kTolerance);
  }
}

TEST_P(FanVerticesTest, RingNormalsTiltFortyFiveDegreesOutwards) {
  const VertexCase& c = GetParam();
  const std::vector<TFanVertex> v = FanVertices(c.vertexCount);
  // The centre is skipped because its normal points straight along z. Ring points lie at distance
  // 1 from it, so their normal is (x, y, 1) divided by the square root of 2, which has length 1
  // and leans outwards by 45 degrees.
  for (std::uint32_t i = c.hasCentre ? 1 : 0; i < c.vertexCount; ++i) {
    SCOPED_TRACE(::testing::Message() << "vertex " << i);
    EXPECT_NEAR(v[i].Normal.z, kInvSqrt2, kTolerance);
    EXPECT_NEAR(v[i].Normal.x, v[i].Position.x * kInvSqrt2, kTolerance);
    EXPECT_NEAR(v[i].Normal.y, v[i].Position.y * kInvSqrt2, kTolerance);
  }
}

TEST_P(FanVerticesTest, TheRingRunsClockwiseSeenFromPlusZ) {
  const VertexCase& c = GetParam();
  const std::vector<TFanVertex> v = FanVertices(c.vertexCount);
  for (std::uint32_t i = c.hasCentre ? 1 : 0; i + 1 < c.vertexCount; ++i) {
    const D3DVECTOR& a = v[i].Position;
    const D3DVECTOR& b = v[i + 1].Position;
    // This is the z part of the cross product of two neighbouring positions. It is negative when
    // the second lies clockwise of the first, seen from plus z.
    EXPECT_LT(a.x * b.y - a.y * b.x, 0.0f) << "from vertex " << i;
  }
}

// With a centre the ring has N - 1 points spaced 360 / (N - 1) degrees apart, beginning one step
// past the top. For N = 5 they are at 90, 180, 270 and 360. Without a centre the three corners
// begin at 0 and are 120 degrees apart.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FanVerticesTest,
    ::testing::Values(
        // The default fan: 159 ring points, the last one back at angle 0.
        VertexCase{160, true, {{1, 360.0f / 159}, {80, 80 * 360.0f / 159}, {159, 360.0f}}},
        VertexCase{5, true, {{1, 90}, {2, 180}, {3, 270}, {4, 360}}},
        VertexCase{4, true, {{1, 120}, {2, 240}, {3, 360}}},
        // No centre: vertex 0 is the ring's first corner.
        VertexCase{3, false, {{0, 0}, {1, 120}, {2, 240}}}),
    [](const auto& testInfo) { return "N" + std::to_string(testInfo.param.vertexCount); });

TEST(FanVertices, TheDefaultFanHas159DistinctRingPoints) {
  const std::vector<TFanVertex> v = FanVertices(160);
  std::set<std::pair<long, long>> points;
  for (std::uint32_t i = 1; i < 160; ++i) {
    // Rounding to four decimals gives values that can be compared exactly in a set. Neighbours on
    // the ring are about 0.04 apart, so it does not merge points that really differ.
    points.emplace(std::lround(v[i].Position.x * 1e4), std::lround(v[i].Position.y * 1e4));
  }
  EXPECT_EQ(points.size(), 159u);
}

TEST(FanVertices, ThreeVertexFanStartsAtTheTop) {
  const std::vector<TFanVertex> v = FanVertices(3);
  EXPECT_EQ(v[0].Position.x, 0.0f);
  EXPECT_EQ(v[0].Position.y, 1.0f);
  EXPECT_EQ(v[0].tu, 0.5f);
  EXPECT_EQ(v[0].tv, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Index pattern

using Triangle = std::tuple<int, int, int>;

std::vector<Triangle> Triangles(const std::vector<WORD>& indices) {
  std::vector<Triangle> triangles;
  // Stops before an incomplete triangle, so one or two left-over indices are ignored and never
  // read past the end.
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    triangles.emplace_back(indices[i], indices[i + 1], indices[i + 2]);
  }
  return triangles;
}

struct IndexCase {
  std::int32_t vertexCount;
  std::int32_t indexCount;
  // Only chosen triangles are listed, mainly around the point where the pattern wraps. The full
  // length is checked separately.
  std::vector<std::pair<std::size_t, Triangle>> expected;  // triangle number, triangle
};

class FanIndicesTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(FanIndicesTest, TrianglesFollowTheCyclicPattern) {
  const IndexCase& c = GetParam();
  const std::vector<Triangle> t = Triangles(FanIndices(c.vertexCount, c.indexCount));
  ASSERT_EQ(t.size(), static_cast<std::size_t>(c.indexCount / 3));
  for (const auto& [number, triangle] : c.expected) {
    EXPECT_EQ(t.at(number), triangle) << "triangle " << number;
  }
}

TEST_P(FanIndicesTest, EveryCycleOfNMinusOneTrianglesTouchesAllVertices) {
  const IndexCase& c = GetParam();
  const std::vector<WORD> indices = FanIndices(c.vertexCount, c.indexCount);
  // Number of indices after which the pattern repeats. For 160 vertices that is 159 triangles or
  // 477 indices.
  const std::size_t cycle = 3 * static_cast<std::size_t>(c.vertexCount - 1);
  for (std::size_t start = 0; start + cycle <= indices.size(); start += cycle) {
    const std::set<WORD> used(indices.begin() + start, indices.begin() + start + cycle);
    EXPECT_EQ(used.size(), static_cast<std::size_t>(c.vertexCount)) << "cycle at " << start;
    EXPECT_LT(*used.rbegin(), c.vertexCount);
  }
  // The loop above looks at complete cycles alone. Comparing each index with the one a cycle
  // earlier also covers the incomplete cycle at the end: 9999 indices hold 20 full cycles of 477
  // and a remainder.
  for (std::size_t i = cycle; i < indices.size(); ++i) {
    ASSERT_EQ(indices[i], indices[i - cycle]) << "index " << i;
  }
}

// Triangle k joins vertex 0 with k mod (N - 1) + 1 and the ring vertex after it, which wraps back
// to 1. For N = 64 and k = 3332, the remainder by 63 is 56, hence 57 and 58. For N = 160, triangle
// 158 closes the fan with 159 and 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FanIndicesTest,
    ::testing::Values(
        IndexCase{160,
                  9999,
                  {{0, {0, 1, 2}}, {157, {0, 158, 159}}, {158, {0, 159, 1}}, {159, {0, 1, 2}}}},
        IndexCase{4, 9, {{0, {0, 1, 2}}, {1, {0, 2, 3}}, {2, {0, 3, 1}}}},
        IndexCase{3, 9, {{0, {0, 1, 2}}, {1, {0, 2, 1}}, {2, {0, 1, 2}}}},
        IndexCase{64, 9999, {{62, {0, 63, 1}}, {3332, {0, 57, 58}}}}),
    [](const auto& testInfo) {
      return "N" + std::to_string(testInfo.param.vertexCount) + "_I" +
             std::to_string(testInfo.param.indexCount);
    });

// ---------------------------------------------------------------------------------------------
// Direct3D buffers

class FanBufferTest : public ::testing::Test {
 protected:
  ComPtr<RecordingDirect3DDevice8> device =
      ComPtr<RecordingDirect3DDevice8>::Adopt(new RecordingDirect3DDevice8);
};

TEST_F(FanBufferTest, VertexBufferIsWriteOnlyDefaultPoolFilledThroughOneNoSysLock) {
  ComPtr<IDirect3DVertexBuffer8> buffer;
  ASSERT_EQ(CreateFanVertexBuffer(device.Get(), 160, buffer), S_OK);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(device->VertexBuffers.size(), 1u);
  const auto& record = *device->VertexBuffers[0];
  EXPECT_EQ(record.Length, 160u * 32u);
  EXPECT_EQ(record.Usage, D3DUSAGE_WRITEONLY);
  EXPECT_EQ(record.Format, 0x112u);
  EXPECT_EQ(record.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(record.LockFlags, std::vector<DWORD>{D3DLOCK_NOSYSLOCK});
  // In Direct3D 8 an offset and size of zero lock the entire buffer. The single entry also proves
  // that the buffer was locked just once.
  EXPECT_EQ(record.LockRanges, (std::vector<std::pair<UINT, UINT>>{{0, 0}}));
  EXPECT_EQ(record.Unlocks, 1);
  const std::vector<TFanVertex> expected = FanVertices(160);
  // The buffer must match FanVertices byte for byte, over the full 160 * 32 = 5120 bytes.
  EXPECT_EQ(std::memcmp(record.Bytes.data(), expected.data(), record.Length), 0);
}

TEST_F(FanBufferTest, IndexBufferIsWriteOnlyDefaultPool16BitFilledThroughOneNoSysLock) {
  ComPtr<IDirect3DIndexBuffer8> buffer;
  ASSERT_EQ(CreateFanIndexBuffer(device.Get(), 160, 9999, buffer), S_OK);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(device->IndexBuffers.size(), 1u);
  const auto& record = *device->IndexBuffers[0];
  // Each index takes 16 bits, so 9999 of them fill 19998 bytes.
  EXPECT_EQ(record.Length, 9999u * 2u);
  EXPECT_EQ(record.Usage, D3DUSAGE_WRITEONLY);
  EXPECT_EQ(record.Format, static_cast<DWORD>(D3DFMT_INDEX16));
  EXPECT_EQ(record.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(record.LockFlags, std::vector<DWORD>{D3DLOCK_NOSYSLOCK});
  EXPECT_EQ(record.LockRanges, (std::vector<std::pair<UINT, UINT>>{{0, 0}}));
  EXPECT_EQ(record.Unlocks, 1);
  const std::vector<WORD> expected = FanIndices(160, 9999);
  EXPECT_EQ(std::memcmp(record.Bytes.data(), expected.data(), record.Length), 0);
}

TEST_F(FanBufferTest, FailedCreationGivesEFailAndNoBuffer) {
  device->Faults.CreateVertexBuffer = D3DERR_OUTOFVIDEOMEMORY;
  device->Faults.CreateIndexBuffer = D3DERR_OUTOFVIDEOMEMORY;
  // An earlier buffer in the variable is dropped whatever happens.
  ComPtr<IDirect3DVertexBuffer8> vertices =
      ComPtr<IDirect3DVertexBuffer8>::Adopt(new ardentis::fakes::NullDirect3DVertexBuffer8);
  ComPtr<IDirect3DIndexBuffer8> indices =
      ComPtr<IDirect3DIndexBuffer8>::Adopt(new ardentis::fakes::NullDirect3DIndexBuffer8);
  // The device's own error code is not passed on; the caller sees E_FAIL. Both variables held a
  // buffer before the call and must be empty after it.
  EXPECT_EQ(CreateFanVertexBuffer(device.Get(), 160, vertices), E_FAIL);
  EXPECT_EQ(CreateFanIndexBuffer(device.Get(), 160, 9999, indices), E_FAIL);
  EXPECT_FALSE(vertices);
  EXPECT_FALSE(indices);
}

TEST_F(FanBufferTest, FailedLockGivesEFailAndKeepsTheUnfilledBuffer) {
  device->Faults.LockVertexBuffer = D3DERR_INVALIDCALL;
  device->Faults.LockIndexBuffer = D3DERR_INVALIDCALL;
  ComPtr<IDirect3DVertexBuffer8> vertices;
  ComPtr<IDirect3DIndexBuffer8> indices;
  EXPECT_EQ(CreateFanVertexBuffer(device.Get(), 160, vertices), E_FAIL);
  EXPECT_EQ(CreateFanIndexBuffer(device.Get(), 160, 9999, indices), E_FAIL);
  // Unlike a failed creation, a failed lock leaves the new buffer in the caller's variable. A
  // caller therefore has to go by the result and not by whether a buffer is present.
  EXPECT_TRUE(vertices);
  EXPECT_TRUE(indices);
  for (const auto& record : {device->VertexBuffers[0], device->IndexBuffers[0]}) {
    // A lock that failed must not be paired with an unlock, and the bytes must still hold the fill
    // value they had before any write.
    EXPECT_EQ(record->Unlocks, 0);
    EXPECT_TRUE(
        std::all_of(record->Bytes.begin(), record->Bytes.end(), [](BYTE b) { return b == 0xCD; }));
  }
}

TEST_F(FanBufferTest, IndexCountNotAMultipleOfThreeFailsTheAssertionBeforeCreating) {
  ComPtr<IDirect3DIndexBuffer8> indices;
  try {
    // 9998 leaves a remainder of 2 when divided by 3. This raises the assertion instead of
    // returning an error code, and does so before the device is called.
    CreateFanIndexBuffer(device.Get(), 160, 9998, indices);
    FAIL() << "no assertion";
  } catch (const ardentis::AssertionFailure& failure) {
    EXPECT_STREQ(failure.what(), "Assertion failure (DataManager, line 163)");
  }
  EXPECT_TRUE(device->Log.empty());
  EXPECT_FALSE(indices);
}

struct RejectedCase {
  const char* name;
  // Wide enough for every count in the table and cast to the type each function takes, unsigned
  // for vertices and signed for indices.
  std::int64_t vertexCount;
  std::int32_t indexCount;
};

class RejectedFanTest : public FanBufferTest, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedFanTest, NothingIsCreated) {
  const RejectedCase& c = GetParam();
  ComPtr<IDirect3DVertexBuffer8> vertices;
  ComPtr<IDirect3DIndexBuffer8> indices;
  // The rows with another index count use 160 vertices, which is valid. Creating a vertex buffer
  // for them would succeed and leave an entry in the log that must stay empty.
  if (c.indexCount == 9999) {
    EXPECT_EQ(
        CreateFanVertexBuffer(device.Get(), static_cast<std::uint32_t>(c.vertexCount), vertices),
        E_INVALIDARG);
  }
  EXPECT_EQ(CreateFanIndexBuffer(device.Get(), static_cast<std::int32_t>(c.vertexCount),
                                 c.indexCount, indices),
            E_INVALIDARG);
  EXPECT_FALSE(vertices);
  EXPECT_FALSE(indices);
  EXPECT_TRUE(device->Log.empty());
}

// A 16-bit index reaches 65535, so 65536 vertices can be addressed and 65537 is one too many.
// Index counts of 0 and -3 are multiples of three, so they test the check for a positive count and
// not the assertion on divisibility.
INSTANTIATE_TEST_SUITE_P(Limits, RejectedFanTest,
                         ::testing::Values(RejectedCase{"TwoVertices", 2, 9999},
                                           RejectedCase{"NoVertices", 0, 9999},
                                           RejectedCase{"BeyondSixteenBits", 65537, 9999},
                                           RejectedCase{"NoIndices", 160, 0},
                                           RejectedCase{"NegativeIndices", 160, -3}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(FanBufferTest, NoDeviceIsRejected) {
  ComPtr<IDirect3DVertexBuffer8> vertices;
  ComPtr<IDirect3DIndexBuffer8> indices;
  // The counts are valid here, so the missing device alone must cause the rejection.
  EXPECT_EQ(CreateFanVertexBuffer(nullptr, 160, vertices), E_INVALIDARG);
  EXPECT_EQ(CreateFanIndexBuffer(nullptr, 160, 9999, indices), E_INVALIDARG);
}

}  // namespace
