// The settings file read as the program reads it at start: the input as the content of a
// regular file, and the same name made into what a settings file must never be read as (a
// file over the size limit, a FIFO without writer, a directory, a device). A regular file
// within the limit must give exactly the settings of its text, and everything else the
// built-in settings with a warning, without blocking or holding more than the limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "detect/IniFile.h"
#include "detect/Settings.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

struct Settings {
  std::int32_t NumVertices, AdjustEveryNFrames, TestEveryNFrames;
  float StartDistance, IntroTime, DesiredFPS, TestDistance, Threshold;
  bool Debug;
  bool operator==(const Settings&) const = default;
};

Settings Current() {
  return {NumVertices, AdjustEveryNFrames, TestEveryNFrames, StartDistance, IntroTime,
          DesiredFPS,  TestDistance,       Threshold,        Debug};
}

// A folder of this process's own, removed when it ends.
const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "settings-file-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return fs::path(pattern);
  }();
  return folder;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void Remove(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Loads the file from the built-in settings; the warning it gives.
std::string LoadFromDefaults(const fs::path& path) {
  RestoreDefaultSettings();
  return LoadSettings(path).NotRead;
}

void CheckNotRead(const fs::path& path) {
  Check(!LoadFromDefaults(path).empty());
  RestoreDefaultSettings();
  const Settings defaults = Current();
  LoadFromDefaults(path);
  Check(Current() == defaults);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const fs::path file = Folder() / "ardentis.ini";

  // A regular file: the settings of its text, read with the user's separator.
  WriteFile(file, content);
  const TIniFile ini(file);
  Check(ini.Status() == TIniFileStatus::Read && ini.Problem().empty());
  Check(LoadFromDefaults(file).empty());
  const Settings fromFile = Current();
  RestoreDefaultSettings();
  LoadSettings(TIniFile::FromText(content, UserDecimalSeparator()));
  Check(Current() == fromFile);

  // The same text in a file beyond the limit, a sparse one as a huge file would be.
  fs::resize_file(file, TIniFile::kMaxFileBytes + 1 + size);
  Check(TIniFile(file).Status() == TIniFileStatus::TooLarge);
  CheckNotRead(file);
  Remove(file);

  // What a settings file must not be read as.
  Check(::mkfifo(file.c_str(), 0600) == 0);
  CheckNotRead(file);
  Remove(file);
  fs::create_directory(file);
  CheckNotRead(file);
  Remove(file);
  fs::create_symlink("/dev/zero", file);
  CheckNotRead(file);
  Remove(file);
  return 0;
}
