// Reading a file a user names: what is refused and why, a file that changes while it is read,
// and names that try to leave the folder they are opened in.

#include "platform/win/FileReader.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using ardentis::platform::FileReader;
using ardentis::platform::FileReadError;
using testing::HasSubstr;

// Checks that a file reader either returns a file's exact bytes or refuses with a fixed reason.
// The fixture builds a temporary folder per test, and Refusal turns a thrown FileReadError into
// its reason string, so accepted and refused cases can share one table. Later tests change a file
// from inside the read's progress callback, and open names relative to a folder reader, where
// symbolic links and ".." must be followed before deciding whether the target is still inside.
// Reads go through temporaries except where one reader is used repeatedly.
class FileReaderTest : public ardentis::fakes::TemporaryFolderTest {
 protected:
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    fs::create_directories(dir_ / "model/sub");
  }

  // The reason the call gives, or "" when it succeeds.
  static std::string Refusal(const std::function<void()>& call) {
    // Only FileReadError is turned into a string; an exception of another type passes through and
    // fails the test, so it can't be mistaken for a refusal.
    try {
      call();
    } catch (const FileReadError& error) {
      return error.Reason();
    }
    return "";
  }
};

TEST_F(FileReaderTest, ReadsARegularFileWholeAndRefusesEverythingElse) {
  const std::string text = Write("text", "0 1 2\n");
  EXPECT_EQ(FileReader::Open(text).ReadAll(100), "0 1 2\n");
  // Five characters and the newline make 6 bytes, which puts the limits 5 and 6 in the table below
  // on either side of the edge: a limit equal to the size is accepted.
  EXPECT_EQ(FileReader::Open(text).Size(), 6u);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [&] { FileReader::Open((dir_ / "none").string()); }, "No such file or directory"},
      {"directory", [&] { FileReader::Open(dir_.string()); }, "it is a directory"},
      // Opened without waiting for a writer.
      {"fifo", [&] { FileReader::Open((dir_ / "fifo").string()); }, "it is not a regular file"},
      {"over the limit", [&] { FileReader::Open(text).ReadAll(5); }, "it is larger than 5 bytes"},
      {"at the limit", [&] { FileReader::Open(text).ReadAll(6); }, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(c.call), c.reason) << c.name;
  }
  try {
    FileReader::Open((dir_ / "none").string());
  } catch (const FileReadError& error) {
    EXPECT_EQ(error.Path(), (dir_ / "none").string());
    EXPECT_THAT(error.what(), HasSubstr((dir_ / "none").string() + ": No such file"));
  }
}

// The start of a file that reports no size (the proc file system's) or more than is wanted.
TEST_F(FileReaderTest, ReadStartReadsToTheEndOrTheLimitWhateverTheSizeSays) {
  const std::string text = Write("text", "0123456789");
  EXPECT_EQ(FileReader::Open(text).ReadStart(4), "0123");
  EXPECT_EQ(FileReader::Open(text).ReadStart(100), "0123456789");
  EXPECT_EQ(FileReader::Open(text).ReadStart(0), "");
  // One reader serves both calls, so a read that continued from where the last one stopped would
  // give "345" the second time.
  const FileReader twice = FileReader::Open(text);
  EXPECT_EQ(twice.ReadStart(3), "012");
  EXPECT_EQ(twice.ReadStart(3), "012") << "each read is from the start";
  ASSERT_EQ(FileReader::Open("/proc/self/status").Size(), 0u);
  // The leading newline ties the match to the start of a line, so "PPid:" or "TracerPid:" can't
  // satisfy it. Since the reported size is 0, text can only come back if the read goes on until
  // the file ends.
  EXPECT_THAT(FileReader::Open("/proc/self/status").ReadStart(1 << 16), HasSubstr("\nPid:"));
  // Spans more than one block of the read.
  const std::string large(10000, 'x');
  EXPECT_EQ(FileReader::Open(Write("large", large)).ReadStart(9000), large.substr(0, 9000));
}

