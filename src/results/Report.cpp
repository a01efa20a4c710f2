/*
 * Formats the two snapshots as a text block and appends it to the report file. WriteReport picks a
 * target, SaveReport builds the block and AppendBlock writes it under the file's lock; the
 * snapshots must be filled before that. A file that cannot be opened leads to the fallback file
 * and finally to a message box, while a lock or write failure ends the attempt and reaches the
 * caller of WriteReport as an exception.
 */
#include "results/Report.h"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include "detect/Settings.h"
#include "platform/win/FileWriter.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ProgramPlaces.h"
#include "results/CountedReport.h"

TReportData ReportSnapshot{};
ardentis::analysis::ReuseRecord ReuseSnapshot;

namespace {

using ardentis::platform::FileWriter;
using ardentis::platform::LocalDateTime;
using ardentis::platform::SystemReason;

// The first character of a strftime pattern that stands for itself, or 0 when there is none
// or it is not a plain printable ASCII character.
char FirstLiteral(std::string_view format) {
  // For "%d/%m/%Y" the first round steps over "%d" and the second returns '/'. In "%-d.%m" the
  // inner loop also passes the '-', so the flag is not taken for the separator.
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
    // The first literal decides, even when a usable one follows: "%d %b" gives 0 because of the
    // space, and so does the lead byte of a UTF-8 character.
    return c > 0x20 && c < 0x7F ? static_cast<char>(c) : '\0';
  }
  return '\0';
}

// The folders of the fallback file, made as the user's data folders are: readable by the
// user only.
void CreateFoldersOf(const std::filesystem::path& file) {
  // Tries each leading part of the path in turn, since mkdir makes one level at a time. Its result
  // is ignored: existing folders fail harmlessly, and a folder that is really missing shows up
  // when the file is opened.
  std::filesystem::path folder;
  for (const std::filesystem::path& part : file.parent_path()) {
    folder /= part;
    ::mkdir(folder.c_str(), 0700);
  }
}

std::string BlockText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string WriteErrorMessage(const std::filesystem::path& file, const std::string& reason) {
  return "Couldn't write report file " + file.string() + ": " + reason + ".";
}

// Appends the block, after the line ends that close a block cut short, in one write under the
// file's lock. False when the file cannot be opened (openError says why, error stays empty)
// or when it cannot be locked or a write fails (error says why).
bool AppendBlock(const std::filesystem::path& file, const std::string& block,
                 std::chrono::nanoseconds lockWait, int& openError, std::string& error) {
  FileWriter out = FileWriter::OpenForAppending(file);
  if (!out.IsOpen()) {
    openError = out.OpenError();
    return false;
  }
  const int locked = out.Lock(lockWait, [&file] {
    std::fprintf(stderr, "ardentis: waiting for the lock on %s...\n", file.c_str());
    std::fflush(stderr);
  });
  // The wait ran out. The seconds are cut to whole ones, so a wait of 1500 ms is reported as "1
  // second".
  if (locked == EWOULDBLOCK) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(lockWait).count();
    error =
        WriteErrorMessage(file, "another program has held its lock for " + std::to_string(seconds) +
                                    (seconds == 1 ? " second" : " seconds"));
    return false;
  }
  if (locked != 0) {
    error = WriteErrorMessage(file, "it cannot be locked (" + SystemReason(locked) + ")");
    return false;
  }
  // The end of the file is read only after locking, or another program could append between this
  // look and the write. Four bytes suffice, as the longest ending that matters, "\n\r\n", has
  // three. If the end cannot be read, the block is written without a boundary.
  const std::optional<ardentis::platform::FileTail> tail = out.Tail(4);
  const std::string boundary =
      tail.has_value() ? BlockBoundaryBefore(tail->Bytes, tail->WholeFile) : std::string();
  if (const int failure = out.Write(boundary + block); failure != 0) {
    error = WriteErrorMessage(file, SystemReason(failure));
    return false;
  }
  // An error that shows only on closing also counts as not saved, so the result is checked instead
  // of leaving the close to the destructor.
  if (const int failure = out.Close(); failure != 0) {
    error = WriteErrorMessage(file, SystemReason(failure));
    return false;
  }
  return true;
}

// "Couldn't create report file." and, a line each, the files tried with the reason.
std::string CreateErrorMessage(const std::vector<std::pair<std::filesystem::path, int>>& tried) {
  std::string text = "Couldn't create report file.";
  for (const auto& [file, reason] : tried) {
    text += "\n" + file.string() + ": " + SystemReason(reason);
  }
  return text;
}

// Reads the link to the running program, so neither the working directory nor the way it was
// started matters. On failure the empty path makes DefaultReportTarget leave out the file beside
// the program.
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

