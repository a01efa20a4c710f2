// Output files written as a Unix tool writes them: what each kind of target holds afterwards,
// what a failure leaves (the old file, no temporary file), writers racing on one file, and
// the check made before a run, which must change nothing.

#include "platform/win/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/PrivateMounts.h"
#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::InPrivateMounts;
using ardentis::fakes::ReadFile;
using ardentis::platform::OutputFileProblem;
using ardentis::platform::OutputUse;
using ardentis::platform::WriteOutputFile;

// The stream is a temporary, so the bytes are flushed and the file closed before the call returns,
// and a write made next sees the whole content. Opening truncates, so an existing file is
// overwritten and not added to.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every name in the folder, links not followed.
std::set<std::string> Entries(const fs::path& folder) {
  // A set makes the comparison independent of the order in which the folder is read. Names
  // starting with a dot are included, so a hidden temporary file left behind shows up as an extra
  // entry.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Works on the text of the paths alone, so a link is listed under its own name and not under
    // the place it leads to. A file in a subfolder comes out as "real/out.json".
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

class OutputFileTest : public ardentis::fakes::TemporaryFolderTest {};

// ---------------------------------------------------------------------------------------------
// What a target holds after a write

struct TargetCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Makes the target in the folder and returns the name written to.
  fs::path (*make)(const fs::path& dir);
  // The names in the folder afterwards, and where the bytes are.
  std::set<std::string> entries;
  // Relative to the folder. It differs from the name written to when that name is a link, and must
  // itself be a regular file.
  const char* holder;
};

// The lambdas capture nothing, which is what lets them be stored as plain function pointers. Each
// list of entries must be complete, because it is compared for equality: a stray file fails the
// case just as a lost one does.
const TargetCase kTargetCases[] = {
    {"NewFile", [](const fs::path& dir) { return dir / "out.json"; }, {"out.json"}, "out.json"},
    {"OldFileReplaced",
     [](const fs::path& dir) {
       // The old text has 28 bytes and the new one 14, so writing over it without truncating would
       // leave 14 old bytes at the end and fail the comparison.
       WriteFile(dir / "out.json", "an older and longer document");
       return dir / "out.json";
     },
     {"out.json"},
     "out.json"},
    {"LinkFollowed",
     [](const fs::path& dir) {
       fs::create_directory(dir / "real");
       WriteFile(dir / "real" / "out.json", "old");
       // An absolute link. Renaming a new file onto link.json itself would destroy the link and
       // leave the old text in real/out.json.
       fs::create_symlink(dir / "real" / "out.json", dir / "link.json");
       return dir / "link.json";
     },
     {"link.json", "real", "real/out.json"},
     "real/out.json"},
    {"RelativeLinkChainFollowed",
     [](const fs::path& dir) {
       fs::create_directory(dir / "sub");
       // A relative link counts from the folder that holds it: "first" leads to sub/second, and
       // the "out.json" in there means sub/out.json. Resolving the second step against the top
       // folder would create a stray out.json there.
       fs::create_symlink("sub/second", dir / "first");
       fs::create_symlink("out.json", dir / "sub" / "second");
       WriteFile(dir / "sub" / "out.json", "old");
       return dir / "first";
     },
     {"first", "sub", "sub/second", "sub/out.json"},
     "sub/out.json"},
    {"DanglingLinkGetsItsTarget",
     [](const fs::path& dir) {
       // The link's target does not exist yet, so the write has to create made.json and keep the
       // link pointing to it.
       fs::create_symlink("made.json", dir / "link.json");
       return dir / "link.json";
     },
     {"link.json", "made.json"},
     "made.json"},
    // The old writer's fixed temporary name, planted as a link to another file: nothing is
    // written through it.
    {"LinkAtTheOldTemporaryNameIgnored",
     [](const fs::path& dir) {
       WriteFile(dir / "victim", "untouched");
       fs::create_symlink(dir / "victim", dir / "out.json.partial");
       return dir / "out.json";
     },
     {"out.json", "out.json.partial", "victim"},
     "out.json"},
};

// The folder comes from OutputFileTest and the parameter from WithParamInterface. TestWithParam
// would bring in a second ::testing::Test base and make the fixture ambiguous.
class OutputTargetKindTest : public OutputFileTest,
                             public ::testing::WithParamInterface<TargetCase> {};

