/*
 * Runs the report writer against real files in a temporary directory and compares the result byte
 * for byte. A test fills the global ReportSnapshot, sets Debug where it matters, and calls
 * WriteReport with a target that names the directory and the date separators. The fixture puts a
 * fake clock and a recording message box presenter in place, so dates are fixed and boxes can be
 * counted. A file that cannot be opened leads to a message box, while a failed write leads to an
 * exception. The later tables check the number, date and separator formatting without a file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "detect/Report.h"
#include "detect/Settings.h"
#include "platform/win/Clock.h"
#include "platform/win/MessageBox.h"
#include "support/FileText.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::ReadFile;
using ardentis::platform::FakeClock;
using ardentis::platform::LocalDateTime;
using ardentis::platform::RecordingMessageBoxPresenter;
using ardentis::platform::ScopedMessageBoxPresenter;

// Joins the lines with CR LF after each one, the last included, so an empty string in the list
// stands for a blank line in the report.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Binary mode passes the bytes through unchanged. The stream closes on return, so the content is
// on file before WriteReport opens it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// ---------------------------------------------------------------------------------------------
// Snapshots

TReportData SoftwareAdapter() {
  // Zeroing the snapshot first leaves the detection results at 0, so this snapshot alone describes
  // a run that found no cache.
  TReportData data{};
  std::strcpy(data.AdapterIdentifier.Description, "Ardentis Software Adapter");
  std::strcpy(data.AdapterIdentifier.Driver, "libardentis_d3d8.so");
  // Each half packs two 16-bit parts, the higher one first: 4 and 6 here, 10 and 12 below, which
  // the report prints as 4.6.10.12.
  data.AdapterIdentifier.DriverVersion.u.HighPart = (4 << 16) | 6;
  data.AdapterIdentifier.DriverVersion.u.LowPart = (10u << 16) | 12u;
  data.DriverCacheInfoValid = true;
  // After the pattern come the method, where 1 is reported as present, then the size 16 and the
  // strip restart value 7.
  data.DriverCacheInfo = {D3DVCACHE_PATTERN, 1, 16, 7};
  return data;
}

TReportData FifoResult() {
  TReportData data = SoftwareAdapter();
  data.DetectedCacheSize = 16;
  data.StrategyIsFIFO = true;
  // The three rates are sums of powers of two, which a float holds exactly, so their four printed
  // decimals involve no rounding.
  data.SimLRUFps = 400.5f;
  data.SimFIFOFps = 5.5f;
  data.HardwareFps = 287.125f;
  return data;
}

// The second line is the fixture's date, 7 March 2024 at 09:05:41, with the day before the month
// and the seconds left out.
const char* const kHeader[] = {
    "===================================================",
    "=== 07/03/2024 09:05",
};

std::string Header() {
  return Lines({kHeader[0], kHeader[1]});
}

std::string SoftwareDriverPart() {
  return Lines({"=== Videocard: Ardentis Software Adapter", "Driver: libardentis_d3d8.so",
                "Driver version: 4.6.10.12", "", "--> Driver reports about vertex cache <--",
                " Present : Yes", " Size : 16", " Strip Restart : 7", ""});
}

// The snapshot is a function rather than a value, so it is built when its test runs; lambdas
// without captures convert to the plain pointer.
struct BlockCase {
  const char* name;
  TReportData (*snapshot)();
  bool debug;
  std::string expected;
};

// Other tests take rows by index: 0 is FifoWithDebug and 6 is AllZero. Insert new rows at the end,
// or change those indices too.
const BlockCase kBlockCases[] = {
    {"FifoWithDebug", FifoResult, true,
     Header() + SoftwareDriverPart() +
         Lines({"--> Detected vertex cache <--", " Present : Yes", " Size : 16",
                " Replace strategy : FIFO", "--> Debug output <--", "  Simul LRU : 400.5000",
                "  Simul FIFO: 5.5000", "  Got on HW : 287.1250", "", ""})},
    {"FifoWithoutDebug", FifoResult, false,
     Header() + SoftwareDriverPart() +
         Lines({"--> Detected vertex cache <--", " Present : Yes", " Size : 16",
                " Replace strategy : FIFO", ""})},
    {"LruResult",
     [] {
       // Starts from the FIFO result and changes just the size and the strategy, so the differing
       // lines of the block come from these two fields.
       TReportData data = FifoResult();
       data.DetectedCacheSize = 24;
       data.StrategyIsFIFO = false;
       return data;
     },
     false,
     Header() + SoftwareDriverPart() +
         Lines({"--> Detected vertex cache <--", " Present : Yes", " Size : 24",
                " Replace strategy : LRU", ""})},
    // The snapshot taken on entering Intro has the detected size 0; 3 is no cache either.
    {"NoCacheDetected",
     [] {
       TReportData data = FifoResult();
       // Debug is on in this row and the rates are filled in, yet no debug part is expected: it
       // belongs to a detected cache.
       data.DetectedCacheSize = 3;
       return data;
     },
     true,
     Header() + SoftwareDriverPart() +
         Lines({"--> Detected vertex cache <--", " No vertex cache detected.", ""})},
    {"DriverWithoutVertexCache",
     [] {
       TReportData data = SoftwareAdapter();
       // Method 0 means that no cache is present, but size and strip restart are still printed.
       // Both have their top bit set, so a signed conversion would show negative numbers instead
       // of 4294967295 and 2147483648.
       data.DriverCacheInfo = {D3DVCACHE_PATTERN, 0, 0xFFFFFFFFu, 0x80000000u};
       return data;
     },
     true,
     Header() + Lines({"=== Videocard: Ardentis Software Adapter", "Driver: libardentis_d3d8.so",
                       "Driver version: 4.6.10.12", "", "--> Driver reports about vertex cache <--",
                       " Present : No, use strips optimization", " Size : 4294967295",
                       " Strip Restart : 2147483648", "", "--> Detected vertex cache <--",
                       " No vertex cache detected.", ""})},
    {"NoVertexCacheQuery",
     [] {
       TReportData data = FifoResult();
       // The driver fields still hold 16 and 7 from the base snapshot; with the flag off they must
       // not reach the report.
       data.DriverCacheInfoValid = false;
       return data;
     },
     false,
     Header() + Lines({"=== Videocard: Ardentis Software Adapter", "Driver: libardentis_d3d8.so",
                       "Driver version: 4.6.10.12", "", "--> Driver reports about vertex cache <--",
                       " Driver doesn't support Vertex Cache requests.", "",
                       "--> Detected vertex cache <--", " Present : Yes", " Size : 16",
                       " Replace strategy : FIFO", ""})},
    // Before any device: everything zero.
    {"AllZero", [] { return TReportData{}; }, true,
     Header() + Lines({"=== Videocard: ", "Driver: ", "Driver version: 0.0.0.0", "",
                       "--> Driver reports about vertex cache <--",
                       " Driver doesn't support Vertex Cache requests.", "",
                       "--> Detected vertex cache <--", " No vertex cache detected.", ""})},
    // Texts without a terminating NUL end at their 512th character; the version halves are
    // unsigned.
    {"FullLengthTextsAndHighVersion",
     [] {
       TReportData data{};
       // memset fills the array to its last character, which strcpy could not do without writing
       // its terminator past the end.
       std::memset(data.AdapterIdentifier.Description, 'D', 512);
       std::memset(data.AdapterIdentifier.Driver, 'd', 512);
       // Setting the 64-bit value to -1 sets every bit of both halves, so each of the four 16-bit
       // parts reads 65535.
       data.AdapterIdentifier.DriverVersion.QuadPart = -1;
       return data;
     },
     false,
     Header() + "=== Videocard: " + std::string(512, 'D') + "\r\nDriver: " + std::string(512, 'd') +
         "\r\n" +
         Lines({"Driver version: 65535.65535.65535.65535", "",
                "--> Driver reports about vertex cache <--",
                " Driver doesn't support Vertex Cache requests.", "",
                "--> Detected vertex cache <--", " No vertex cache detected.", ""})},
};

// ---------------------------------------------------------------------------------------------
// Fixture: a fixed date, a directory of its own, recorded message boxes

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings and ReportSnapshot are globals shared by the whole executable, so they are
    // reset both here and in TearDown; a value left by one test would change the next report.
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    clock_.SetDate(LocalDateTime{2024, 3, 7, 9, 5, 41});
    ardentis::platform::InstallClock(&clock_);
    // mkdtemp writes the generated name into this buffer, so it must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ardentis_report_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    target_.Directory = directory_;
    // Fixed separators keep the expected dates independent of the locale of the machine.
    target_.Separators = TDateTimeSeparators{'/', ':'};
  }
  void TearDown() override {
    // The installed clock is a pointer to a member of this fixture, so it is taken out before the
    // fixture is destroyed.
    ardentis::platform::InstallClock(nullptr);
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    std::error_code ignored;
    // The overload with an error code does not throw when a removal fails, which keeps cleanup
    // from hiding the test's own result.
    fs::remove_all(directory_, ignored);
  }

  fs::path ReportPath() const { return directory_ / "VCache_Report.txt"; }

  FakeClock clock_;
  fs::path directory_;
  TReportTarget target_;
  // Must stay declared before presenter_, which is built from it; members are destroyed in reverse
  // order, so the presenter also goes first.
  RecordingMessageBoxPresenter boxes_;
  ScopedMessageBoxPresenter presenter_{boxes_};
};

class ReportBlockTest : public ReportTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReportBlockTest, NoFileYetGivesAFileWithExactlyOneBlock) {
  ReportSnapshot = GetParam().snapshot();
  // Set after SetUp has restored the defaults, and put back by TearDown.
  Debug = GetParam().debug;
  WriteReport(target_);
  EXPECT_EQ(ReadFile(ReportPath()), GetParam().expected);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Snapshots, ReportBlockTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ReportTest, AnExistingFileIsKeptByteForByteAndTheBlockFollowsItsLastByte) {
  // Not a text file's usual end: no line end, a NUL, a lone CR, bytes above 127.
  const std::string existing = std::string("old block\r\nhalf a line\0\r\xE9\xFF", 25);
  WriteFile(ReportPath(), existing);
  ReportSnapshot = FifoResult();
  WriteReport(target_);
  // The default settings have Debug on, so the FifoWithDebug row is the expected block. Nothing is
  // inserted between the old bytes and the new block, not even a line end.
  EXPECT_EQ(ReadFile(ReportPath()), existing + kBlockCases[0].expected);
}

TEST_F(ReportTest, EverySaveAppendsOneMoreBlock) {
  ReportSnapshot = FifoResult();
  WriteReport(target_);
  clock_.SetDate(LocalDateTime{2024, 12, 31, 23, 59, 0});
  ReportSnapshot = TReportData{};
  WriteReport(target_);
  // The zero snapshot gives the AllZero block. Its date is replaced by the one set for the second
  // save, which has the same 16 characters.
  std::string second = kBlockCases[6].expected;
  second.replace(second.find("07/03/2024 09:05"), 16, "31/12/2024 23:59");
  EXPECT_EQ(ReadFile(ReportPath()), kBlockCases[0].expected + second);
}

TEST_F(ReportTest, TheDateUsesTheLocaleSeparators) {
  target_.Separators = TDateTimeSeparators{'.', '-'};
  clock_.SetDate(LocalDateTime{987, 1, 2, 0, 4, 59});
  WriteReport(target_);
  const std::string text = ReadFile(ReportPath());
  // The ruler line takes 51 characters and a CR LF, so the date line starts at 53. Its 22 bytes
  // are the marker with its blank, 4, the date, 10, a blank, the time, 5, and the line end, 2. The
  // year 987 is padded to four digits.
  EXPECT_EQ(text.substr(53, 22), "=== 02.01.0987 00-04\r\n");
}

TEST_F(ReportTest, AFileThatCanNeitherBeAppendedToNorCreatedShowsTheMessageAndWritesNothing) {
  // A directory in the file's place, and a directory that does not exist.
  fs::create_directory(ReportPath());
  WriteReport(target_);
  TReportTarget missing = target_;
  missing.Directory = directory_ / "no" / "such" / "place";
  WriteReport(missing);

  // One box for each of the two failed calls. The size is asserted first, as the loop would pass
  // without checking anything if no box had been shown.
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  for (const auto& box : boxes_.Boxes()) {
    EXPECT_EQ(box.Text, "Couldn't create report file.");
    EXPECT_EQ(box.Caption, "Ardentis");
    EXPECT_EQ(box.Flags, MB_ICONERROR | MB_OK);
  }
  // The obstacle is neither replaced nor removed, and the absent parent directories are not
  // created.
  EXPECT_TRUE(fs::is_directory(ReportPath()));
  EXPECT_FALSE(fs::exists(missing.Directory));
}

TEST_F(ReportTest, AWriteErrorReachesTheUserAsAnError) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  // /dev/full can be opened but refuses writes with the error for a full disk, so this reaches the
  // write failure and not the message box for a file that cannot be opened.
  fs::create_symlink("/dev/full", ReportPath());
  ReportSnapshot = FifoResult();
  try {
    WriteReport(target_);
    FAIL() << "no error";
  } catch (const EReportWriteError& error) {
    EXPECT_STREQ(error.what(),
                 "Couldn't write report file VCache_Report.txt: No space left on device.");
  }
  // A write error is left to the caller as an exception; WriteReport shows no box of its own for
  // it.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ReportTest, AWriteErrorPartWayKeepsWhatWasWritten) {
  const std::string existing = "earlier content\r\n";
  WriteFile(ReportPath(), existing);
  ReportSnapshot = FifoResult();

  // The file may grow by 100 bytes only; the writes beyond fail instead of raising SIGXFSZ.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // The existing text has 17 bytes, so the file may reach 117. Just the soft limit is lowered,
  // because a process without privileges could not raise a hard limit again.
  limited.rlim_cur = existing.size() + 100;
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an error
  // code that becomes the message checked below.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The message is kept until the limit is lifted, so the checks and whatever gtest writes run
  // without it.
  std::string message;
  try {
    WriteReport(target_);
  } catch (const EReportWriteError& error) {
    message = error.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(message, "Couldn't write report file VCache_Report.txt: File too large.");
  // The part written before the failure stays: the old 17 bytes and the first 100 of the block.
  // The file is not rolled back.
  EXPECT_EQ(ReadFile(ReportPath()), existing + kBlockCases[0].expected.substr(0, 100));
}

// ---------------------------------------------------------------------------------------------
// Formatting pieces

struct RateCase {
  float rate;
  const char* text;
};

class ReportRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ReportRateTest, FourDecimalsAfterAPointInAtLeastSixCharacters) {
  EXPECT_EQ(FormatReportRate(GetParam().rate), GetParam().text);
}

// The rows on either side of 0.00005 show rounding, not truncation. 12345.6789 has no exact float;
// the nearest is about 12345.67871, hence the last digit 7.
INSTANTIATE_TEST_SUITE_P(Rates, ReportRateTest,
                         ::testing::Values(RateCase{5.5f, "5.5000"}, RateCase{287.125f, "287.1250"},
                                           RateCase{0.0f, "0.0000"}, RateCase{0.00004f, "0.0000"},
                                           RateCase{0.00006f, "0.0001"},
                                           RateCase{12345.6789f, "12345.6787"},
                                           RateCase{-1.5f, "-1.5000"}));

struct SeparatorCase {
  const char* dateFormat;
  const char* timeFormat;
  char date;
  char time;
};

class DateSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(DateSeparatorTest, TheFirstLiteralOfEachFormatIsItsSeparator) {
  const TDateTimeSeparators s = SeparatorsFromFormats(GetParam().dateFormat, GetParam().timeFormat);
  EXPECT_EQ(s.Date, GetParam().date);
  EXPECT_EQ(s.Time, GetParam().time);
}

// A flag or modifier belongs to its conversion: the minus in %-H is not a separator. %D and %T
// contain no literal, so slash and colon are used. The literals in the row after them are
// multi-byte UTF-8 characters, which do not fit one char, so it gets the same defaults.
INSTANTIATE_TEST_SUITE_P(
    Formats, DateSeparatorTest,
    ::testing::Values(SeparatorCase{"%m/%d/%y", "%H:%M:%S", '/', ':'},   // C, en_US
                      SeparatorCase{"%d.%m.%Y", "%H:%M:%S", '.', ':'},   // de_DE
                      SeparatorCase{"%Y-%m-%d", "%H.%M.%S", '-', '.'},   // sv_SE, fi_FI style
                      SeparatorCase{"%e/%m/%Y", "%Hh%M", '/', 'h'},      // padded day
                      SeparatorCase{"%Od.%Om.%EY", "%-H:%M", '.', ':'},  // modifiers, flags
                      SeparatorCase{"%D", "%T", '/', ':'},               // no literal
                      SeparatorCase{"%Y\xE5\xB9\xB4%m\xE6\x9C\x88", "%H\xE6\x99\x82", '/', ':'},
                      SeparatorCase{"", "", '/', ':'}));

TEST(ReportDate, TwoDigitFieldsAndAFourDigitYearOnA24HourClock) {
  EXPECT_EQ(FormatReportDate({2024, 3, 7, 9, 5, 0}, {'/', ':'}), "07/03/2024 09:05");
  // The 59 seconds are dropped and not rounded up, so the time stays 23.59.
  EXPECT_EQ(FormatReportDate({1999, 12, 31, 23, 59, 59}, {'-', '.'}), "31-12-1999 23.59");
}

TEST(ReportFile, TheDefaultTargetIsTheExecutablesDirectory) {
  const TReportTarget target = DefaultReportTarget();
  // The directory comes from the link to the running executable, so it does not depend on the
  // working directory.
  EXPECT_EQ(target.Directory, fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
