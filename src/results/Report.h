#pragma once

// The report file: "Save report" appends one block about the current adapter and the
// detection results to VCache_Report.txt beside the executable (or, where that cannot be
// written, in the user's data folder; or to the file chosen with --report). The block is written
// from ReportSnapshot, the copy of the test application's ReportData that the detection states take
// on entering Intro and on every frame of Demo.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "analysis/ReuseRecord.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Clock.h"
#include "platform/win/WinTypes.h"

// What a report block is written from. Starts with every byte zero; copied whole.
struct TReportData {
  D3DADAPTER_IDENTIFIER8 AdapterIdentifier;  // the current adapter's identifier
  bool DriverCacheInfoValid;                 // the driver answered the vertex-cache query
  D3DDEVINFO_VCACHE DriverCacheInfo;         // its answer
  std::int32_t DetectedCacheSize;            // below 4: no cache detected
  bool StrategyTested;                       // the strategy streams were measured
  bool StrategyIsFIFO;                       // false: LRU
  float SimLRUFps;                           // rate on the LRU-reproducing stream
  float SimFIFOFps;                          // rate on the FIFO-reproducing stream
  float HardwareFps;                         // rate on the probe stream
  // How the device's driver names itself (GL_VENDOR, GL_RENDERER), NUL-terminated; empty
  // where no driver says (the software device).
  char DriverVendor[512];
  char DriverRenderer[512];
};
static_assert(std::is_trivially_copyable_v<TReportData>);

// The copy the report is written from; only the detection states write it.
extern TReportData ReportSnapshot;

// The latest detection's reuse record: a copy of the test application's ReuseData, with the
// timed results as the sweep and the strategy test published them and the counted analysis.
// Emptied when a detection starts (Intro), as the report snapshot is, and taken by
// ReuseCounting when it finishes; the report's counted section, the JSON document and the
// window's "Reuse analysis" page read it.
extern ardentis::analysis::ReuseRecord ReuseSnapshot;

// A text field of an adapter identifier, up to its first NUL, at most its size.
template <std::size_t Size>
std::string_view IdentifierText(const char (&text)[Size]) {
  return std::string_view(text, strnlen(text, Size));
}

// A driver version as "a.b.c.d", its four 16-bit parts from the highest.
std::string DriverVersionText(const LARGE_INTEGER& version);

inline constexpr const char* kReportFileName = "VCache_Report.txt";

// A write that failed after the file was opened. The lines written before it stay in the
// file; the message is meant for the user.
class EReportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The separators of the date and time in the block's "dd/mm/yyyy hh:mm".
struct TDateTimeSeparators {
  char Date = '/';
  char Time = ':';
};

// The separators of the user's locale (LC_TIME); '/' and ':' when the locale is not
// available or its formats have no single-byte separator.
TDateTimeSeparators UserDateTimeSeparators();
// The separators that a locale's date and time formats (as strftime patterns) use.
TDateTimeSeparators SeparatorsFromFormats(std::string_view dateFormat, std::string_view timeFormat);

// "dd/mm/yyyy hh:mm" with the given separators.
std::string FormatReportDate(const ardentis::platform::LocalDateTime& when,
                             TDateTimeSeparators separators);
// A rate with four decimals after a point, right-aligned in at least six characters.
std::string FormatReportRate(float rate);

// The block's lines, without their line ends. debugSection: the "--> Debug output <--"
// part is written (the Debug setting).
std::vector<std::string> ReportBlockLines(const TReportData& snapshot,
                                          const ardentis::platform::LocalDateTime& when,
                                          TDateTimeSeparators separators, bool debugSection);

// How long a save waits for the lock on the report file that another program holds (saves
// hold it for one write) before it gives up with an error.
inline constexpr std::chrono::seconds kReportLockWait{10};

// Where a report is written and how its date looks.
struct TReportTarget {
  std::filesystem::path File;
  // Where the block goes when File can be neither appended to nor created; none when empty.
  std::filesystem::path FallbackFile;
  TDateTimeSeparators Separators;
  std::chrono::nanoseconds LockWait = kReportLockWait;
  bool MakeFolders = false;  // File's missing folders are made (the user's data folder)
};

// Run from its build folder: VCache_Report.txt in the executable's directory, falling back on
// the one in the user's data folder. Installed: the one in the user's data folder, whose
// folders are made. The user's date separators.
TReportTarget DefaultReportTarget(const std::filesystem::path& executableDirectory,
                                  bool buildFolder);
// The target of the running program.
TReportTarget DefaultReportTarget();
// $XDG_DATA_HOME/ardentis/VCache_Report.txt, or ~/.local/share/ardentis/VCache_Report.txt
// when that variable is not set to an absolute path; empty without a home folder.
std::filesystem::path UserDataReportFile();

// The target of every later save: the default one until a file is chosen (--report), which
// then has no fallback. Choosing the empty path goes back to the default.
void ChooseReportFile(const std::filesystem::path& file);
TReportTarget CurrentReportTarget();

// What one save did.
struct TReportSave {
  std::string Block;           // the block, CR LF line ends, also when it was not saved
  std::filesystem::path File;  // the file it was appended to (or was being appended to)
  bool Saved = false;
  bool WentToFallback = false;
  // A lock not had or a write that failed part-way: the message for the user, naming the file
  // and the reason.
  std::string WriteError;
};

// Appends a block for ReportSnapshot, dated by the process clock, with the debug section when the
// Debug setting is on, and then the counted section of ReuseSnapshot once the counted analysis has
// run (CountedReport.h). The block goes to the end of the file in one write, under a lock on the
// file, so saves of several processes into one file never mix; a file whose end is not the end of a
// block (a save cut short) first gets the line ends that close it, so every block starts on a line
// of its own after an empty line. A lock that another program holds is waited for, with "ardentis:
// waiting for the lock on FILE..." on standard error, for target.LockWait at most; then nothing is
// written and WriteError says why. Message boxes (MessageBoxA): when the file can be neither
// appended to nor created ("Couldn't create report file." and a line per file tried with the
// system's reason; nothing is written), and when the block went to the fallback file (where it
// went).
TReportSave SaveReport(const TReportTarget& target);

// SaveReport to the current target (or the one given) that throws EReportWriteError when a
// write fails part-way.
void WriteReport();
void WriteReport(const TReportTarget& target);

// What has to be written before a block so that it starts a block of its own, given the last
// bytes of the file (up to four; the whole file when it is shorter): nothing after an empty
// line or for an empty file, else the line ends that finish the last line and add an empty
// one.
std::string BlockBoundaryBefore(std::string_view fileEnd, bool wholeFile);
