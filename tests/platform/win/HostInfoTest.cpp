// The host a results document names: the processor model out of /proc/cpuinfo, and the small
// read that takes it from there.

#include "platform/win/HostInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using ardentis::platform::CpuModelFromCpuinfo;
using ardentis::platform::ProbeHost;
using ardentis::platform::ReadFileStart;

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

class ReadFileStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("win_host_info_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::filesystem::path directory_;
};

TEST_F(ReadFileStartTest, ReadsUpToTheLimitAndNeverWaits) {
  std::ofstream(directory_ / "text") << "0123456789";
  EXPECT_EQ(ReadFileStart((directory_ / "text").c_str(), 4), "0123");
  EXPECT_EQ(ReadFileStart((directory_ / "text").c_str(), 100), "0123456789");
  EXPECT_EQ(ReadFileStart((directory_ / "missing").c_str(), 100), std::nullopt);
  EXPECT_EQ(ReadFileStart(directory_.c_str(), 100), std::nullopt);
  // A FIFO without a writer in the file's place: an empty text at once, not a hang.
  ASSERT_EQ(mkfifo((directory_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadFileStart((directory_ / "fifo").c_str(), 100), "");
}

// The proc file system's files read 0 bytes long; the read goes by what they hold.
TEST(ProbeHostTest, NamesTheKernelOfThisMachine) {
  const auto host = ProbeHost();
  ASSERT_TRUE(host.kernel.has_value());
  EXPECT_EQ(host.kernel->rfind("Linux ", 0), 0u) << *host.kernel;
  EXPECT_TRUE(host.machine.has_value());
  const auto cpuinfo = ReadFileStart("/proc/cpuinfo", 1 << 16);
  ASSERT_TRUE(cpuinfo.has_value());
  EXPECT_EQ(host.cpuModel, CpuModelFromCpuinfo(*cpuinfo));
}

}  // namespace