TEST_P(OutputTargetKindTest, HoldsTheBytesWholeAndKeepsItsLinks) {
  const fs::path written = GetParam().make(dir_);
  // Taken before the write, because afterwards a link that was replaced by a regular file could no
  // longer be told from one that was never there.
  std::map<std::string, bool> linksBefore;
  for (const std::string& name : Entries(dir_)) {
    linksBefore[name] = fs::is_symlink(dir_ / name);
  }
  // An empty string means success. Anything else is the error message, which the assertion prints.
  ASSERT_EQ(WriteOutputFile(written, "{\"new\": true}\n"), "");
  EXPECT_EQ(Entries(dir_), GetParam().entries);
  EXPECT_EQ(ReadFile(dir_ / GetParam().holder), "{\"new\": true}\n");
  // ReadFile would also read through a link, so the kind of the holder is checked separately.
  EXPECT_FALSE(fs::is_symlink(dir_ / GetParam().holder));
  // Only names that existed beforehand are compared. For NewFile the map is empty, and the set of
  // entries above does the checking.
  for (const auto& [name, link] : linksBefore) {
    EXPECT_EQ(fs::is_symlink(dir_ / name), link) << name;
  }
  // Present only in the case with the planted link. It shows that the bytes did not go through
  // out.json.partial.
  if (fs::exists(dir_ / "victim")) {
    EXPECT_EQ(ReadFile(dir_ / "victim"), "untouched");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputTargetKindTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Covers both sources of a file's mode: the replaced file passes on its own, a created one takes
// what the umask leaves.
TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissionsAndANewOneHasTheUmasks) {
  WriteFile(dir_ / "private.json", "old");
  fs::permissions(dir_ / "private.json", fs::perms::owner_read | fs::perms::owner_write);
  // The umask belongs to the whole process. Both writes are made first and their results kept, so
  // that it is restored before an ASSERT can leave the function and pass 027 on to later tests.
  const mode_t saved = umask(027);
  const std::string replaced = WriteOutputFile(dir_ / "private.json", "new");
  const std::string created = WriteOutputFile(dir_ / "new.json", "new");
  umask(saved);
  ASSERT_EQ(replaced, "");
  ASSERT_EQ(created, "");
  // A fresh file under this umask would get 0640, so the 0600 seen here can only have been taken
  // over from the old file.
  EXPECT_EQ(fs::status(dir_ / "private.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // 0666 with the bits of 027 removed is 0640: read and write for the owner, read for the group,
  // nothing for others.
  EXPECT_EQ(fs::status(dir_ / "new.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A FIFO, named or behind a link (as /dev/stdout is a link): written where it is, and still
// a FIFO afterwards.
TEST_F(OutputFileTest, AFifoIsWrittenInPlaceNeverReplaced) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "fifo", dir_ / "stdout");
  for (const fs::path& name : {dir_ / "fifo", dir_ / "stdout"}) {
    // Opening the read end with O_NONBLOCK returns at once even without a writer. With a reader
    // present the writer's open does not block either, so one process can play both sides.
    const int reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteOutputFile(name, "through the fifo\n"), "") << name;
    // The bytes are expected to be in the FIFO already. The five seconds only keep a failing test
    // from hanging.
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    char buffer[64] = {};
    // The text is 17 bytes long. The buffer is larger and zeroed, so it ends in a null for the
    // string comparison below.
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 17);
    EXPECT_STREQ(buffer, "through the fifo\n");
    close(reader);
    // A writer that renames a temporary file onto its target would have turned the FIFO into a
    // regular file.
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"fifo", "stdout"}));
  }
}

TEST_F(OutputFileTest, AFifoWithoutAReaderIsWaitedForAndSaysSo) {
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // Carries one byte from the child to the parent, sent from the callback at the moment the write
  // finds no reader and starts to wait.
  int waitingPipe[2];
  ASSERT_EQ(pipe(waitingPipe), 0);
  // The write blocks until someone opens the read end, so it needs a process of its own while the
  // parent acts as the late reader.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const std::string error = WriteOutputFile(dir_ / "fifo", "late\n", [&] {
      [[maybe_unused]] const ssize_t said = write(waitingPipe[1], "w", 1);
    });
    // The child leaves by _exit so that it runs neither the fixture's cleanup nor the test
    // framework's exit code, both of which belong to the parent. The exit status carries the
    // result.
    _exit(error.empty() ? 0 : 1);
  }
  // With the parent's copy closed, a child that exits without calling back produces end of file:
  // the poll returns, the read gives 0 and the assertion fails instead of waiting.
  close(waitingPipe[1]);
  char said = 0;
  pollfd waiting{waitingPipe[0], POLLIN, 0};
  // The FIFO is not opened for reading until the child has reported, which proves that the
  // callback comes before a reader exists.
  ASSERT_EQ(poll(&waiting, 1, 10000), 1);
  ASSERT_EQ(read(waitingPipe[0], &said, 1), 1);
  close(waitingPipe[0]);
  const std::string received = ReadFile(dir_ / "fifo");  // opens the reader end
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, "late\n");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
}

