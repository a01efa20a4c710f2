// Media lookup, material fill and the strategy streams' index buffers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/D3DUtil.h"
#include "framework/DXUtil.h"
#include "model/StrategyIndexGenerator.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/win/Files.h"
#include "support/RecordingDirect3DDevice8.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory as the current directory, with ARDENTIS_MEDIA_PATH pointing at its
// "sdk" folder, whose media folder is sdk/Media/.
class MediaTest : public testing::Test {
 protected:
  void SetUp() override {
    // TearDown must go back here before it deletes root_; otherwise the process would stand in a
    // removed directory, where current_path() throws.
    previousDirectory_ = fs::current_path();
    // The process id and the test name keep parallel runs and separate tests out of each other's
    // directory. Leftovers of an earlier run under the same name are deleted before the folders
    // are made.
    root_ =
        fs::temp_directory_path() / ("ardentis-media-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sdk" / "Media");
    fs::current_path(root_);
    const char* previous = std::getenv("ARDENTIS_MEDIA_PATH");
    // This flag tells an unset variable from one set to an empty string, so TearDown can restore
    // either. The value is copied because the pointer from getenv may become invalid once
    // SetSetting changes the variable.
    hadSetting_ = previous != nullptr;
    previousSetting_ = previous != nullptr ? previous : "";
    SetSetting((root_ / "sdk").string().c_str());
  }
  void TearDown() override {
    fs::current_path(previousDirectory_);
    fs::remove_all(root_);
    if (hadSetting_) {
      setenv("ARDENTIS_MEDIA_PATH", previousSetting_.c_str(), 1);
    } else {
      unsetenv("ARDENTIS_MEDIA_PATH");
    }
  }
  static void SetSetting(const char* value) {
    if (value == nullptr) {
      unsetenv("ARDENTIS_MEDIA_PATH");
    } else {
      setenv("ARDENTIS_MEDIA_PATH", value, 1);
    }
  }
  // The temporary stream closes at the end of the statement, so the file is on disk when Touch
  // returns. The parent directory must exist already, as a failed open raises nothing here.
  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  fs::path MediaFolder() const { return root_ / "sdk" / "Media"; }

  fs::path previousDirectory_;
  fs::path root_;
  bool hadSetting_ = false;
  std::string previousSetting_;
};

TEST_F(MediaTest, FolderIsTheSettingFollowedByMedia) {
  EXPECT_EQ(std::string(GetMediaFolder()), (root_ / "sdk").string() + "/Media/");

  // The setting changes between calls in one process, so it has to be read anew on each call; a
  // path kept from the first call would fail from here on.
  SetSetting(nullptr);
  EXPECT_STREQ(GetMediaFolder(), "");
  SetSetting("");
  EXPECT_STREQ(GetMediaFolder(), "");

  // The longest setting that leaves room for the suffix, and one more character.
  const std::size_t longest = MAX_PATH - 1 - std::strlen(MEDIA_FOLDER_SUFFIX);
  // With the seven characters of "/Media/" and the terminator, a setting may have MAX_PATH - 8
  // characters. One more gives an empty folder, not a cut-off path.
  const std::string fits(longest, 'a');
  SetSetting(fits.c_str());
  EXPECT_EQ(std::string(GetMediaFolder()), fits + "/Media/");
  EXPECT_EQ(std::strlen(GetMediaFolder()), MAX_PATH - 1);
  SetSetting((fits + "a").c_str());
  EXPECT_STREQ(GetMediaFolder(), "");
}

TEST_F(MediaTest, NameAsItIsWinsOverTheMediaFolder) {
  Touch(root_ / "Logo.bmp");
  Touch(MediaFolder() / "Logo.bmp");
  char result[MAX_PATH];
  EXPECT_EQ(LocateMediaFile(result, "Logo.bmp"), S_OK);
  EXPECT_STREQ(result, "Logo.bmp");

  // The absolute name only works if it is tried unchanged; with the media folder put in front it
  // would name no file.
  const std::string absolute = (MediaFolder() / "Logo.bmp").string();
  EXPECT_EQ(LocateMediaFile(result, absolute.c_str()), S_OK);
  EXPECT_EQ(std::string(result), absolute);
}

TEST_F(MediaTest, FileOnlyInTheMediaFolderIsFoundThere) {
  Touch(MediaFolder() / "Logo.bmp");
  char result[MAX_PATH];
  EXPECT_EQ(LocateMediaFile(result, "Logo.bmp"), S_OK);
  EXPECT_EQ(std::string(result), (MediaFolder() / "Logo.bmp").string());
}

