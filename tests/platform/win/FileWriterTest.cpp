// The file type behind every write: appending that never truncates, the lock that waits for
// another holder on the clock it is given (a fake one here) and says so, and the file's tail.

#include "platform/win/FileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/win/Clock.h"
#include "support/FileText.h"
#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::ReadFile;
using ardentis::platform::FakeClock;
using ardentis::platform::FileWriter;
using namespace std::chrono_literals;

// A fake clock that sleeps by moving itself, and runs a hook at every sleep.
class SleepingFakeClock : public FakeClock {
 public:
  void SleepFor(std::uint64_t nanoseconds) override {
    Advance(nanoseconds);
    ++sleeps_;
    if (onSleep_) {
      onSleep_();
    }
  }
  int Sleeps() const { return sleeps_; }
  void OnSleep(std::function<void()> hook) { onSleep_ = std::move(hook); }

 private:
  int sleeps_ = 0;
  std::function<void()> onSleep_;
};

class FileWriterTest : public ardentis::fakes::TemporaryFolderTest {
 protected:
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    file_ = dir_ / "report.txt";
  }

  fs::path file_;
};

TEST_F(FileWriterTest, AppendingCreatesOrAddsAndNeverTruncates) {
  {
    FileWriter created = FileWriter::OpenForAppending(file_);
    ASSERT_TRUE(created.IsOpen()) << created.OpenError();
    EXPECT_EQ(created.Write("first\n"), 0);
    EXPECT_EQ(created.Close(), 0);
  }
  FileWriter again = FileWriter::OpenForAppending(file_);
  ASSERT_TRUE(again.IsOpen());
  EXPECT_EQ(ReadFile(file_), "first\n");
  EXPECT_EQ(again.Write("second\n"), 0);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_EQ(ReadFile(file_), "first\nsecond\n");

  // A missing folder and a FIFO without a reader fail at once, with the reason.
  EXPECT_EQ(FileWriter::OpenForAppending(dir_ / "no" / "file").OpenError(), ENOENT);
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(FileWriter::OpenForAppending(dir_ / "fifo").OpenError(), ENXIO);
}

TEST_F(FileWriterTest, CreatingNewNeverWritesThroughWhatIsThere) {
  std::ofstream(dir_ / "victim") << "untouched";
  fs::create_symlink(dir_ / "victim", dir_ / "planted");
  EXPECT_EQ(FileWriter::CreateNew(dir_ / "planted", 0600).OpenError(), EEXIST);
  EXPECT_EQ(FileWriter::CreateNew(dir_ / "victim", 0600).OpenError(), EEXIST);
  EXPECT_EQ(ReadFile(dir_ / "victim"), "untouched");
}

TEST_F(FileWriterTest, TheTailIsTheLastBytesOfARegularFileOnly) {
  const struct {
    std::string content;
    std::string tail;
    bool whole;
  } cases[] = {
      {"", "", true},
      {"ab", "ab", true},
      {"abcd", "abcd", true},
      {"abcdef", "cdef", false},
  };
  for (const auto& c : cases) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << c.content;
    FileWriter writer = FileWriter::OpenForAppending(file_);
    const std::optional<ardentis::platform::FileTail> tail = writer.Tail(4);
    ASSERT_TRUE(tail.has_value()) << c.content;
    EXPECT_EQ(tail->Bytes, c.tail);
    EXPECT_EQ(tail->WholeFile, c.whole) << c.content;
  }
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const int reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  FileWriter fifo = FileWriter::OpenForAppending(dir_ / "fifo");
  ASSERT_TRUE(fifo.IsOpen());
  EXPECT_EQ(fifo.Tail(4), std::nullopt);
  close(reader);
}

// Another open of the file holds its lock (flock locks belong to an open, so one in this
// process stands for another program's). Waits of 100 ms on the fake clock.
TEST_F(FileWriterTest, TheLockWaitsForItsHolderAndSaysSoOnce) {
  const struct {
    const char* name;
    std::optional<int> releasedAfterSleeps;  // none: held throughout
    int result;
    bool told;
    int sleeps;
  } cases[] = {
      {"Free", std::nullopt, 0, false, 0},
      {"ReleasedWhileWaiting", 3, 0, true, 3},
      {"HeldThroughout", std::nullopt, EWOULDBLOCK, true, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriter holder = FileWriter::OpenForAppending(file_);
    SleepingFakeClock clock;
    if (std::string(c.name) != "Free") {
      ASSERT_EQ(holder.Lock(0ns, {}, clock), 0);
    }
    if (c.releasedAfterSleeps.has_value()) {
      clock.OnSleep([&] {
        if (clock.Sleeps() == *c.releasedAfterSleeps) {
          holder.Close();
        }
      });
    }
    FileWriter waiter = FileWriter::OpenForAppending(file_);
    int told = 0;
    EXPECT_EQ(waiter.Lock(
                  100ms, [&] { ++told; }, clock),
              c.result);
    EXPECT_EQ(told, c.told ? 1 : 0);
    EXPECT_EQ(clock.Sleeps(), c.sleeps);
    EXPECT_EQ(clock.Nanoseconds(), static_cast<std::uint64_t>(c.sleeps) * 10'000'000u);
  }
}

TEST_F(FileWriterTest, AnotherFilesOwnerAndPermissionsAreTaken) {
  std::ofstream(dir_ / "model") << "x";
  fs::permissions(dir_ / "model", fs::perms::owner_read | fs::perms::group_read);
  FileWriter writer = FileWriter::CreateNew(file_, 0600);
  ASSERT_TRUE(writer.IsOpen());
  EXPECT_EQ(writer.TakeOwnerAndPermissionsOf(dir_ / "model"), 0);
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(writer.TakeOwnerAndPermissionsOf(dir_ / "missing"), ENOENT);
}

}  // namespace