// What /dev/stdout leads to: a name of /proc's, written through and never replaced; a regular
// file behind it gets the bytes at its end, as the process's own output would.
TEST_F(OutputFileTest, ANameReachedThroughProcIsWrittenThrough) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The kernel resolves this name to the open pipe itself. There is no folder entry to replace, so
  // the bytes have to be written through it.
  EXPECT_EQ(WriteOutputFile("/proc/self/fd/" + std::to_string(pipeEnds[1]), "piped"), "");
  close(pipeEnds[1]);
  char buffer[16] = {};
  EXPECT_EQ(read(pipeEnds[0], buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "piped");
  close(pipeEnds[0]);

  WriteFile(dir_ / "out.txt", "printed before\n");
  // O_APPEND stands for output redirected with >>, where the process has already printed
  // something.
  const int out = open((dir_ / "out.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(out, 0);
  // The inode number tells writing into the file apart from putting a new file under its name.
  struct stat before {};
  ASSERT_EQ(stat((dir_ / "out.txt").c_str(), &before), 0);
  // The same shape as /dev/stdout, which is a link to /proc/self/fd/1. The descriptor must stay
  // open until the write is done, because its /proc entry vanishes when it is closed.
  fs::create_symlink("/proc/self/fd/" + std::to_string(out), dir_ / "stdout");
  EXPECT_EQ(WriteOutputFile(dir_ / "stdout", "{}\n"), "");
  close(out);
  struct stat after {};
  ASSERT_EQ(stat((dir_ / "out.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The 15 bytes printed before are kept and the 3 new ones follow. Truncating the file, or
  // writing from its start, would lose earlier output.
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "printed before\n{}\n");
}

// ---------------------------------------------------------------------------------------------
// Failures: a message naming the file and the reason, the old file as it was, nothing left

struct FailureCase {
  const char* name;
  // Prepares the failing target and returns the name to write to, as in TargetCase.
  fs::path (*make)(const fs::path& dir);
  const char* says;  // after "<name>: "... the message ends in the system's reason
};

// DIR in the expected text stands for the test's folder, whose path is known only at run time.
const FailureCase kFailureCases[] = {
    {"FolderMissing", [](const fs::path& dir) { return dir / "missing" / "out.json"; },
     "cannot create DIR/missing/out.json: No such file or directory"},
    {"AFolderInItsPlace",
     [](const fs::path& dir) {
       fs::create_directory(dir / "out.json");
       return dir / "out.json";
     },
     "cannot write DIR/out.json: Is a directory"},
    {"LinkLoop",
     [](const fs::path& dir) {
       // Each link leads to the other, so following them never ends and the system gives up with
       // ELOOP.
       fs::create_symlink("b", dir / "a");
       fs::create_symlink("a", dir / "b");
       return dir / "a";
     },
     "Too many levels of symbolic links"},
    {"LinkIntoAMissingFolder",
     [](const fs::path& dir) {
       // The folder "gone" does not exist. The message names both the link the user gave and the
       // place it leads to, since the link alone would not explain the reason.
       fs::create_symlink(dir / "gone" / "out.json", dir / "link.json");
       return dir / "link.json";
     },
     "cannot create DIR/link.json (a link to DIR/gone/out.json): No such file or directory"},
};

class OutputFailureTest : public OutputFileTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OutputFailureTest, NamesTheFileAndTheReasonAndLeavesNothing) {
  const fs::path target = GetParam().make(dir_);
  // Taken after the case has set up its links and folders, so these are allowed and only what the
  // failed write adds or removes counts.
  const std::set<std::string> before = Entries(dir_);
  std::string says = GetParam().says;
  // Replaces every DIR, since the case of a link into a missing folder holds two.
  for (std::size_t at; (at = says.find("DIR")) != std::string::npos;) {
    says.replace(at, 3, dir_.string());
  }
  const std::string error = WriteOutputFile(target, "bytes");
  // Searched for and not compared as a whole, because LinkLoop gives only the system's reason.
  EXPECT_NE(error.find(says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(Entries(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(Failures, OutputFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A write that fails part-way (the file size limit, a full disk): the old file stays whole
// and the temporary file is gone.
TEST_F(OutputFileTest, AWriteThatFailsPartWayLeavesTheOldFile) {
  WriteFile(dir_ / "out.json", "the old document");
  // One MiB against a limit of 4096 bytes, so the write can begin but cannot finish.
  const std::string big(1 << 20, 'x');

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  rlimit limited = saved;
  limited.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. Once it is ignored, the write fails with EFBIG instead
  // and the error can be reported.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string error = WriteOutputFile(dir_ / "out.json", big);
  // Limit and handler are restored before the checks, because the limit would also apply to test
  // output that goes to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(error, "cannot write " + (dir_ / "out.json").string() + ": File too large");
  EXPECT_EQ(ReadFile(dir_ / "out.json"), "the old document");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"out.json"});
}

TEST_F(OutputFileTest, AFullDiskLeavesTheOldFile) {
  const fs::path disk = dir_ / "disk";
  fs::create_directory(disk);
  // The findings are returned as one string and compared outside through run.Output, with "|"
  // between the error, the old file's content and the names left on the disk.
  const auto run = InPrivateMounts([&disk](std::string& unavailable) -> std::string {
    // 64 KiB hold the old document but not the 1 MiB written next.
    if (!ardentis::fakes::MountTmpfs(disk, 64 * 1024, unavailable)) {
      return {};
    }
    WriteFile(disk / "out.json", "the old document");
    const std::string error = WriteOutputFile(disk / "out.json", std::string(1 << 20, 'x'));
    std::string entries;
    for (const std::string& name : Entries(disk)) {
      entries += name + ";";
    }
    return error + "|" + ReadFile(disk / "out.json") + "|" + entries;
  });
  if (run.Unavailable.has_value()) {
    // A system that does not allow private mounts skips the test, since that says nothing about
    // the writer.
    GTEST_SKIP() << *run.Unavailable;
  }
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, "cannot write " + (disk / "out.json").string() +
                            ": No space left on device|the old document|out.json;");
}

// Device nodes of our own, over /dev in a private mount namespace: /dev/full fails with its
// reason and /dev/null takes the bytes, named or through a link, and both stay devices.
TEST_F(OutputFileTest, ADeviceIsWrittenInPlaceAndItsFailureNamed) {
  const fs::path dir = dir_;
  const auto run = InPrivateMounts([&dir](std::string& unavailable) -> std::string {
    if (!ardentis::fakes::MountOwnDevices(unavailable)) {
      return {};
    }
    fs::create_symlink("/dev/full", dir / "full");
    std::string findings;
    // Each result goes in brackets, so an empty pair means success: two messages for /dev/full and
    // its link, then [] for /dev/null.
    for (const fs::path& name : {fs::path("/dev/full"), dir / "full", fs::path("/dev/null")}) {
      findings += "[" + WriteOutputFile(name, "bytes") + "]";
    }
    // A "c" for each name that is still a character device. A device replaced by a regular file
    // would give "-".
    for (const char* device : {"/dev/full", "/dev/null"}) {
      findings += fs::is_character_file(device) ? "c" : "-";
    }
    return findings;
  });
  if (run.Unavailable.has_value()) {
    GTEST_SKIP() << *run.Unavailable;
  }
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, "[cannot write /dev/full: No space left on device][cannot write " +
                            (dir_ / "full").string() +
                            " (a link to /dev/full): No space left on device][]cc");
}

// ---------------------------------------------------------------------------------------------
// Writers racing on one file

// Several processes replace one file over and over while another reads it: every write
// succeeds, every read is one whole version, and no temporary file is left.
TEST_F(OutputFileTest, ConcurrentWritersNeverTearTheFile) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  const fs::path target = dir_ / "out.json";
  // Builds the same text for the same numbers, so the reader can recreate what it should have
  // seen. Writer 1, write 5 repeats "<1:5>" 13108 times, 65540 bytes, and adds the end mark. Mixed
  // versions show as differing tags, and a cut one lacks its end.
  auto version = [](int writer, int write) {
    const std::string tag = "<" + std::to_string(writer) + ":" + std::to_string(write) + ">";
    std::string text;
    while (text.size() < 64 * 1024) {
      text += tag;
    }
    return text + "end\n";
  };
  // Gives the reader a complete version to find before any child has written. The -1 is a number
  // no child uses.
  WriteFile(target, version(0, -1));
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kWrites; ++i) {
        if (!WriteOutputFile(target, version(w, i)).empty()) {
          _exit(1);
        }
      }
      _exit(0);
    }
    writers.push_back(child);
  }
  int torn = 0;
  int reads = 0;
  for (int alive = kWriters; alive > 0; ++reads) {
    const std::string text = ReadFile(target);
    const std::size_t tagEnd = text.find('>');
    // For "<2:17>..." the bracket is at 5, so the four characters from position 1 give "2:17",
    // which splits into writer 2 and write 17.
    const std::string tag = tagEnd == std::string::npos ? "" : text.substr(1, tagEnd - 1);
    const std::size_t colon = tag.find(':');
    // An empty file, or one cut before its first tag ends, has no colon and counts as torn.
    // Testing this first keeps std::stoi away from an empty string.
    if (colon == std::string::npos ||
        text != version(std::stoi(tag.substr(0, colon)), std::stoi(tag.substr(colon + 1)))) {
      ++torn;
    }
    alive = 0;
    for (pid_t child : writers) {
      // With WNOHANG, waitpid returns 0 while the child runs. A child that has ended gives its pid
      // once and -1 from then on, and neither counts as alive.
      alive += waitpid(child, nullptr, WNOHANG) == 0 ? 1 : 0;
    }
    if (alive == 0) {
      break;
    }
  }
  (void)reads;
  EXPECT_EQ(torn, 0);
  for (pid_t child : writers) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"out.json"});
}

