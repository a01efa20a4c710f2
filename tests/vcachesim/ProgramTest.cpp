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

// One run of the program. The arguments go unquoted into a shell command; out and err are searched
// for in the streams, not compared whole.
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
  // The case name in the stem gives each case its own three files, so cases run side by side do
  // not overwrite each other's streams.
  const std::string stem = std::string("vcachesim_") + c.name;
  const auto in = dir / (stem + ".in");
  const auto out = dir / (stem + ".out");
  const auto err = dir / (stem + ".err");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the shell opens it for reading.
  std::ofstream(in) << c.input;
  // Quotes keep a space in a path from splitting it; the arguments stay outside them so that the
  // shell splits "simulate --size 2" into three words.
  const std::string command = std::string("'") + VCACHESIM_PATH + "' " + c.arguments + " <'" +
                              in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  // WEXITSTATUS has a meaning only after a normal exit, hence the ASSERT. On Linux an exit with 2
  // comes back from system() as 512, which the macro turns into 2 again.
  ASSERT_TRUE(WIFEXITED(raw)) << command;
  EXPECT_EQ(WEXITSTATUS(raw), c.status);
  EXPECT_THAT(ReadFile(out), HasSubstr(c.out));
  EXPECT_THAT(ReadFile(err), HasSubstr(c.err));
  for (const auto& path : {in, out, err}) {
    std::filesystem::remove(path);
  }
}

// Simulate can be followed by hand: with room for two, 1, 2 and 3 miss and 3 pushes out 1, then 3
// and 2 hit and 1 misses again. Four misses over two triangles give acmr 2.000, over three
// distinct indices atvr 1.333. BadIndex uses 2^32 - 1, which fits in 32 bits and is refused all
// the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramTest,
    testing::Values(
        ProgramCase{"Help", "--help", "", 0, "vcachesim streams", ""},
        ProgramCase{"Version", "--version", "", 0, "vcachesim 0.", ""},
        ProgramCase{"Simulate", "simulate --size 2", "1 2 3 3 2 1", 0,
                    "accesses 6\nhits 2\nmisses 4\ndistinct 3\nacmr 2.000\natvr 1.333\n", ""},
        ProgramCase{"BadSize", "simulate --size 0", "", 2, "", "vcachesim: --size"},
        ProgramCase{"BadIndex", "simulate --size 2", "1 2 4294967295", 2, "", "too large"}),
    [](const testing::TestParamInfo<ProgramCase>& testInfo) { return testInfo.param.name; });

// A closed standard input is a read error, not an empty stream; a file named on the command
// line is read whatever state standard input is in.
TEST(ProgramTest, ClosedStandardInputIsAReadError) {
  const std::filesystem::path err =
      std::filesystem::path(testing::TempDir()) / "vcachesim_closed.err";
  const std::filesystem::path list =
      std::filesystem::path(testing::TempDir()) / "vcachesim_closed.txt";
  std::ofstream(list) << "1 2 3\n";
  const std::string program = std::string("'") + VCACHESIM_PATH + "'";
  // <&- has the shell close descriptor 0 before the program starts. That differs from /dev/null,
  // where a read succeeds and finds the end at once.
  int raw =
      std::system((program + " simulate --size 2 <&- >/dev/null 2>'" + err.string() + "'").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(ReadFile(err), "vcachesim: cannot read standard input: it is closed\n");
  raw =
      std::system((program + " simulate --size 2 '" + list.string() + "' <&- >/dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  std::filesystem::remove(err);
  std::filesystem::remove(list);
}

// Mesh files that are refused: one line of vcachesim's own on standard error, nothing
// else on either stream.
TEST(ProgramTest, ABrokenMeshFileGivesOneLineAndStatus2) {
  const std::filesystem::path dir(testing::TempDir());
  const std::filesystem::path out = dir / "vcachesim_mesh.out";
  const std::filesystem::path err = dir / "vcachesim_mesh.err";
  struct {
    const char* name;
    const char* text;
  } const files[] = {{"vcachesim_broken.obj", "f 1 2 3\n"},
                     {"vcachesim_broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"meshes\":[{}]}"},
                     {"vcachesim_broken.glb", "glTF\2\0\0\0\x10\0\0\0"}};
  for (const auto& file : files) {
    const std::filesystem::path mesh = dir / file.name;
    std::ofstream(mesh, std::ios::binary) << file.text;
    const std::string command = std::string("'") + VCACHESIM_PATH + "' simulate --size 8 '" +
                                mesh.string() + "' >'" + out.string() + "' 2>'" + err.string() +
                                "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << file.name;
    EXPECT_EQ(ReadFile(out), "") << file.name;
    // MatchesRegex must match the whole text, and [^\n]* cannot cross a line end, so a second line
    // fails the test.
    EXPECT_THAT(ReadFile(err), testing::MatchesRegex("vcachesim: cannot read [^\n]*\n"))
        << file.name;
    std::filesystem::remove(mesh);
  }
  std::filesystem::remove(out);
  std::filesystem::remove(err);
}

}  // namespace
