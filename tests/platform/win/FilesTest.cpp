// File existence for the media lookup, and the media folder setting with its length limit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win/Files.h"

namespace {

using ardentis::platform::FileExistsForReading;
using ardentis::platform::GetMediaFolderSetting;

// Tests a file-existence check and the reading of a media folder from the environment. The first
// fixture fills a folder with one entry of each kind, so that only regular files, reached directly
// or through a link, count as existing. The second saves ARDENTIS_MEDIA_PATH, lets each case set
// or unset it, and restores it afterwards. Its cases turn on one rule: the value, the suffix and
// the terminator must fit the buffer together.
class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing, and removing,
    // each other's folder.
    directory_ =
        std::filesystem::temp_directory_path() / ("win_files_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    std::ofstream(directory_ / "Logo.bmp") << "BM";
    std::ofstream(directory_ / "empty");
    std::filesystem::create_directory(directory_ / "folder");
    std::filesystem::create_symlink(directory_ / "Logo.bmp", directory_ / "link");
    std::filesystem::create_symlink(directory_ / "gone", directory_ / "dangling");
    ASSERT_EQ(mkfifo((directory_ / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  bool Exists(const char* name) { return FileExistsForReading((directory_ / name).c_str()); }

  std::filesystem::path directory_;
};

TEST_F(FileExistsTest, OnlyReadableRegularFilesCount) {
  EXPECT_TRUE(Exists("Logo.bmp"));
  EXPECT_TRUE(Exists("empty"));
  EXPECT_TRUE(Exists("link"));
  EXPECT_FALSE(Exists("missing.bmp"));
  EXPECT_FALSE(Exists("folder"));
  EXPECT_FALSE(Exists("dangling"));
  EXPECT_FALSE(Exists("fifo"));  // and does not hang waiting for a writer
  EXPECT_FALSE(FileExistsForReading(""));
  EXPECT_FALSE(FileExistsForReading(nullptr));
}

TEST_F(FileExistsTest, RelativeNamesAreTakenFromTheCurrentDirectory) {
  const auto before = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back before TearDown removes
  // the folder it points to.
  std::filesystem::current_path(directory_);
  EXPECT_TRUE(FileExistsForReading("Logo.bmp"));
  EXPECT_FALSE(FileExistsForReading("Media/Logo.bmp"));
  std::filesystem::current_path(before);
}

// The longest value that still leaves room for suffix and terminator: 260 - 1 - 7 = 252. sizeof
// counts the suffix's own terminator, hence the inner - 1.
constexpr std::size_t kLongest = MAX_PATH - 1 - (sizeof MEDIA_FOLDER_SUFFIX - 1);

struct SettingCase {
  const char* Name;
  std::optional<std::string> Value;  // nullopt: unset
  std::size_t BufferSize;
  bool Found;
};

class MediaFolderSettingTest : public ::testing::TestWithParam<SettingCase> {
 protected:
  void SetUp() override {
    // The value is copied into saved_ because a later setenv or unsetenv may invalidate the
    // pointer getenv returned. An empty saved_ means the variable was unset and has to be unset
    // again.
    const char* saved = std::getenv("ARDENTIS_MEDIA_PATH");
    if (saved != nullptr) {
      saved_ = saved;
    }
  }
  void TearDown() override {
    if (saved_) {
      setenv("ARDENTIS_MEDIA_PATH", saved_->c_str(), 1);
    } else {
      unsetenv("ARDENTIS_MEDIA_PATH");
    }
  }
  std::optional<std::string> saved_;
};

TEST_P(MediaFolderSettingTest, LeavesRoomForTheSuffixOrRefuses) {
  const SettingCase& c = GetParam();
  if (c.Value) {
    setenv("ARDENTIS_MEDIA_PATH", c.Value->c_str(), 1);
  } else {
    unsetenv("ARDENTIS_MEDIA_PATH");
  }
  // The 8 spare bytes stay behind even the largest BufferSize used, so a write past the end lands
  // on a '#' that the last loop checks.
  char buffer[MAX_PATH + 8];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_LE(c.BufferSize, sizeof buffer);
  EXPECT_EQ(GetMediaFolderSetting(buffer, c.BufferSize), c.Found);
  if (c.Found) {
    EXPECT_EQ(std::string(buffer), *c.Value);
    // The suffix the caller appends fits with its terminator.
    EXPECT_LE(std::strlen(buffer) + std::strlen(MEDIA_FOLDER_SUFFIX) + 1, c.BufferSize);
  } else if (c.BufferSize > 0) {
    EXPECT_STREQ(buffer, "");
  }
  // With a BufferSize of 0 this starts at the first byte, so the call must not write even a
  // terminator.
  for (std::size_t i = c.BufferSize; i < sizeof buffer; ++i) {
    ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
  }
}

// The small buffers show the sum at its edge: "/m" needs 2 + 7 + 1 = 10 bytes and fits in 10,
// "/mm" needs 11 and is refused, and "/" needs 9 and is refused in 8.
INSTANTIATE_TEST_SUITE_P(
    Values, MediaFolderSettingTest,
    ::testing::Values(
        SettingCase{"Unset", std::nullopt, MAX_PATH, false},
        SettingCase{"Empty", std::string(), MAX_PATH, false},
        SettingCase{"Plain", std::string("/opt/dx8sdk"), MAX_PATH, true},
        SettingCase{"Longest", std::string(kLongest, 'a'), MAX_PATH, true},
        SettingCase{"OneTooLong", std::string(kLongest + 1, 'a'), MAX_PATH, false},
        SettingCase{"FillsTheBuffer", std::string(MAX_PATH - 1, 'a'), MAX_PATH, false},
        SettingCase{"PastTheBuffer", std::string(MAX_PATH + 40, 'a'), MAX_PATH, false},
        SettingCase{"SmallBuffer", std::string("/m"), 10, true},
        SettingCase{"SmallBufferTooLong", std::string("/mm"), 10, false},
        SettingCase{"NoRoomForSuffix", std::string("/"), 8, false},
        SettingCase{"ZeroBuffer", std::string("/m"), 0, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(MediaFolderSuffixTest, UsesTheLinuxSeparator) {
  EXPECT_STREQ(MEDIA_FOLDER_SUFFIX, "/Media/");
  EXPECT_EQ(kLongest, 252u);
}

}  // namespace
