// The batch run's output files looked at before the detection: every way a target can be
// unwritable is one line that names the option and the file, and a good target is left
// exactly as it was (the check's own file is gone again).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/OutputTargets.h"

namespace {

namespace fs = std::filesystem;
using ardentis::app::OutputTargetProblem;
using ardentis::app::OutputTargetsProblem;
using ardentis::app::TCommandLine;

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
  for (const std::string& path : {In("new.json"), In("old.json"), In("folder.json/x.svg")}) {
    EXPECT_EQ(OutputTargetProblem("--json", path), std::nullopt) << path;
  }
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

TEST_F(OutputTargetsTest, EachBadTargetIsOneLineThatSaysWhy) {
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {In("missing/x.json"), "the folder " + In("missing") + " does not exist"},
      {In("file/x.json"), In("file") + " is not a folder"},
      {In("folder.json"), "is a folder, not a file"},
      {In("folder.json") + "/", "names a folder, not a file"},
      // A folder no file can be created in, whatever its permissions say (also for root).
      {"/proc/x.png", "cannot create a file in the folder /proc ("},
  };
  for (const auto& c : cases) {
    const auto problem = OutputTargetProblem("--plot", c.path);
    ASSERT_TRUE(problem.has_value()) << c.path;
    EXPECT_EQ(problem->rfind("--plot " + c.path + ": ", 0), 0u) << *problem;
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
    EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
  }
}

TEST_F(OutputTargetsTest, TheCommandLinesJsonAndPlotTargetsAreBothLookedAt) {
  TCommandLine options;
  EXPECT_EQ(OutputTargetsProblem(options), std::nullopt);
  options.JsonPath = In("reuse.json");
  options.PlotFile = In("curves.png");
  EXPECT_EQ(OutputTargetsProblem(options), std::nullopt);
  options.PlotFile = In("missing/curves.png");
  EXPECT_NE(OutputTargetsProblem(options).value_or("").find("--plot"), std::string::npos);
  options.JsonPath = In("missing/reuse.json");
  EXPECT_NE(OutputTargetsProblem(options).value_or("").find("--json"), std::string::npos);
}

}  // namespace
