#include "detect/Report.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "detect/Settings.h"
#include "platform/win/MessageBox.h"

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
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens for appending; a file that cannot be opened so is created. Never truncates: an
// existing file's content always stays. O_NONBLOCK keeps a FIFO without reader from hanging
// the window; it is cleared once the file is open.
int OpenForAppending(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  }
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
  }
  return fd;
}

[[noreturn]] void ThrowWriteError(int error) {
  throw EReportWriteError(std::string("Couldn't write report file ") + kReportFileName + ": " +
                          std::generic_category().message(error) + ".");
}

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return executable.parent_path();
}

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

TReportTarget DefaultReportTarget() {
  TReportTarget target;
  target.Directory = ExecutableDirectory();
  target.Separators = UserDateTimeSeparators();
  return target;
}

void WriteReport() {
  WriteReport(DefaultReportTarget());
}

void WriteReport(const TReportTarget& target) {
  const std::filesystem::path path = target.Directory / kReportFileName;
  const int fd = OpenForAppending(path);
  if (fd < 0) {
    MessageBoxA(nullptr, "Couldn't create report file.", "Ardentis", MB_ICONERROR | MB_OK);
    return;
  }

  const std::vector<std::string> lines = ReportBlockLines(
      ReportSnapshot, ardentis::platform::ProcessClock().LocalNow(), target.Separators, Debug);
  for (const std::string& line : lines) {
    if (!WriteAll(fd, line + "\r\n")) {
      const int error = errno;
      ::close(fd);
      ThrowWriteError(error);
    }
  }
  if (::close(fd) != 0 && errno != EINTR) {
    ThrowWriteError(errno);
  }
}
