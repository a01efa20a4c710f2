#include "detect/Report.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "detect/Settings.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ProgramPlaces.h"

TReportData ReportSnapshot{};

namespace {

using ardentis::platform::LocalDateTime;

// The first character of a strftime pattern that stands for itself, or 0 when there is none
// or it is not a plain printable ASCII character.
char FirstLiteral(std::string_view format) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%') {
      // Skip the conversion with its flags, width and E/O modifier.
      ++i;
      while (i < format.size() &&
             (std::strchr("_-0^#", format[i]) != nullptr ||
              (format[i] >= '0' && format[i] <= '9') || format[i] == 'E' || format[i] == 'O')) {
        ++i;
      }
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(format[i]);
    return c > 0x20 && c < 0x7F ? static_cast<char>(c) : '\0';
  }
  return '\0';
}

// Writes all of text or fails with errno set.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens for appending; a file that cannot be opened so is created. Never truncates: an
// existing file's content always stays. O_NONBLOCK keeps a FIFO without reader from hanging
// the window; it is cleared once the file is open.
int OpenForAppending(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                0666);
  }
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
  }
  return fd;
}

// The folders of the fallback file, made as the user's data folders are: readable by the
// user only.
void CreateFoldersOf(const std::filesystem::path& file) {
  std::filesystem::path folder;
  for (const std::filesystem::path& part : file.parent_path()) {
    folder /= part;
    ::mkdir(folder.c_str(), 0700);
  }
}

// Holds an exclusive lock on the open file against the saves of other processes. One that
// cannot be had within a few seconds (a process that keeps the file locked) is not waited on
// longer: the block is still appended in one write.
class TFileLock {
 public:
  explicit TFileLock(int fd) : fd_(fd) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        return;
      }
      const timespec pause{0, kPauseNanoseconds};
      ::nanosleep(&pause, nullptr);
    }
  }
  ~TFileLock() {
    if (locked_) {
      ::flock(fd_, LOCK_UN);
    }
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  static constexpr int kAttempts = 500;
  static constexpr long kPauseNanoseconds = 10'000'000;  // 10 ms
  int fd_;
  bool locked_ = false;
};

// The line ends a regular file needs before the next block. The file is read through a
// second descriptor of its own, as the one written may not allow reading; a file that cannot
// be read gets none.
std::string BoundaryFor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
    return {};
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (reader < 0) {
    return {};
  }
  char end[4];
  const off_t size = info.st_size;
  const off_t from = size > 4 ? size - 4 : 0;
  const ssize_t got = ::pread(reader, end, static_cast<std::size_t>(size - from), from);
  ::close(reader);
  if (got != size - from) {
    return {};
  }
  return BlockBoundaryBefore(std::string_view(end, static_cast<std::size_t>(got)), from == 0);
}

std::string BlockText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string WriteErrorMessage(const std::filesystem::path& file, int error) {
  return "Couldn't write report file " + file.filename().string() + ": " +
         std::generic_category().message(error) + ".";
}

// Appends the block, after the line ends that close a block cut short, in one write; false
// when the file cannot be opened (error stays empty) or a write fails (error says why).
bool AppendBlock(const std::filesystem::path& file, const std::string& block, std::string& error) {
  const int fd = OpenForAppending(file);
  if (fd < 0) {
    return false;
  }
  int writeError = 0;
  {
    const TFileLock lock(fd);
    if (!WriteAll(fd, BoundaryFor(fd) + block)) {
      writeError = errno;
    }
  }
  if (writeError != 0) {
    error = WriteErrorMessage(file, writeError);
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    error = WriteErrorMessage(file, errno);
    return false;
  }
  return true;
}

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return executable.parent_path();
}

std::filesystem::path chosenReportFile;  // empty: none chosen

}  // namespace

std::string DriverVersionText(const LARGE_INTEGER& version) {
  const DWORD high = static_cast<DWORD>(version.u.HighPart);
  const DWORD low = version.u.LowPart;
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFFu) + "." +
         std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFFu);
}

TDateTimeSeparators SeparatorsFromFormats(std::string_view dateFormat,
                                          std::string_view timeFormat) {
  TDateTimeSeparators separators;
  if (char c = FirstLiteral(dateFormat); c != '\0') {
    separators.Date = c;
  }
  if (char c = FirstLiteral(timeFormat); c != '\0') {
    separators.Time = c;
  }
  return separators;
}

TDateTimeSeparators UserDateTimeSeparators() {
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) {
    return {};
  }
  const TDateTimeSeparators separators =
      SeparatorsFromFormats(nl_langinfo_l(D_FMT, user), nl_langinfo_l(T_FMT, user));
  freelocale(user);
  return separators;
}

std::string FormatReportDate(const LocalDateTime& when, TDateTimeSeparators separators) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%04d %02d%c%02d", when.Day, separators.Date,
                when.Month, separators.Date, when.Year, when.Hour, separators.Time, when.Minute);
  return text;
}

std::string FormatReportRate(float rate) {
  // to_chars ignores the locale: the decimal mark is always a point.
  char digits[64];
  const std::to_chars_result result = std::to_chars(
      digits, digits + sizeof digits, static_cast<double>(rate), std::chars_format::fixed, 4);
  std::string text(digits, result.ec == std::errc() ? result.ptr : digits);
  if (text.size() < 6) {
    text.insert(0, 6 - text.size(), ' ');
  }
  return text;
}