// ---------------------------------------------------------------------------------------------
// The check before a run

TEST_F(OutputFileTest, GoodTargetsPassAndNothingIsChanged) {
  WriteFile(dir_ / "old.json", "kept");
  fs::create_directory(dir_ / "folder");
  // The link's target is missing but its folder exists, so a later write could create it. That
  // makes it a good target.
  fs::create_symlink(dir_ / "folder" / "new.svg", dir_ / "link.svg");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // A reader of the FIFO would see its end if the check opened and closed it for writing.
  const int reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::set<std::string> before = Entries(dir_);
  // Both uses run over the same folder, so a file created by the first round would still be there
  // for the comparison of entries.
  for (const OutputUse use : {OutputUse::Replace, OutputUse::Append}) {
    for (const fs::path& path : {dir_ / "new.json", dir_ / "old.json", dir_ / "folder" / "x.png",
                                 dir_ / "link.svg", dir_ / "fifo"}) {
      EXPECT_EQ(OutputFileProblem(path, use), std::nullopt) << path;
    }
  }
  EXPECT_EQ(Entries(dir_), before);
  EXPECT_EQ(ReadFile(dir_ / "old.json"), "kept");
  // A reader gets POLLHUP, asked for or not, once a writer has opened and closed the FIFO. A
  // result of 0 with no waiting time means that no writer came and no bytes arrived.
  pollfd hangUp{reader, POLLIN, 0};
  EXPECT_EQ(poll(&hangUp, 1, 0), 0);
  close(reader);
}