TEST_F(FileReaderTest, APipeIsReadToItsEndWhereOneIsAccepted) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread.
  // The temporary stream closes at the end of the statement, and that close is what gives ReadAll
  // its end of file.
  std::thread writer([&] { std::ofstream(fifo) << "3 4 5\n"; });
  const std::string read =
      FileReader::Open(fifo, FileReader::Accept::RegularFileOrPipe).ReadAll(100);
  writer.join();
  EXPECT_EQ(read, "3 4 5\n");
}

TEST_F(FileReaderTest, AFileThatChangesWhileItIsReadIsRefused) {
  const std::string path = Write("model.obj", std::string(3000, 'v'));
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"truncated", [&] { fs::resize_file(path, 100); }},
      {"grown", [&] { std::ofstream(path, std::ios::app) << "more"; }},
      {"rewritten in place, same size",
       [&] {
         // Opening for both input and output keeps the content, so one byte is overwritten and the
         // size stays 3000. An output-only stream would truncate the file and repeat the first
         // case.
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "f";
         // The access time is left alone and the modification time moves 5 seconds ahead, so the
         // rewrite shows in the time stamp even if it falls within the same clock tick as the
         // first write.
         const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
         ::utimensat(AT_FDCWD, path.c_str(), later, 0);
       }},
  };
  for (const Case& c : cases) {
    // The earlier changes leave the file at 100 or 3004 bytes, so each case starts again from
    // 3000.
    Write("model.obj", std::string(3000, 'v'));
    const FileReader file = FileReader::Open(path);
    bool changed = false;
    EXPECT_EQ(Refusal([&] {
                // The callback may run more than once during a read; the flag applies the change
                // the first time only, after the file has been opened.
                file.ReadAll(1 << 20, [&](std::uint64_t) {
                  if (!changed) {
                    c.change();
                    changed = true;
                  }
                });
              }),
              "it changed while it was read")
        << c.name;
  }
}

TEST_F(FileReaderTest, OpensOnlyFilesInsideItsFolder) {
  Write("model/mesh.bin", "inside");
  Write("model/sub/part.bin", "part");
  Write("outside.bin", "secret");
  // A relative target is resolved from the folder holding the link, so this one reaches
  // model/sub/part.bin and the next one reaches outside.bin beside model.
  fs::create_symlink("sub/part.bin", dir_ / "model/link_in.bin");
  fs::create_symlink("../outside.bin", dir_ / "model/link_out.bin");
  fs::create_symlink(dir_ / "outside.bin", dir_ / "model/link_absolute.bin");
  // This link leads from model/sub back to model. "sub/up/mesh.bin" therefore stays inside, while
  // "sub/up/../outside.bin" ends beside model. Shortening that last name as text would give
  // "sub/outside.bin" and miss the escape.
  fs::create_symlink("..", dir_ / "model/sub/up");
  ASSERT_EQ(::mkfifo((dir_ / "model/fifo.bin").c_str(), 0600), 0);
  const FileReader folder = FileReader::OpenFolder((dir_ / "model").string());
  struct Case {
    const char* name;
    const char* reason;  // "" when it is read
  };
  const Case cases[] = {
      {"mesh.bin", ""},
      {"sub/part.bin", ""},
      {"./sub/../mesh.bin", ""},
      {"link_in.bin", ""},
      {"sub/up/mesh.bin", ""},
      {"../outside.bin", "it leads out of the model's folder"},
      {"sub/../../outside.bin", "it leads out of the model's folder"},
      {"link_out.bin", "it leads out of the model's folder"},
      {"link_absolute.bin", "it leads out of the model's folder"},
      {"sub/up/../outside.bin", "it leads out of the model's folder"},
      {"/etc/passwd", "it is an absolute path, outside the model's folder"},
      {"", "the name is empty"},
      {"fifo.bin", "it is not a regular file"},
      {"sub", "it is not a regular file"},
      {"none.bin", "No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal([&] { folder.OpenInside(c.name).ReadAll(100); }), c.reason) << c.name;
  }
  // The content proves that the link was followed to sub/part.bin, not merely that the open
  // succeeded.
  EXPECT_EQ(folder.OpenInside("link_in.bin").ReadAll(100), "part");
}

}  // namespace