// Each separator is judged on its own: a format without a usable literal keeps the default of
// TDateTimeSeparators for that one only.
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
  // Builds a separate locale from the user's environment, so the program's own locale stays
  // untouched.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) {
    return {};
  }
  const TDateTimeSeparators separators =
      SeparatorsFromFormats(nl_langinfo_l(D_FMT, user), nl_langinfo_l(T_FMT, user));
  // The format strings belong to the locale, so it is freed only after the separators have been
  // copied out as single characters.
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
  // The buffer holds the largest float: 39 digits, the point, 4 decimals and a sign make 45
  // characters.
  const std::to_chars_result result = std::to_chars(
      digits, digits + sizeof digits, static_cast<double>(rate), std::chars_format::fixed, 4);
  std::string text(digits, result.ec == std::errc() ? result.ptr : digits);
  // Four decimals already give at least six characters, as in "0.0000", so the padding acts on
  // short texts such as "inf" and on the empty text of a failed conversion.
  if (text.size() < 6) {
    text.insert(0, 6 - text.size(), ' ');
  }
  return text;
}

std::vector<std::string> ReportBlockLines(const TReportData& s, const LocalDateTime& when,
                                          TDateTimeSeparators separators, bool debugSection) {
  std::vector<std::string> lines;
  // This makes one string of 51 equals signs, not 51 lines.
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
  // A detected size below 4 is reported as no cache, and strategy and rates are then left out even
  // if StrategyTested is set.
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

// Returns the line ends needed for the text before a new block to end in an empty line. After
// "abc" it adds two CR LF pairs, after "abc\r\n" one. A file cut off after '\r' first gets the
// missing '\n', so that pair is completed and not doubled. An empty file needs nothing.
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

// Tries XDG_DATA_HOME, then HOME, then the home folder in the user database, and accepts only
// absolute paths, so the report never lands relative to the working directory. With HOME at
// /home/u the folder is /home/u/.local/share/ardentis. The empty path means that no place was
// found.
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
  // Without a known directory File stays empty, and SaveReport goes straight to the fallback.
  if (!executableDirectory.empty()) {
    target.File = executableDirectory / kReportFileName;
  }
  target.FallbackFile = UserDataReportFile();
  return target;
}

TReportTarget DefaultReportTarget() {
  return DefaultReportTarget(ExecutableDirectory(), ardentis::platform::RunsFromBuildFolder());
}

// An empty path withdraws the choice, and CurrentReportTarget then returns the default target
// again.
void ChooseReportFile(const std::filesystem::path& file) {
  chosenReportFile = file;
}

TReportTarget CurrentReportTarget() {
  TReportTarget target = DefaultReportTarget();
  if (!chosenReportFile.empty()) {
    target.File = chosenReportFile;
    // A chosen file has no fallback: if it cannot be opened, the user is told so and the report
    // does not go somewhere else unasked.
    target.FallbackFile.clear();
  }
  return target;
}

// Ends in one of three states: Saved is true; WriteError holds a text that has not been shown yet;
// or neither, and then the message box has already told the user.
TReportSave SaveReport(const TReportTarget& target) {
  TReportSave save;
  std::vector<std::string> lines = ReportBlockLines(
      ReportSnapshot, ardentis::platform::ProcessClock().LocalNow(), target.Separators, Debug);
  for (std::string& line : CountedReuseReportLines(ReuseSnapshot.counted)) {
    lines.push_back(std::move(line));
  }
  save.Block = BlockText(lines);
  save.File = target.File;
  std::vector<std::pair<std::filesystem::path, int>> tried;
  int openError = 0;
  if (target.MakeFolders && !target.File.empty()) {
    CreateFoldersOf(target.File);
  }
  if (!target.File.empty()) {
    if (AppendBlock(target.File, save.Block, target.LockWait, openError, save.WriteError)) {
      save.Saved = true;
      return save;
    }
    // After a write failure openError is still 0 here, but the list is shown only when WriteError
    // is empty, so that entry is never printed.
    tried.emplace_back(target.File, openError);
  }
  // Only a failed open moves on to the fallback. After a failed write part of the block may
  // already be in the first file, and the error is reported for that file.
  if (save.WriteError.empty() && !target.FallbackFile.empty()) {
    CreateFoldersOf(target.FallbackFile);
    openError = 0;
    if (AppendBlock(target.FallbackFile, save.Block, target.LockWait, openError, save.WriteError)) {
      save.File = target.FallbackFile;
      save.Saved = true;
      save.WentToFallback = true;
      const std::string text =
          "The report could not be saved beside the program, so it was appended to " +
          target.FallbackFile.string() + ".";
      MessageBoxA(nullptr, text.c_str(), "Ardentis", MB_ICONINFORMATION | MB_OK);
      return save;
    }
    // The fallback was opened but not written, so File must name it to agree with the error text.
    if (!save.WriteError.empty()) {
      save.File = target.FallbackFile;
    }
    tried.emplace_back(target.FallbackFile, openError);
  }
  // Reached with no write error when no file could be opened. If both paths were empty, the
  // message is its first sentence alone.
  if (save.WriteError.empty()) {
    MessageBoxA(nullptr, CreateErrorMessage(tried).c_str(), "Ardentis", MB_ICONERROR | MB_OK);
  }
  return save;
}

void WriteReport() {
  WriteReport(CurrentReportTarget());
}

void WriteReport(const TReportTarget& target) {
  const TReportSave save = SaveReport(target);
  // A save that failed only on opening does not throw, since SaveReport has already shown its
  // message; throwing as well would report it twice.
  if (!save.WriteError.empty()) {
    throw EReportWriteError(save.WriteError);
  }
}
