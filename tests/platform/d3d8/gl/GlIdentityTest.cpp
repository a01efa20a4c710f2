// How an OpenGL driver is named to the program: the driver's version from GL_VERSION, packed
// as the adapter identifier keeps it, and the identifier's texts. No OpenGL is needed here.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3d8/gl/GlIdentity.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::gl;

namespace {

// Tests how an OpenGL driver's version text becomes four numbers, how those are packed into 64
// bits, and how both end up in a Direct3D adapter identifier. A table of version texts runs
// through one parameterised test. The identifier tests all start from the record that Llvmpipe()
// builds, change the field under test, pass it to FillIdentifier and read the result back. No test
// shares state with another.
struct VersionCase {
  const char* name;
  const char* text;
  bool parsed;
  DriverVersionNumbers numbers;
};

class DriverVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(DriverVersionTest, Parses) {
  // Starts from values other than zero, so the failing cases, which expect zeros, also prove that
  // the numbers are cleared when nothing is parsed.
  DriverVersionNumbers numbers{1, 2, 3, 4};
  EXPECT_EQ(ParseDriverVersion(GetParam().text, numbers), GetParam().parsed);
  EXPECT_EQ(numbers, GetParam().numbers);
}

// Taken together, the cases expect the last dotted number to win, a number without a dot to be
// passed over, absent parts to be zero, and each part to stop at 65535, the most its 16 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Strings, DriverVersionTest,
    testing::Values(
        VersionCase{"Mesa", "4.5 (Compatibility Profile) Mesa 22.3.6", true, {22, 3, 6, 0}},
        VersionCase{"MesaDevelopment",
                    "4.6 (Compatibility Profile) Mesa 23.1.0-devel (git-1a2b3c)",
                    true,
                    {23, 1, 0, 0}},
        VersionCase{"Nvidia", "4.6.0 NVIDIA 535.104.05", true, {535, 104, 5, 0}},
        VersionCase{"FourParts",
                    "4.6.13399 Compatibility Profile Context 15.200.1062.1004",
                    true,
                    {15, 200, 1062, 1004}},
        VersionCase{"OnlyTheOpenGlVersion", "2.1", true, {2, 1, 0, 0}},
        VersionCase{"NumberWithoutDotIsNoVersion", "3.0 Vendor build 7", true, {3, 0, 0, 0}},
        VersionCase{"PartsAreCut", "4.5 Driver 70000.1.2", true, {65535, 1, 2, 0}},
        VersionCase{"NoNumber", "unknown", false, {0, 0, 0, 0}},
        VersionCase{"Empty", "", false, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<VersionCase>& testInfo) { return testInfo.param.name; });

TEST(DriverVersion, PacksProductAndVersionHighAndSubversionAndBuildLow) {
  const LARGE_INTEGER packed = PackDriverVersion({4, 6, 10, 12});
  EXPECT_EQ(static_cast<DWORD>(packed.u.HighPart), (4u << 16) | 6u);
  EXPECT_EQ(packed.u.LowPart, (10u << 16) | 12u);
  const LARGE_INTEGER top = PackDriverVersion({65535, 65535, 65535, 65535});
  EXPECT_EQ(static_cast<std::uint64_t>(top.QuadPart), 0xFFFFFFFFFFFFFFFFull);
}

// Leaves vendorId and deviceId alone; the tests that need them set them.
GlDriverInfo Llvmpipe() {
  GlDriverInfo info;
  info.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  info.vendor = "Mesa/X.org";
  info.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
  info.driverName = "swrast";
  return info;
}

TEST(AdapterIdentifier, NamesTheRendererTheDriverAndItsVersion) {
  D3DADAPTER_IDENTIFIER8 identifier{};
  GlDriverInfo info = Llvmpipe();
  info.vendorId = 0x8086;
  info.deviceId = 0x46A6;
  FillIdentifier(info, identifier);
  EXPECT_STREQ(identifier.Description, "llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_STREQ(identifier.Driver, "swrast");
  // 22.3.6 gives 0x00160003 here and 0x00060000 below, since the fourth part is zero.
  EXPECT_EQ(static_cast<DWORD>(identifier.DriverVersion.u.HighPart), (22u << 16) | 3u);
  EXPECT_EQ(identifier.DriverVersion.u.LowPart, 6u << 16);
  EXPECT_EQ(identifier.VendorId, 0x8086u);
  EXPECT_EQ(identifier.DeviceId, 0x46A6u);
}

TEST(AdapterIdentifier, WithoutADriverNameTheVendorNamesTheDriver) {
  D3DADAPTER_IDENTIFIER8 identifier{};
  GlDriverInfo info = Llvmpipe();
  info.driverName.clear();
  FillIdentifier(info, identifier);
  EXPECT_STREQ(identifier.Driver, "Mesa/X.org");
  EXPECT_EQ(identifier.VendorId, 0u);
}

TEST(AdapterIdentifier, LongNamesAreCutToTheField) {
  D3DADAPTER_IDENTIFIER8 identifier{};
  GlDriverInfo info = Llvmpipe();
  info.renderer = std::string(700, 'r');
  FillIdentifier(info, identifier);
  // The field holds 512 characters, so 511 remain beside the terminating zero.
  EXPECT_EQ(std::string(identifier.Description), std::string(511, 'r'));
}

TEST(AdapterIdentifier, OneRendererKeepsOneIdentity) {
  D3DADAPTER_IDENTIFIER8 first{}, again{}, other{};
  FillIdentifier(Llvmpipe(), first);
  FillIdentifier(Llvmpipe(), again);
  GlDriverInfo info = Llvmpipe();
  info.renderer = "softpipe";
  FillIdentifier(info, other);
  // The two equal records are built separately, so the identifier must come from their contents
  // alone.
  EXPECT_EQ(std::memcmp(&first.DeviceIdentifier, &again.DeviceIdentifier, sizeof(GUID)), 0);
  EXPECT_NE(std::memcmp(&first.DeviceIdentifier, &other.DeviceIdentifier, sizeof(GUID)), 0);
}

}  // namespace
