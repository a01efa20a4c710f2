// The host a results document names: the processor model out of /proc/cpuinfo.

#include "platform/win/HostInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win/FileReader.h"

namespace {

using ardentis::platform::CpuModelFromCpuinfo;
using ardentis::platform::FileReader;
using ardentis::platform::ProbeHost;

struct CpuinfoCase {
  const char* name;
  std::string text;
  std::optional<std::string> model;
};

class CpuModelTest : public ::testing::TestWithParam<CpuinfoCase> {};

TEST_P(CpuModelTest, TakesTheFirstModelName) {
  EXPECT_EQ(CpuModelFromCpuinfo(GetParam().text), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CpuModelTest,
    ::testing::Values(
        CpuinfoCase{"X86",
                    "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\n"
                    "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\nstepping\t: 7\n\n"
                    "processor\t: 1\nmodel name\t: Another\n",
                    "Intel(R) Xeon(R) CPU @ 2.20GHz"},
        // "model" alone is a number, not the name.
        CpuinfoCase{"ModelNumberOnly", "processor\t: 0\nmodel\t\t: 85\n", std::nullopt},
        // Processors without the line (many ARM kernels) and empty names say nothing.
        CpuinfoCase{"NoModelName", "processor\t: 0\nBogoMIPS\t: 48.00\n", std::nullopt},
        CpuinfoCase{"EmptyName", "model name\t:   \n", std::nullopt},
        CpuinfoCase{"LastLineWithoutEnd", "model name : RISC-V  ", "RISC-V"},
        CpuinfoCase{"CrLf", "model name\t: AMD EPYC 7B13\r\n", "AMD EPYC 7B13"},
        CpuinfoCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<CpuinfoCase>& testInfo) { return testInfo.param.name; });

// The proc file system's files read 0 bytes long; the read goes by what they hold.
TEST(ProbeHostTest, NamesTheKernelOfThisMachine) {
  const auto host = ProbeHost();
  ASSERT_TRUE(host.kernel.has_value());
  EXPECT_EQ(host.kernel->rfind("Linux ", 0), 0u) << *host.kernel;
  EXPECT_TRUE(host.machine.has_value());
  EXPECT_EQ(host.cpuModel,
            CpuModelFromCpuinfo(FileReader::Open("/proc/cpuinfo").ReadStart(1 << 16)));
}

}  // namespace
