/*
 * Checks the D3DX matrix and vector functions against values worked out by hand. Expected matrices
 * are written row by row through Rows and compared element by element, while TransformPoint shows
 * what a matrix does to a point. Points are row vectors multiplied from the left, so translations
 * sit in the last row and the first factor of a product acts first. The tests also cover the
 * returned output pointer, calls whose output is also an input, and inputs without a usable
 * direction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/d3dx/d3dx8.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTolerance = 1e-6f;

// Entries not given stay zero. There is no bounds check, so a list must not exceed four rows of
// four values.
D3DXMATRIX Rows(std::initializer_list<std::initializer_list<float>> rows) {
  D3DXMATRIX m{};
  int r = 0;
  for (const auto& row : rows) {
    int c = 0;
    for (float value : row) {
      m.m[r][c++] = value;
    }
    ++r;
  }
  return m;
}

// A tolerance of 0 asks for exact equality, which suits results built from small whole numbers. A
// NaN fails at any tolerance.
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected,
                      float tolerance = kTolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
    }
  }
}

// A point as a row vector times the matrix, w = 1.
D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  float out[4];
  for (int c = 0; c < 4; ++c) {
    // Column 3 is computed but never divided by, so this fits rotations, translations and views,
    // not projections.
    out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  }
  return {out[0], out[1], out[2]};
}

void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                      float tolerance = kTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(D3DXMatrixRotationZ, MatchesCosineAndSineRows) {
  const struct {
    float angle, cosine, sine;
  } cases[] = {{0.0f, 1.0f, 0.0f},
               {kPi / 2, 0.0f, 1.0f},
               {kPi / 6, 0.8660254f, 0.5f},
               {-kPi / 3, 0.5f, -0.8660254f},
               {kPi, -1.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixRotationZ(&m, c.angle), &m);
    ExpectMatrixNear(
        m, Rows({{c.cosine, c.sine, 0, 0}, {-c.sine, c.cosine, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));
  }
}

TEST(D3DXMatrixRotationZ, TurnsXTowardsY) {
  D3DXMATRIX m;
  D3DXMatrixRotationZ(&m, kPi / 2);
  ExpectVectorNear(TransformPoint({1, 0, 0}, m), {0, 1, 0});
}

TEST(D3DXMatrixTranslation, IsTheIdentityWithTheOffsetInTheLastRow) {
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixTranslation(&m, 1.5f, -2.0f, 3.25f), &m);
  ExpectMatrixNear(m, Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.5f, -2.0f, 3.25f, 1}}),
                   0.0f);
}

// Worked out by hand: A · B.
const D3DXMATRIX kA = Rows({{1, 2, 0, 0}, {0, 1, 3, 0}, {4, 0, 1, 0}, {1, 1, 1, 1}});
const D3DXMATRIX kB = Rows({{2, 0, 0, 1}, {0, 3, 0, 0}, {1, 0, 1, 0}, {0, 0, 5, 1}});
// The first row is 1 x (2, 0, 0, 1) + 2 x (0, 3, 0, 0) = (2, 6, 0, 1). The reverse product would
// start with (3, 5, 1, 1), so swapped operands are detected.
const D3DXMATRIX kAB = Rows({{2, 6, 0, 1}, {3, 3, 3, 0}, {9, 0, 1, 4}, {3, 3, 6, 2}});
const D3DXMATRIX kAA = Rows({{1, 4, 6, 0}, {12, 1, 6, 0}, {8, 8, 1, 0}, {6, 4, 5, 1}});

TEST(D3DXMatrixMultiply, IsTheRowByColumnProduct) {
  D3DXMATRIX out;
  EXPECT_EQ(D3DXMatrixMultiply(&out, &kA, &kB), &out);
  ExpectMatrixNear(out, kAB, 0.0f);
}

TEST(D3DXMatrixMultiply, OutMayBeEitherOperandOrBoth) {
  D3DXMATRIX a = kA;
  D3DXMATRIX b = kB;
  // The output overwrites an operand that is still being read unless the function finishes the
  // product before storing it.
  EXPECT_EQ(D3DXMatrixMultiply(&a, &a, &b), &a);
  ExpectMatrixNear(a, kAB, 0.0f);

  // The call above replaced a with the product, so it is restored; b was only read and still
  // equals kB.
  a = kA;
  EXPECT_EQ(D3DXMatrixMultiply(&b, &a, &b), &b);
  ExpectMatrixNear(b, kAB, 0.0f);

  a = kA;
  D3DXMatrixMultiply(&a, &a, &a);
  ExpectMatrixNear(a, kAA, 0.0f);
}

TEST(D3DXMatrixMultiply, AppliesTheFirstOperandFirst) {
  // Rotate (1, 0, 0) a quarter turn to (0, 1, 0), then move it by (5, 0, 0).
  D3DXMATRIX rotation, translation, both;
  D3DXMatrixRotationZ(&rotation, kPi / 2);
  D3DXMatrixTranslation(&translation, 5, 0, 0);
  D3DXMatrixMultiply(&both, &rotation, &translation);
  // In the opposite order the point would move to (6, 0, 0) first and then turn to (0, 6, 0).
  ExpectVectorNear(TransformPoint({1, 0, 0}, both), {5, 1, 0});
}

TEST(D3DXMatrixLookAtLH, CameraOnTheNegativeZAxis) {
  const D3DXVECTOR3 eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
  D3DXMATRIX m;
  EXPECT_EQ(D3DXMatrixLookAtLH(&m, &eye, &at, &up), &m);
  // The 5 in the last row is -z · eye: it brings the eye to the origin and leaves the target 5
  // units ahead on the z axis.
  ExpectMatrixNear(m, Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}));
}

TEST(D3DXMatrixLookAtLH, CameraRaisedAboveTheAxis) {
  // The program's camera: eye (0, 1, -d), looking at the origin.
  // z = (0, -1, 10) / √101, x = (1, 0, 0), y = z × x = (0, 10, 1) / √101,
  // last row (0, 0, √101) since y · eye = 0 and z · eye = -√101.
  const D3DXVECTOR3 eye{0, 1, -10}, at{0, 0, 0}, up{0, 1, 0};
  const float r = std::sqrt(101.0f);
  D3DXMATRIX m;
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  ExpectMatrixNear(
      m, Rows({{1, 0, 0, 0}, {0, 10 / r, -1 / r, 0}, {0, 1 / r, 10 / r, 0}, {0, 0, r, 1}}));
  // The eye must land on the origin and the target straight ahead at distance √101. The tolerance
  // is wider because rounding errors are scaled by coordinates of about 10.
  ExpectVectorNear(TransformPoint(eye, m), {0, 0, 0}, 1e-5f);
  ExpectVectorNear(TransformPoint(at, m), {0, 0, r}, 1e-5f);
}

// In each case a vector that has to be normalised is zero: the view direction itself, or the cross
// product of up and view direction. Only finite entries are required; the values are left open.
TEST(D3DXMatrixLookAtLH, DegenerateInputsGiveNoNaN) {
  const D3DXVECTOR3 origin{0, 0, 0}, up{0, 1, 0}, above{0, 5, 0};
  const struct {
    const char* name;
    D3DXVECTOR3 eye, at, up;
  } cases[] = {{"EyeAtTarget", origin, origin, up},
               {"LookingAlongUp", origin, above, up},
               {"ZeroUp", {0, 0, -1}, origin, origin}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up);
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        EXPECT_TRUE(std::isfinite(m.m[r][col])) << r << "," << col;
      }
    }
  }
}

TEST(D3DXMatrixPerspectiveFovLH, MatchesTheProjectionRows) {
  const struct {
    // The expected depth terms are zf / (zf - zn) and -zn times that. For 0.5 and 10.5 they are
    // 10.5 / 10 = 1.05 and -0.525, so the near plane gives 0.5 x 1.05 - 0.525 = 0, and the far
    // plane gives 10.5, which is 1 after division by z.
    float fovy, aspect, zn, zf;
    float w, h, zScale, zOffset;
  } cases[] = {
      // The program's projection: h = cot(π/8) = 1 + √2, w = h · 3 / 4,
      // 500 / 499 and -500 / 499.
      {kPi / 4, 4.0f / 3.0f, 1.0f, 500.0f, 1.8106602f, 2.4142137f, 1.002004f, -1.002004f},
      {kPi / 2, 1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 2.0f, -2.0f},
      {kPi / 3, 2.0f, 0.5f, 10.5f, 0.8660254f, 1.7320508f, 1.05f, -0.525f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fovy);
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, c.fovy, c.aspect, c.zn, c.zf), &m);
    ExpectMatrixNear(
        m, Rows({{c.w, 0, 0, 0}, {0, c.h, 0, 0}, {0, 0, c.zScale, 1}, {0, 0, c.zOffset, 0}}),
        2e-6f);
  }
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct NormalizeCase {
  const char* name;
  D3DXVECTOR3 v;
  D3DXVECTOR3 expected;
};

const float kHalfRoot2 = 0.70710678f;

// A zero vector has no direction and must come back as zero, not as NaN. The sign of a zero is not
// checked, since -0 and 0 compare as equal.
const NormalizeCase kNormalizeCases[] = {
    {"ThreeFour", {3, 4, 0}, {0.6f, 0.8f, 0}},
    {"NegativeAxis", {0, 0, -2}, {0, 0, -1}},
    {"UnitStaysUnit", {0, 1, 0}, {0, 1, 0}},
    // A fan normal: (sin a, cos a, 1) / √2.
    {"FanNormal", {0.5f, 0.8660254f, 1}, {0.5f * kHalfRoot2, 0.8660254f * kHalfRoot2, kHalfRoot2}},
    {"LightDirection", {1, 1, -1}, {0.57735027f, 0.57735027f, -0.57735027f}},
    {"ZeroStaysZero", {0, 0, 0}, {0, 0, 0}},
    {"NegativeZeroStaysZero", {-0.0f, 0, -0.0f}, {0, 0, 0}},
    // Squares that a float would lose: 1e-30² underflows, 1e30² overflows.
    {"Tiny", {1e-30f, 0, 0}, {1, 0, 0}},
    {"Denormal", {0, std::numeric_limits<float>::denorm_min(), 0}, {0, 1, 0}},
    {"Huge", {1e30f, 1e30f, 0}, {kHalfRoot2, kHalfRoot2, 0}},
};

class D3DXVec3NormalizeCases : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(D3DXVec3NormalizeCases, DividesByTheLength) {
  const NormalizeCase& c = GetParam();
  // Filled with 9 so that a function that leaves the output untouched fails even in the zero
  // cases.
  D3DXVECTOR3 out{9, 9, 9};
  EXPECT_EQ(D3DXVec3Normalize(&out, &c.v), &out);
  ExpectVectorNear(out, c.expected);
  // In place gives the same.
  D3DXVECTOR3 v = c.v;
  // Needs the length to be settled before any component is overwritten, otherwise y and z would be
  // divided by a wrong value.
  EXPECT_EQ(D3DXVec3Normalize(&v, &v), &v);
  ExpectVectorNear(v, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, D3DXVec3NormalizeCases, ::testing::ValuesIn(kNormalizeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
