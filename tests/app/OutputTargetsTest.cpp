// A run's output files looked at before the detection: a problem is one line that names the
// option and the file, and good targets are left exactly as they were (the check's own file
// is gone again); and the writing of a target, "-" being standard output.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/OutputTargets.h"
#include "support/FileText.h"

namespace {

namespace fs = std::filesystem;
using ardentis::app::OutputTargetsProblem;
using ardentis::app::TCommandLine;
using ardentis::app::WriteOutputTarget;

class OutputTargetsTest : public ::testing::Test {
 protected:
  // A folder of this process's own: ctest runs the cases of this fixture side by side.
  OutputTargetsTest()
      : dir_(fs::path(testing::TempDir()) / ("output_targets_test." + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder.json");
    std::ofstream(dir_ / "file") << "a file";
  }
  ~OutputTargetsTest() override { fs::remove_all(dir_); }

  std::string In(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(OutputTargetsTest, GoodTargetsPassAndLeaveTheFolderAsItWas) {
  std::ofstream(dir_ / "old.json") << "kept";
  TCommandLine options;
  options.ReportFile = In("old.json");
  options.JsonPath = In("new.json");
  options.PlotFile = In("folder.json/x.svg");
  EXPECT_EQ(OutputTargetsProblem(options), std::nullopt);
  int entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3);  // folder.json, file, old.json
  std::ifstream old(dir_ / "old.json");
  std::string text;
  old >> text;
  EXPECT_EQ(text, "kept");
}

// Each option's target is looked at as it is written: --report is added to (a file that
// takes writes but no file beside it will do), --json and --plot are replaced beside their
// target; "-" is standard output, for one of them at a time.
TEST_F(OutputTargetsTest, EachOptionsTargetIsLookedAtAsItIsWritten) {
  const struct {
    const char* name;
    std::optional<std::string> report, json, plot;
    std::string says;  // empty: no problem
  } cases[] = {
      {"NothingChosen", {}, {}, {}, ""},
      {"ReportAddedToWhereNoFileCanBeMade", "/proc/self/comm", {}, {}, ""},
      {"JsonReplacedWhereNoFileCanBeMade", {}, "/proc/self/comm", {}, "--json /proc/self/comm: "},
      {"PlotInAMissingFolder", {}, {}, In("missing/x.png"), "--plot " + In("missing/x.png") + ": "},
      {"ReportOnAFolder", In("folder.json"), {}, {}, "--report " + In("folder.json") + ": "},
      {"JsonToStandardOutput", {}, "-", In("x.png"), ""},
      {"PlotToStandardOutput", {}, In("x.json"), "-", ""},
      {"BothToStandardOutput", {}, "-", "-", "--json - and --plot - cannot both write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCommandLine options;
    options.ReportFile = c.report;
    options.JsonPath = c.json;
    options.PlotFile = c.plot;
    const std::optional<std::string> problem = OutputTargetsProblem(options);
    if (c.says.empty()) {
      EXPECT_EQ(problem, std::nullopt);
      continue;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->rfind(c.says, 0), 0u) << *problem;
    EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
  }
}

TEST_F(OutputTargetsTest, StandardOutputTakesTheBytesAndAFileIsWrittenWhole) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(WriteOutputTarget("-", "{\"to\": \"stdout\"}\n", out, stderr), "");
  std::rewind(out);
  char buffer[64] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, out), 17u);
  EXPECT_STREQ(buffer, "{\"to\": \"stdout\"}\n");
  std::fclose(out);

  EXPECT_EQ(WriteOutputTarget(In("out.json"), "whole\n", stdout, stderr), "");
  EXPECT_EQ(ardentis::fakes::ReadFile(dir_ / "out.json"), "whole\n");
  const std::string error = WriteOutputTarget(In("missing/out.json"), "x", stdout, stderr);
  EXPECT_EQ(error, "cannot create " + In("missing/out.json") + ": No such file or directory");
}

}  // namespace