std::vector<std::string> ReportBlockLines(const TReportData& s, const LocalDateTime& when,
                                          TDateTimeSeparators separators, bool debugSection) {
  std::vector<std::string> lines;
  lines.emplace_back(51, '=');
  lines.push_back("=== " + FormatReportDate(when, separators));
  lines.push_back("=== Videocard: " + std::string(IdentifierText(s.AdapterIdentifier.Description)));
  lines.push_back("Driver: " + std::string(IdentifierText(s.AdapterIdentifier.Driver)));
  lines.push_back("Driver version: " + DriverVersionText(s.AdapterIdentifier.DriverVersion));
  lines.emplace_back();
  lines.emplace_back("--> Driver reports about vertex cache <--");
  if (s.DriverCacheInfoValid) {
    lines.push_back(std::string(" Present : ") +
                    (s.DriverCacheInfo.OptMethod == 1 ? "Yes" : "No, use strips optimization"));
    lines.push_back(" Size : " + std::to_string(s.DriverCacheInfo.CacheSize));
    lines.push_back(" Strip Restart : " + std::to_string(s.DriverCacheInfo.MagicNumber));
  } else {
    lines.emplace_back(" Driver doesn't support Vertex Cache requests.");
  }
  lines.emplace_back();
  lines.emplace_back("--> Detected vertex cache <--");
  if (s.DetectedCacheSize >= 4) {
    lines.emplace_back(" Present : Yes");
    lines.push_back(" Size : " + std::to_string(s.DetectedCacheSize));
    // No strategy and no rates for a cache that the strategy streams could not test.
    if (s.StrategyTested) {
      lines.push_back(std::string(" Replace strategy : ") + (s.StrategyIsFIFO ? "FIFO" : "LRU"));
      if (debugSection) {
        lines.emplace_back("--> Debug output <--");
        lines.push_back("  Simul LRU : " + FormatReportRate(s.SimLRUFps));
        lines.push_back("  Simul FIFO: " + FormatReportRate(s.SimFIFOFps));
        lines.push_back("  Got on HW : " + FormatReportRate(s.HardwareFps));
        lines.emplace_back();
      }
    }
  } else {
    lines.emplace_back(" No vertex cache detected.");
  }
  lines.emplace_back();
  return lines;
}

std::string BlockBoundaryBefore(std::string_view fileEnd, bool wholeFile) {
  if (wholeFile && fileEnd.empty()) {
    return {};
  }
  // The start of the file counts as the end of a line.
  const std::string end = (wholeFile ? "\n" : "") + std::string(fileEnd);
  std::string boundary;
  auto afterEmptyLine = [&] {
    const std::string text = end + boundary;
    return text.ends_with("\n\n") || text.ends_with("\n\r\n");
  };
  while (!afterEmptyLine()) {
    boundary += (end + boundary).ends_with('\r') ? "\n" : "\r\n";
  }
  return boundary;
}

std::filesystem::path UserDataReportFile() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::filesystem::path folder;
  if (dataHome != nullptr && dataHome[0] == '/') {
    folder = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* user = ::getpwuid(::getuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
      return {};
    }
    folder = std::filesystem::path(home) / ".local" / "share";
  }
  return folder / "ardentis" / kReportFileName;
}

TReportTarget DefaultReportTarget(const std::filesystem::path& executableDirectory,
                                  bool buildFolder) {
  TReportTarget target;
  target.Separators = UserDateTimeSeparators();
  // An installed program never writes into its bin/ (/usr/bin, run as root).
  if (!buildFolder) {
    target.File = UserDataReportFile();
    target.MakeFolders = true;
    return target;
  }
  if (!executableDirectory.empty()) {
    target.File = executableDirectory / kReportFileName;
  }
  target.FallbackFile = UserDataReportFile();
  return target;
}

TReportTarget DefaultReportTarget() {
  return DefaultReportTarget(ExecutableDirectory(), ardentis::platform::RunsFromBuildFolder());
}

void ChooseReportFile(const std::filesystem::path& file) {
  chosenReportFile = file;
}

TReportTarget CurrentReportTarget() {
  TReportTarget target = DefaultReportTarget();
  if (!chosenReportFile.empty()) {
    target.File = chosenReportFile;
    target.FallbackFile.clear();
  }
  return target;
}

TReportSave SaveReport(const TReportTarget& target) {
  TReportSave save;
  save.Block = BlockText(ReportBlockLines(
      ReportSnapshot, ardentis::platform::ProcessClock().LocalNow(), target.Separators, Debug));
  save.File = target.File;
  if (target.MakeFolders && !target.File.empty()) {
    CreateFoldersOf(target.File);
  }
  if (!target.File.empty() && AppendBlock(target.File, save.Block, save.WriteError)) {
    save.Saved = true;
    return save;
  }
  if (save.WriteError.empty() && !target.FallbackFile.empty()) {
    CreateFoldersOf(target.FallbackFile);
    if (AppendBlock(target.FallbackFile, save.Block, save.WriteError)) {
      save.File = target.FallbackFile;
      save.Saved = true;
      save.WentToFallback = true;
      const std::string text =
          "The report could not be saved beside the program, so it was appended to " +
          target.FallbackFile.string() + ".";
      MessageBoxA(nullptr, text.c_str(), "Ardentis", MB_ICONINFORMATION | MB_OK);
      return save;
    }
    if (!save.WriteError.empty()) {
      save.File = target.FallbackFile;
    }
  }
  if (save.WriteError.empty()) {
    MessageBoxA(nullptr, "Couldn't create report file.", "Ardentis", MB_ICONERROR | MB_OK);
  }
  return save;
}

void WriteReport() {
  WriteReport(CurrentReportTarget());
}

void WriteReport(const TReportTarget& target) {
  const TReportSave save = SaveReport(target);
  if (!save.WriteError.empty()) {
    throw EReportWriteError(save.WriteError);
  }
}