TEST_F(OutputFileTest, EachBadTargetSaysWhyInOneLine) {
  WriteFile(dir_ / "file", "a file");
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("b", dir_ / "a");
  fs::create_symlink("a", dir_ / "b");
  fs::create_symlink(dir_ / "gone" / "x.json", dir_ / "dangling.json");
  // Built inside the test because the paths and the expected texts depend on the folder. Each text
  // is the start of the message, and what follows it is left open.
  const struct {
    fs::path path;
    std::string says;
  } cases[] = {
      {dir_ / "missing" / "x.json",
       "the folder " + (dir_ / "missing").string() + " does not exist"},
      {dir_ / "file" / "x.json", (dir_ / "file").string() + " is not a folder"},
      {dir_ / "folder", "is a folder, not a file"},
      {dir_ / "folder/", "names a folder, not a file"},
      {dir_ / "a", "cannot be reached (Too many levels of symbolic links)"},
      {dir_ / "dangling.json", "the folder " + (dir_ / "gone").string() + " does not exist"},
      // A folder no file can be created in, whatever its permissions say (also for root).
      {"/proc/x.png", "cannot create a file in the folder /proc ("},
  };
  for (const OutputUse use : {OutputUse::Replace, OutputUse::Append}) {
    for (const auto& c : cases) {
      const auto problem = OutputFileProblem(c.path, use);
      // Has to be an ASSERT, since the lines below dereference the optional.
      ASSERT_TRUE(problem.has_value()) << c.path;
      // Searching backwards from position 0 can match only there, so this tests for a prefix. The
      // /proc text stops at the opening bracket and leaves the system's reason open.
      EXPECT_EQ(problem->rfind(c.says, 0), 0u) << *problem;
      EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
    }
  }
  // The check must not create the missing folders or leave a trial file, whichever use was asked
  // for.
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"a", "b", "dangling.json", "file", "folder"}));
}

}  // namespace
