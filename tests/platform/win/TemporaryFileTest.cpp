// Temporary files beside their target: unique names, gone unless committed, also when the
// process is ended by a signal while one is being written.

#include "platform/win/TemporaryFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/FileText.h"
#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::ReadFile;
using ardentis::platform::TemporaryFile;

// Gives each test a folder and a way to ask whether anything is left in it. Hidden files count
// too, which matters because the temporary names begin with a dot.
class TemporaryFileTest : public ardentis::fakes::TemporaryFolderTest {
 protected:
  bool Empty() const { return fs::is_empty(dir_); }
};

TEST_F(TemporaryFileTest, EachIsNewBesideItsTargetAndGoneUnlessCommitted) {
  const fs::path target = dir_ / std::string(250, 'n');  // the longest name a folder takes
  {
    // Both exist at once for one target, so their names must differ although they are built from
    // the same one.
    TemporaryFile first(target);
    TemporaryFile second(target);
    ASSERT_TRUE(first.IsOpen()) << first.CreateError();
    ASSERT_TRUE(second.IsOpen()) << second.CreateError();
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(first.Path().parent_path(), dir_);
    // The target's 250 characters are cut to 200. With two dots that makes 202, which leaves room
    // for a unique ending within the 255 bytes Linux allows a name.
    EXPECT_EQ(first.Path().filename().string().rfind("." + std::string(200, 'n') + ".", 0), 0u);
    EXPECT_EQ(first.File().Write("half"), 0);
  }
  // Leaving the block destroyed both objects without a commit, and their files went with them,
  // written to or not.
  EXPECT_TRUE(Empty());

  TemporaryFile kept(target);
  ASSERT_EQ(kept.File().Write("whole"), 0);
  ASSERT_EQ(kept.Commit(), 0);
  EXPECT_EQ(ReadFile(target), "whole");
  EXPECT_EQ(fs::directory_iterator(dir_)->path(), target);
  EXPECT_NE(kept.Commit(), 0);  // once only
}

TEST_F(TemporaryFileTest, ACommitThatCannotRenameLeavesNothing) {
  fs::create_directory(dir_ / "target");
  fs::create_directory(dir_ / "target" / "inside");  // a folder that is not empty
  TemporaryFile file(dir_ / "target");
  ASSERT_TRUE(file.IsOpen());
  // The system refuses to rename a file over a folder. Commit must report that and also remove its
  // file.
  EXPECT_NE(file.Commit(), 0);
  EXPECT_EQ(fs::directory_iterator(dir_)->path(), dir_ / "target");
  EXPECT_TRUE(fs::is_directory(dir_ / "target" / "inside"));
}

class TemporaryFileSignalTest : public TemporaryFileTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(TemporaryFileSignalTest, IsRemovedWhenTheProcessIsEndedMeanwhile) {
  const int signal = GetParam();
  // The signal is meant to end the process, so it is raised in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TemporaryFile file(dir_ / "out.json");
    // Exit status 1 means the file was never properly there, and 2 below that the signal did not
    // end the process.
    if (!file.IsOpen() || file.File().Write("half a document") != 0 || !fs::exists(file.Path())) {
      _exit(1);
    }
    std::raise(signal);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must die of the signal itself and not exit with a status, so that whoever started it
  // can see why it ended.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_TRUE(Empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, TemporaryFileSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& testInfo) {
                           // Turns SIGINT into "INT", which serves as the test's name.
                           return std::string(sigabbrev_np(testInfo.param));
                         });

// A handler that was there before runs after the temporary file is gone; one the program
// ignores stays ignored.
TEST_F(TemporaryFileTest, TheSignalsOwnHandlingStands) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Static because a signal handler is a plain function and the lambda cannot capture anything.
    static bool tempGoneInHandler = false;
    static fs::path* tempPath = nullptr;
    // Both dispositions are set before the temporary file is created, so they are the ones it
    // finds in place.
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, [](int) { tempGoneInHandler = !fs::exists(*tempPath); });
    TemporaryFile file(dir_ / "out.json");
    fs::path path = file.Path();
    tempPath = &path;
    std::raise(SIGHUP);  // ignored: the file stays
    if (!fs::exists(path)) {
      _exit(1);
    }
    // The handler returns, so execution continues here and its finding can be passed on as the
    // exit status.
    std::raise(SIGTERM);
    _exit(tempGoneInHandler ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The child left by _exit, which runs no destructor, so the file can only have been removed
  // while SIGTERM was handled.
  EXPECT_TRUE(Empty());
}

}  // namespace