TEST_F(MediaTest, FileFoundNowhereLeavesTheNameInTheBuffer) {
  for (const char* setting : {"sdk", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(setting == nullptr ? "no setting" : setting);
    // "sdk" is relative and resolves against root_, so the first round has a real but empty media
    // folder and the second has none. The start value "garbage" shows that the buffer is rewritten
    // even on failure.
    SetSetting(setting);
    char result[MAX_PATH] = "garbage";
    EXPECT_EQ(LocateMediaFile(result, "Missing.bmp"), E_FAIL);
    EXPECT_STREQ(result, "Missing.bmp");
  }
  // A directory of that name is not a file to read.
  fs::create_directory(root_ / "Folder.bmp");
  char result[MAX_PATH];
  EXPECT_EQ(LocateMediaFile(result, "Folder.bmp"), E_FAIL);
}

TEST_F(MediaTest, MissingArgumentsAndOverlongNames) {
  char result[MAX_PATH] = "unchanged";
  EXPECT_EQ(LocateMediaFile(nullptr, "Logo.bmp"), E_INVALIDARG);
  EXPECT_EQ(LocateMediaFile(result, nullptr), E_INVALIDARG);
  EXPECT_STREQ(result, "unchanged");

  // MAX_PATH characters leave no room for the terminator. This refusal empties the buffer, while a
  // null argument leaves it alone.
  const std::string overlong(MAX_PATH, 'n');
  EXPECT_EQ(LocateMediaFile(result, overlong.c_str()), E_INVALIDARG);
  EXPECT_STREQ(result, "");

  // A name that fits alone but not behind the media folder is only tried as it is.
  const std::string longName(MAX_PATH - 1, 'n');
  EXPECT_EQ(LocateMediaFile(result, longName.c_str()), E_FAIL);
  EXPECT_EQ(std::string(result), longName);
}

TEST(MakeMaterialTest, FillsDiffuseAndAmbientAndClearsTheRest) {
  D3DMATERIAL8 material;
  // The non-zero fill exposes any member that MakeMaterial fails to write.
  std::memset(&material, 0x5A, sizeof(material));
  MakeMaterial(material, 1.0f, 0.5f, 0.25f, 0.0f);
  for (const D3DCOLORVALUE& colour : {material.Diffuse, material.Ambient}) {
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.25f);
    EXPECT_EQ(colour.a, 0.0f);
  }
  const D3DMATERIAL8 zero{};
  EXPECT_EQ(std::memcmp(&material.Specular, &zero.Specular, sizeof(zero.Specular)), 0);
  EXPECT_EQ(std::memcmp(&material.Emissive, &zero.Emissive, sizeof(zero.Emissive)), 0);
  EXPECT_EQ(material.Power, 0.0f);
  // Four colours of four floats plus the power: 4 * 16 + 4 = 68 bytes, so there is no padding.
  static_assert(sizeof(D3DMATERIAL8) == 68);
}

class StreamIndexBufferTest : public testing::Test {
 protected:
  StreamIndexBufferTest()
      : device_(ardentis::d3d8::ComPtr<ardentis::fakes::RecordingDirect3DDevice8>::Adopt(
            new ardentis::fakes::RecordingDirect3DDevice8)),
        generator_(16, 100) {}

  ardentis::d3d8::ComPtr<ardentis::fakes::RecordingDirect3DDevice8> device_;
  TCacheStrategyIndexGenerator generator_;
};

TEST_F(StreamIndexBufferTest, CopiesEachStreamIntoANewWriteOnlyBuffer) {
  for (std::uint8_t kind :
       {TCacheStrategyIndexGenerator::StreamSimulLRU, TCacheStrategyIndexGenerator::StreamSimulFIFO,
        TCacheStrategyIndexGenerator::StreamProbe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    IDirect3DIndexBuffer8* buffer = nullptr;
    generator_.CreateStreamIndexBuffer(device_.Get(), kind, buffer);
    ASSERT_NE(buffer, nullptr);
    // The record is read again after the last Release below, so it has to outlive the buffer's
    // last reference.
    const auto& record = *device_->IndexBuffers.back();
    // The stream has 9999 indices, or 3333 triangles, of two bytes each: 19998 bytes.
    EXPECT_EQ(device_->Log.back(), "CreateIndexBuffer(19998,8,101,0)");
    EXPECT_EQ(record.LockFlags, std::vector<DWORD>{D3DLOCK_NOSYSLOCK});
    // In Direct3D 8 offset 0 with size 0 locks the whole buffer.
    EXPECT_EQ(record.LockRanges, (std::vector<std::pair<UINT, UINT>>{{0, 0}}));
    EXPECT_EQ(record.Unlocks, 1);
    ASSERT_EQ(record.Bytes.size(), 19998u);
    EXPECT_EQ(std::memcmp(record.Bytes.data(), generator_.StreamIndices(kind).data(), 19998), 0);
    // The caller holds the only reference.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_TRUE(record.Released);
  }
}

TEST_F(StreamIndexBufferTest, FailuresHandOutNothing) {
  // A made-up address that is only compared, never dereferenced. Starting from null could not tell
  // an untouched variable from a cleared one.
  auto* previous = reinterpret_cast<IDirect3DIndexBuffer8*>(std::uintptr_t{0x1234});

  device_->Faults.CreateIndexBuffer = E_OUTOFMEMORY;
  IDirect3DIndexBuffer8* buffer = previous;
  generator_.CreateStreamIndexBuffer(device_.Get(), TCacheStrategyIndexGenerator::StreamProbe,
                                     buffer);
  EXPECT_EQ(buffer, previous) << "the caller's variable is left as it was";

  // The first fault has to be cleared, or creation would fail again and the lock would not be
  // reached.
  device_->Faults.CreateIndexBuffer = D3D_OK;
  device_->Faults.LockIndexBuffer = D3DERR_INVALIDCALL;
  generator_.CreateStreamIndexBuffer(device_.Get(), TCacheStrategyIndexGenerator::StreamProbe,
                                     buffer);
  EXPECT_EQ(buffer, previous);
  const auto& record = *device_->IndexBuffers.back();
  EXPECT_EQ(record.Unlocks, 0) << "nothing to unlock after a failed lock";
  EXPECT_TRUE(record.Released) << "the unfilled buffer is given back";
  for (BYTE b : record.Bytes) {
    ASSERT_EQ(b, 0xCD) << "nothing was written";
  }
}

}  // namespace
