// Runs the vcachesim executable itself: the exit status and the streams must reach the shell.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/FileText.h"

using ardentis::fakes::ReadFile;
using testing::HasSubstr;

namespace {

struct ProgramCase {
  const char* name;
  const char* arguments;
  const char* input;
  int status;
  const char* out;  // part of standard output
  const char* err;  // part of standard error
};

class ProgramTest : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramTest, ExitsWithStatusAndOutput) {
  const ProgramCase& c = GetParam();
  const std::filesystem::path dir(testing::TempDir());
  const std::string stem = std::string("vcachesim_") + c.name;
  const auto in = dir / (stem + ".in");
  const auto out = dir / (stem + ".out");
  const auto err = dir / (stem + ".err");
  std::ofstream(in) << c.input;
  const std::string command = std::string("'") + VCACHESIM_PATH + "' " + c.arguments + " <'" +
                              in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << command;
  EXPECT_EQ(WEXITSTATUS(raw), c.status);
  EXPECT_THAT(ReadFile(out), HasSubstr(c.out));
  EXPECT_THAT(ReadFile(err), HasSubstr(c.err));
  for (const auto& path : {in, out, err}) {
    std::filesystem::remove(path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramTest,
    testing::Values(ProgramCase{"Help", "--help", "", 0, "vcachesim streams", ""},
                    ProgramCase{"Simulate", "simulate --size 2", "1 2 3 3 2 1", 0,
                                "accesses 6\nhits 2\nmisses 4\nacmr 2.000\n", ""},
                    ProgramCase{"BadSize", "simulate --size 0", "", 2, "", "vcachesim: --size"},
                    ProgramCase{"BadIndex", "simulate --size 2", "1 2 4294967295", 2, "",
                                "too large"}),
    [](const testing::TestParamInfo<ProgramCase>& testInfo) { return testInfo.param.name; });

}  // namespace
