/*
 * Saves report blocks into a directory made for each test and compares the resulting files byte
 * for byte, with a fixed clock and recorded message boxes. Expected blocks are put together from
 * the same few text helpers, and later tests reuse them by their place in one table. The
 * snapshots, the settings and the chosen report file are process-wide, so tests reset them around
 * each run. Failures are made with the system's own means, such as file size limits, a full
 * device, a held lock and killed child processes. The last tests check the pieces alone: rates,
 * dates, separators and the choice of file.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "detect/Settings.h"
#include "platform/win/Clock.h"
#include "platform/win/FileWriter.h"
#include "platform/win/MessageBox.h"
#include "results/Report.h"
#include "support/FileText.h"
#include "support/PrivateMounts.h"
#include "support/ReportBlocks.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::InPrivateMounts;
using ardentis::fakes::ReadFile;
using ardentis::fakes::ReportBlocks;
using ardentis::platform::FakeClock;
using ardentis::platform::LocalDateTime;
using ardentis::platform::RecordingMessageBoxPresenter;
using ardentis::platform::ScopedMessageBoxPresenter;

// Ends each line with CR LF, the last one too, so an empty string at the end of a list stands for
// the empty line that closes a section or block.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Binary mode keeps the bytes as given, including NULs and lone CRs, and anything already in the
// file is replaced.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// ---------------------------------------------------------------------------------------------
// Snapshots

TReportData SoftwareAdapter() {
  TReportData data{};
  std::strcpy(data.AdapterIdentifier.Description, "Ardentis Software Adapter");
  std::strcpy(data.AdapterIdentifier.Driver, "libardentis_d3d8.so");
  // Each half packs two 16-bit numbers: 4 and 6 in the high one, 10 and 12 in the low one,
  // reported as 4.6.10.12.
  data.AdapterIdentifier.DriverVersion.u.HighPart = (4 << 16) | 6;
  data.AdapterIdentifier.DriverVersion.u.LowPart = (10u << 16) | 12u;
  data.DriverCacheInfoValid = true;
  // In the report the last three values become "Present : Yes", the size 16 and the strip restart
  // 7.
  data.DriverCacheInfo = {D3DVCACHE_PATTERN, 1, 16, 7};
  return data;
}

// The rates are sums of powers of two, which a float holds exactly, so their four printed decimals
// do not depend on rounding.
TReportData FifoResult() {
  TReportData data = SoftwareAdapter();
  data.DetectedCacheSize = 16;
  data.StrategyTested = true;
  data.StrategyIsFIFO = true;
  data.SimLRUFps = 400.5f;
  data.SimFIFOFps = 5.5f;
  data.HardwareFps = 287.125f;
  return data;
}

const char* const kHeader[] = {
    "===================================================",
    "=== 07/03/2024 09:05",
};

// Matches the date that the fixture gives its clock, with the day before the month.
std::string Header() {
  return Lines({kHeader[0], kHeader[1]});
}

std::string SoftwareDriverPart() {
  return Lines({"=== Videocard: Ardentis Software Adapter", "Driver: libardentis_d3d8.so",
                "Driver version: 4.6.10.12", "", "--> Driver reports about vertex cache <--",
                " Present : Yes", " Size : 16", " Strip Restart : 7", ""});
}

struct BlockCase {
  const char* name;
  // A function that builds the snapshot, so the table holds no finished record and a case can
  // start from another case's data.
  TReportData (*snapshot)();
  bool debug;
  std::string expected;
};

// Later tests use entries 0, 1 and 6 by position: the FIFO result with and without debug, and the
// all-zero snapshot. A new case therefore belongs at the end, or those indices have to change too.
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
       // The strategy and rates of the FIFO result are still set here, and Debug is on. A detected
       // size of 3 suppresses both parts all the same.
       data.DetectedCacheSize = 3;
       return data;
     },
     true,
     Header() + SoftwareDriverPart() +
         Lines({"--> Detected vertex cache <--", " No vertex cache detected.", ""})},
    {"DriverWithoutVertexCache",
     [] {
       TReportData data = SoftwareAdapter();
       // The two large values have their top bit set, so printing them as signed numbers would
       // give negative ones. They are still reported although the cache is marked as not present.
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
       // The cache data itself is left in place, so the case shows that the flag alone decides
       // whether it is printed.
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
       // Fills the field to its last byte, leaving no room for a NUL. Reading it as an ordinary C
       // string would run on into the next field.
       std::memset(data.AdapterIdentifier.Description, 'D', 512);
       std::memset(data.AdapterIdentifier.Driver, 'd', 512);
       // Sets all 64 bits, so each of the four 16-bit parts reads as 65535.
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
    // A cache of 4 or 5 entries is too small for the strategy streams: no strategy was
    // tested, so neither a strategy nor rates are reported, with or without Debug.
    {"CacheWithoutTestedStrategy",
     [] {
       TReportData data = SoftwareAdapter();
       // StrategyTested stays false from the base snapshot, and that is what keeps the strategy
       // line and the rates out.
       data.DetectedCacheSize = 5;
       return data;
     },
     true,
     Header() + SoftwareDriverPart() +
         Lines({"--> Detected vertex cache <--", " Present : Yes", " Size : 5", ""})},
};

// ---------------------------------------------------------------------------------------------
// Fixture: a fixed date, a directory of its own, recorded message boxes

class ReportTest : public ::testing::Test {
 protected:
  // Brings the process-wide settings and snapshots back to a known state, since a test may leave
  // Debug on or a result behind.
  void SetUp() override {
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    ReuseSnapshot = {};
    clock_.SetDate(LocalDateTime{2024, 3, 7, 9, 5, 41});
    ardentis::platform::InstallClock(&clock_);
    // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters
    // in place with the name it made.
    char pattern[] = "/tmp/ardentis_report_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    target_.File = directory_ / "VCache_Report.txt";
    target_.Separators = TDateTimeSeparators{'/', ':'};
  }
  void TearDown() override {
    // Takes the clock out before the member it points to is destroyed.
    ardentis::platform::InstallClock(nullptr);
    RestoreDefaultSettings();
    ReportSnapshot = TReportData{};
    ReuseSnapshot = {};
    std::error_code ignored;
    // The overload with an error code does not throw, so trouble with cleaning up cannot hide the
    // result of the test.
    fs::remove_all(directory_, ignored);
  }

  fs::path ReportPath() const { return directory_ / "VCache_Report.txt"; }

  FakeClock clock_;
  fs::path directory_;
  TReportTarget target_;
  // Stands before presenter_, which refers to it, so the recorder exists before it is installed
  // and outlives it.
  RecordingMessageBoxPresenter boxes_;
  ScopedMessageBoxPresenter presenter_{boxes_};
};

class ReportBlockTest : public ReportTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReportBlockTest, NoFileYetGivesAFileWithExactlyOneBlock) {
  ReportSnapshot = GetParam().snapshot();
  Debug = GetParam().debug;
  WriteReport(target_);
  // Comparing the whole file also rules out anything before or after the block, such as a leading
  // empty line.
  EXPECT_EQ(ReadFile(ReportPath()), GetParam().expected);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Snapshots, ReportBlockTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Once the counted analysis has run, its section follows the seed's lines, which stay as they
// were byte for byte, the debug part too.
TEST_F(ReportTest, TheCountedSectionFollowsTheUnchangedLinesOfTheBlock) {
  ReuseSnapshot.counted.kind = ardentis::analysis::ReuseKind::None;
  ReuseSnapshot.counted.own.model = ReuseSnapshot.counted.shared.model =
      ardentis::reuse::NoReuseConfig{};
  ReuseSnapshot.counted.validation = {
      {"grid 3x3, rows", ardentis::analysis::TIndexLayout::Own, 54, 54, 54}};
  ReuseSnapshot.counted.maxError = 0;
  const std::string section =
      Lines({"--> Counted vertex reuse <--", " Own layout : none", " Shared layout : none",
             " Validation : 1 mesh in 1 layout, max error 0.0 %", ""});
  // Entries 0 and 1 are the same result with and without debug, so the section has to fit after
  // either ending.
  for (const int seed : {0, 1}) {
    std::error_code ignored;
    // Saving appends, so the second round would otherwise find the first round's block in the
    // file.
    fs::remove(ReportPath(), ignored);
    ReportSnapshot = kBlockCases[seed].snapshot();
    Debug = kBlockCases[seed].debug;
    WriteReport(target_);
    EXPECT_EQ(ReadFile(ReportPath()), kBlockCases[seed].expected + section)
        << kBlockCases[seed].name;
  }
}

TEST_F(ReportTest, AnExistingFileIsKeptByteForByteAndTheBlockFollowsItsLastByte) {
  // A complete block already ends with an empty line, so nothing has to be put between it and the
  // next one.
  const std::string existing = kBlockCases[6].expected;
  WriteFile(ReportPath(), existing);
  ReportSnapshot = FifoResult();
  WriteReport(target_);
  EXPECT_EQ(ReadFile(ReportPath()), existing + kBlockCases[0].expected);
}

TEST_F(ReportTest, AnExistingFileThatEndsMidLineIsKeptAndTheBlockStartsALineOfItsOwn) {
  // Not a text file's usual end: no line end, a NUL, a lone CR, bytes above 127.
  const std::string existing = std::string("old block\r\nhalf a line\0\r\xE9\xFF", 25);
  WriteFile(ReportPath(), existing);
  ReportSnapshot = FifoResult();
  WriteReport(target_);
  // The first CR LF ends the broken line and the second makes the empty line that sets blocks
  // apart. The odd bytes before them stay as they were.
  EXPECT_EQ(ReadFile(ReportPath()), existing + "\r\n\r\n" + kBlockCases[0].expected);
}

TEST_F(ReportTest, EverySaveAppendsOneMoreBlock) {
  ReportSnapshot = FifoResult();
  WriteReport(target_);
  clock_.SetDate(LocalDateTime{2024, 12, 31, 23, 59, 0});
  ReportSnapshot = TReportData{};
  WriteReport(target_);
  std::string second = kBlockCases[6].expected;
  // Both dates are 16 characters long, so swapping the text is enough to get the block of the
  // second save.
  second.replace(second.find("07/03/2024 09:05"), 16, "31/12/2024 23:59");
  EXPECT_EQ(ReadFile(ReportPath()), kBlockCases[0].expected + second);
}

TEST_F(ReportTest, TheDateUsesTheLocaleSeparators) {
  target_.Separators = TDateTimeSeparators{'.', '-'};
  clock_.SetDate(LocalDateTime{987, 1, 2, 0, 4, 59});
  WriteReport(target_);
  const std::string text = ReadFile(ReportPath());
  // Offset 53 skips the first line with its line end, and 22 bytes are the date line with its own.
  // The year 987 is filled up to 0987, and the seconds are left out.
  EXPECT_EQ(text.substr(53, 22), "=== 02.01.0987 00-04\r\n");
}

TEST_F(ReportTest, AFileThatCanNeitherBeAppendedToNorCreatedShowsTheMessageAndWritesNothing) {
  // A directory in the file's place, and a directory that does not exist.
  fs::create_directory(ReportPath());
  WriteReport(target_);
  TReportTarget missing = target_;
  // Several levels are missing, not just the last folder, and the check at the end shows that the
  // save made none of them.
  missing.File = directory_ / "no" / "such" / "place" / "VCache_Report.txt";
  WriteReport(missing);

  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(boxes_.Boxes()[0].Text,
            "Couldn't create report file.\n" + ReportPath().string() + ": Is a directory");
  EXPECT_EQ(boxes_.Boxes()[1].Text, "Couldn't create report file.\n" + missing.File.string() +
                                        ": No such file or directory");
  for (const auto& box : boxes_.Boxes()) {
    EXPECT_EQ(box.Caption, "Ardentis");
    EXPECT_EQ(box.Flags, MB_ICONERROR | MB_OK);
  }
  EXPECT_TRUE(fs::is_directory(ReportPath()));
  EXPECT_FALSE(fs::exists(missing.File.parent_path()));
}

// A full disk, as our own /dev/full in a private mount namespace: the error names the file
// and the reason, reaches the user as an error, and the block goes to no fallback file.
TEST_F(ReportTest, AWriteErrorReachesTheUserAndDoesNotGoToTheFallbackFile) {
  // The steps inside give back one string, which arrives as run.Output. The outcomes are joined
  // with bars so that a single comparison covers them all.
  const auto run = InPrivateMounts([this](std::string& unavailable) -> std::string {
    if (!ardentis::fakes::MountOwnDevices(unavailable)) {
      return {};
    }
    // A link in the report's place lets opening succeed while each write fails for lack of space,
    // so the test reaches the write error and not the error for a file that cannot be created.
    fs::create_symlink("/dev/full", ReportPath());
    ReportSnapshot = FifoResult();
    std::string thrown = "no error";
    try {
      WriteReport(target_);
    } catch (const EReportWriteError& error) {
      thrown = error.what();
    }
    // Set only now, so the second save has somewhere else to go and can show that it does not.
    // SaveReport hands the error back in its result, where WriteReport throws it.
    target_.FallbackFile = directory_ / "data" / "VCache_Report.txt";
    const TReportSave save = SaveReport(target_);
    return thrown + "|" + save.WriteError + "|" + (save.Saved ? "saved" : "not saved") + "|" +
           (fs::exists(target_.FallbackFile.parent_path()) ? "fallback" : "") + "|" +
           std::to_string(boxes_.Boxes().size());
  });
  // Where the private mounts cannot be set up, the test is skipped with the reason and does not
  // fail.
  if (run.Unavailable.has_value()) {
    GTEST_SKIP() << *run.Unavailable;
  }
  const std::string error =
      "Couldn't write report file " + ReportPath().string() + ": No space left on device.";
  // The thrown and the returned error are the same text. The empty fourth part means that no
  // fallback folder appeared, and the 0 that no message box was shown.
  EXPECT_EQ(run.Output, error + "|" + error + "|not saved||0");
}

// Another program holds the file's lock (another open of it stands for one): the save says it
// waits, gives up after its time (none here) with an error that names the file, and writes
// nothing anywhere; once the lock is free the next save goes in.
TEST_F(ReportTest, ALockThatIsNotFreedInTimeGivesAnErrorAndWritesNothing) {
  const std::string earlier = kBlockCases[6].expected;
  WriteFile(ReportPath(), earlier);
  ardentis::platform::FileWriter holder =
      ardentis::platform::FileWriter::OpenForAppending(ReportPath());
  // A result of 0 means that the lock was taken. If this failed, the save below would find the
  // file free and prove nothing.
  ASSERT_EQ(holder.Lock(std::chrono::nanoseconds(0), {}), 0);
  // No waiting time keeps the test quick: the save gives up at once, and the error accordingly
  // speaks of 0 seconds.
  target_.LockWait = std::chrono::nanoseconds(0);
  target_.FallbackFile = directory_ / "data" / "VCache_Report.txt";
  ReportSnapshot = FifoResult();

  testing::internal::CaptureStderr();
  const TReportSave locked = SaveReport(target_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ardentis: waiting for the lock on " + ReportPath().string() + "...\n");
  EXPECT_FALSE(locked.Saved);
  EXPECT_EQ(locked.WriteError, "Couldn't write report file " + ReportPath().string() +
                                   ": another program has held its lock for 0 seconds.");
  EXPECT_EQ(ReadFile(ReportPath()), earlier);
  EXPECT_FALSE(fs::exists(target_.FallbackFile.parent_path()));
  EXPECT_TRUE(boxes_.Boxes().empty());

  // Closing the file gives up its lock, so the same target can now be saved to without other
  // changes.
  holder.Close();
  testing::internal::CaptureStderr();
  const TReportSave saved = SaveReport(target_);
  // The waiting message appears only when there is something to wait for, so an ordinary save
  // prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(saved.Saved);
  EXPECT_EQ(ReadFile(ReportPath()), earlier + kBlockCases[0].expected);
}

TEST_F(ReportTest, AWriteErrorPartWayKeepsWhatWasWritten) {
  const std::string existing = "earlier content\r\n";
  WriteFile(ReportPath(), existing);
  ReportSnapshot = FifoResult();

  // The file may grow by 100 bytes only; the writes beyond fail instead of raising SIGXFSZ.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // The limit is on the size of the whole file, not on what is added, so the bytes already there
  // have to be included.
  limited.rlim_cur = existing.size() + 100;
  // By default the signal would end the test process. Ignored, it lets the write return an error
  // that the report code can pass on.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string message;
  try {
    WriteReport(target_);
  } catch (const EReportWriteError& error) {
    message = error.what();
  }
  // Put back before anything else writes files in this process, since the limit applies to all of
  // them.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  // The earlier content ends after a line but has no empty line, so two of the 100 bytes go to a
  // CR LF and 98 to the block.
  EXPECT_EQ(message, "Couldn't write report file " + ReportPath().string() + ": File too large.");
  // The line end that closes the earlier content goes first, in the same write.
  EXPECT_EQ(ReadFile(ReportPath()), existing + ("\r\n" + kBlockCases[0].expected).substr(0, 100));
}

// ---------------------------------------------------------------------------------------------
// Saves cut short, saves at the same time, the fallback file

struct BoundaryCase {
  const char* fileEnd;
  // Tells whether fileEnd is the entire file or just its tail. It matters for a lone CR LF: as a
  // whole file it is an empty line and needs nothing more, while after some text it merely ends
  // that line.
  bool wholeFile;
  const char* boundary;
};

class BlockBoundaryTest : public ::testing::TestWithParam<BoundaryCase> {};

// The boundary is just what is missing. After "Yes\r" it is the LF that completes the pair plus
// one empty line, so a file cut between the two bytes gets no stray CR.
TEST_P(BlockBoundaryTest, ClosesTheLastLineAndAddsAnEmptyOne) {
  EXPECT_EQ(BlockBoundaryBefore(GetParam().fileEnd, GetParam().wholeFile), GetParam().boundary);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BlockBoundaryTest,
    ::testing::Values(BoundaryCase{"", true, ""},               // a new file
                      BoundaryCase{"OK\r\n\r\n", false, ""},    // after a whole block
                      BoundaryCase{"\n\r\n", false, ""},        // an empty line after LF
                      BoundaryCase{"ab\n\n", false, ""},        // LF line ends
                      BoundaryCase{"Yes\r\n", false, "\r\n"},   // cut after a line
                      BoundaryCase{"\r\n\r", false, "\n"},      // cut in the empty line
                      BoundaryCase{"Yes\r", false, "\n\r\n"},   // cut between CR and LF
                      BoundaryCase{"ze :", false, "\r\n\r\n"},  // cut in a line
                      BoundaryCase{"x", true, "\r\n\r\n"},      // a short file
                      BoundaryCase{"\r\n", true, ""},           // an empty line only
                      BoundaryCase{"\r", true, "\n"}));

// Both ways stop at the same byte. They differ in whether the program gets to handle the error or
// is gone at once.
enum class CutBy { Kill, WriteError };

struct CutCase {
  const char* name;
  CutBy by;
  // Where the block is cut: after this text's first occurrence in it, plus an offset.
  const char* after;
  // Counted from the start of the found text. With " Size : 16\r" and 11, the cut falls right
  // after the CR; with 12 it falls after the LF as well.
  int offset;
};

// Lets GoogleTest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class CutSaveTest : public ReportTest, public ::testing::WithParamInterface<CutCase> {};

// A save stopped part-way, by the file size limit (the way a full disk stops it): either the
// process is killed by SIGXFSZ at the next write, or the write fails. The next save keeps
// everything and starts a block of its own.
TEST_P(CutSaveTest, TheNextSaveStartsABlockOfItsOwn) {
  const std::string earlier = kBlockCases[6].expected;
  WriteFile(ReportPath(), earlier);
  ReportSnapshot = FifoResult();
  const std::string block = kBlockCases[0].expected;
  const std::size_t cut = block.find(GetParam().after) + GetParam().offset;
  ASSERT_LT(cut, block.size());

  // A child takes the limit and the signal, so the test process is not affected. It also has to be
  // a separate process because some cases end with its death.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Leaves room for the earlier content and exactly the first cut bytes of the block. With the
    // hard limit lowered too, the child could not simply raise it again.
    rlimit limited{earlier.size() + cut, earlier.size() + cut};
    // The default action kills the process at the write that finds no room left; ignoring the
    // signal makes that write fail instead.
    std::signal(SIGXFSZ, GetParam().by == CutBy::Kill ? SIG_DFL : SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    try {
      WriteReport(target_);
    } catch (const EReportWriteError&) {
      // Leaves without the test framework's cleanup, which belongs to the parent. Code 1 tells a
      // reported error from a save that went through, which would end with 0.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (GetParam().by == CutBy::Kill) {
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  } else {
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  }
  // Makes sure that the cut fell where the case wants it before the recovery is tested.
  ASSERT_EQ(ReadFile(ReportPath()), earlier + block.substr(0, cut));

  ReportSnapshot = TReportData{};
  WriteReport(target_);
  const std::string file = ReadFile(ReportPath());
  // The next save may add to the broken block but not repair or remove it, so the old bytes stay
  // at the front of the file.
  EXPECT_EQ(file.substr(0, earlier.size() + cut), earlier + block.substr(0, cut));
  const std::vector<std::string> blocks = ReportBlocks(file);
  ASSERT_EQ(blocks.size(), 3u) << file;
  EXPECT_EQ(blocks[0], earlier);
  // Only the first cut bytes are compared, because the second block also contains the line ends
  // that the next save put in to close it.
  EXPECT_EQ(blocks[1].substr(0, cut), block.substr(0, cut));
  EXPECT_EQ(blocks[2], kBlockCases[6].expected);
}

// " Size : 16" occurs twice in the block; the search takes the first, in the driver's part, so a
// good deal of the block is still unwritten at the cut.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutSaveTest,
    ::testing::Values(CutCase{"KilledInALine", CutBy::Kill, "Driver version", 3},
                      CutCase{"KilledBetweenCrAndLf", CutBy::Kill, " Size : 16\r", 11},
                      CutCase{"KilledAfterALine", CutBy::Kill, " Size : 16\r\n", 12},
                      CutCase{"KilledInAnEmptyLine", CutBy::Kill, "\r\n\r\n", 3},
                      CutCase{"FailedInALine", CutBy::WriteError, "Driver version", 3},
                      CutCase{"FailedAfterALine", CutBy::WriteError, " Size : 16\r\n", 12}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Many processes saving into one file at once: every block arrives whole, and each save gives
// back exactly the block it wrote (what batch mode prints).
TEST_F(ReportTest, ConcurrentSavesNeverMixTheirBlocks) {
  constexpr int kProcesses = 8;
  constexpr int kSaves = 40;
  // A starting gate: nothing is ever written to it. The children wait in read until the last write
  // end is closed, then all see the end of the pipe at about the same time.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  std::vector<int> outputs;
  for (int p = 0; p < kProcesses; ++p) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child inherits the write end as well. If it kept its copy open, its own read would
      // never see the end of the pipe.
      close(start[1]);
      close(out[0]);
      char go;
      [[maybe_unused]] const ssize_t waited = read(start[0], &go, 1);  // until all are there
      for (int i = 0; i < kSaves; ++i) {
        ReportSnapshot = FifoResult();
        // Makes each of the 320 blocks unique, so a lost, doubled or mixed one can be told apart.
        std::snprintf(ReportSnapshot.AdapterIdentifier.Description,
                      sizeof ReportSnapshot.AdapterIdentifier.Description, "process %d save %d", p,
                      i);
        const TReportSave save = SaveReport(target_);
        // Passes the returned block on to the parent, which compares it with the file later. A
        // failed save or a short write shows up as exit code 1.
        if (!save.Saved || write(out[1], save.Block.data(), save.Block.size()) !=
                               static_cast<ssize_t>(save.Block.size())) {
          _exit(1);
        }
      }
      _exit(0);
    }
    // With the parent's copy closed, reading gives 0 once the child has exited, which is how the
    // loop below knows that it is done.
    close(out[1]);
    children.push_back(child);
    outputs.push_back(out[0]);
  }
  close(start[0]);
  close(start[1]);  // go

  std::vector<std::string> printed(kProcesses);
  std::vector<pollfd> fds;
  for (int fd : outputs) {
    fds.push_back({fd, POLLIN, 0});
  }
  for (int open = kProcesses; open > 0;) {
    // Waiting for all pipes together keeps a child from being stuck on a full pipe while another
    // is read. If nothing happens for 60 seconds, poll returns 0 and the test fails instead of
    // hanging.
    ASSERT_GE(poll(fds.data(), fds.size(), 60000), 1);
    for (std::size_t p = 0; p < fds.size(); ++p) {
      if (fds[p].fd < 0 || fds[p].revents == 0) {
        continue;
      }
      char buffer[4096];
      // One read may end in the middle of a block or span several, so the bytes are only collected
      // here and split into blocks afterwards.
      const ssize_t got = read(fds[p].fd, buffer, sizeof buffer);
      if (got > 0) {
        printed[p].append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[p].fd);
        // poll skips negative descriptors, so a finished pipe can keep its place and the index
        // still matches the process number.
        fds[p].fd = -1;
        --open;
      }
    }
  }
  // Done after the pipes are drained: a child blocked on a full pipe could not exit, and waiting
  // first might never end.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // A multiset, since the order in which the processes get into the file differs from run to run,
  // while duplicates still have to count.
  std::multiset<std::string> expected;
  for (int p = 0; p < kProcesses; ++p) {
    const std::vector<std::string> own = ReportBlocks(printed[p]);
    ASSERT_EQ(own.size(), static_cast<std::size_t>(kSaves)) << "process " << p;
    for (int i = 0; i < kSaves; ++i) {
      // Within one process the saves happen one after another, so its own blocks come in order and
      // can be checked by index.
      EXPECT_NE(own[i].find("=== Videocard: process " + std::to_string(p) + " save " +
                            std::to_string(i) + "\r\n"),
                std::string::npos)
          << own[i];
      expected.insert(own[i]);
    }
  }
  const std::string file = ReadFile(ReportPath());
  const std::vector<std::string> blocks = ReportBlocks(file);
  EXPECT_EQ(std::multiset<std::string>(blocks.begin(), blocks.end()), expected);
  std::size_t total = 0;
  for (const std::string& block : blocks) {
    total += block.size();
  }
  // The blocks together fill the whole file, so there are no stray bytes between them.
  EXPECT_EQ(total, file.size());
}

struct UnwritableCase {
  const char* name;
  // A report file in the directory that can be neither appended to nor created.
  fs::path (*make)(const fs::path& directory);
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
  *os << c.name;
}

class FallbackTest : public ReportTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(FallbackTest, TheBlockGoesToTheFallbackFileAndTheUserIsToldWhere) {
  target_.File = GetParam().make(directory_);
  // Neither folder exists yet, so the save has to create both before it can write.
  target_.FallbackFile = directory_ / "data" / "ardentis" / "VCache_Report.txt";
  ReportSnapshot = FifoResult();
  const TReportSave save = SaveReport(target_);
  EXPECT_TRUE(save.Saved);
  EXPECT_TRUE(save.WentToFallback);
  EXPECT_EQ(save.File, target_.FallbackFile);
  EXPECT_EQ(save.Block, kBlockCases[0].expected);
  EXPECT_EQ(ReadFile(target_.FallbackFile), kBlockCases[0].expected);
  // The new folder is open to its owner alone, whatever the usual permissions for new folders are.
  EXPECT_EQ(fs::status(target_.FallbackFile.parent_path()).permissions(), fs::perms::owner_all);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].Text,
            "The report could not be saved beside the program, so it was appended to " +
                target_.FallbackFile.string() + ".");
  EXPECT_EQ(boxes_.Boxes()[0].Flags, MB_ICONINFORMATION | MB_OK);

  // With no fallback either, the block is still given back, and the one error box is shown.
  boxes_.Clear();
  // An empty path means that there is no fallback. The result still carries the block, so the
  // caller can show or print it.
  target_.FallbackFile.clear();
  const TReportSave lost = SaveReport(target_);
  EXPECT_FALSE(lost.Saved);
  EXPECT_EQ(lost.Block, kBlockCases[0].expected);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  // rfind with position 0 tests whether the text starts this way. The system's reason after the
  // colon differs between the cases and is left open.
  EXPECT_EQ(boxes_.Boxes()[0].Text.rfind(
                "Couldn't create report file.\n" + target_.File.string() + ": ", 0),
            0u);
}

INSTANTIATE_TEST_SUITE_P(Places, FallbackTest,
                         ::testing::Values(UnwritableCase{"DirectoryInTheFilesPlace",
                                                          [](const fs::path& directory) {
                                                            // A directory under the report's name makes opening
                                                            // it as a file fail, even for a user with all
                                                            // rights.
                                                            fs::create_directory(
                                                                directory / "VCache_Report.txt");
                                                            return directory / "VCache_Report.txt";
                                                          }},
                                           UnwritableCase{"FolderGone",
                                                          [](const fs::path& directory) {
                                                            return directory / "gone" /
                                                                   "VCache_Report.txt";
                                                          }}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Formatting pieces

struct RateCase {
  float rate;
  const char* text;
};

class ReportRateTest : public ::testing::TestWithParam<RateCase> {};

// The shortest text, such as "5.5000", already has six characters, so no padding shows in these
// cases.
TEST_P(ReportRateTest, FourDecimalsAfterAPointInAtLeastSixCharacters) {
  EXPECT_EQ(FormatReportRate(GetParam().rate), GetParam().text);
}

// The two tiny rates lie on either side of half of the last decimal, so one becomes 0.0000 and the
// other 0.0001. The float nearest to 12345.6789 is about 12345.6787, and that is what gets
// printed.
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

// Skips a whole conversion, including flags and modifiers, before looking for a literal: in
// "%-H:%M" the minus belongs to the conversion and the colon is the separator.
TEST_P(DateSeparatorTest, TheFirstLiteralOfEachFormatIsItsSeparator) {
  const TDateTimeSeparators s = SeparatorsFromFormats(GetParam().dateFormat, GetParam().timeFormat);
  EXPECT_EQ(s.Date, GetParam().date);
  EXPECT_EQ(s.Time, GetParam().time);
}

// The last cases fall back to '/' and ':'. That holds for formats with no literal at all, for
// empty ones, and for literals beyond ASCII, which do not fit in one char.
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

// Single digits are filled up with a zero, the hours run to 23, and the seconds are dropped
// without rounding: 23:59:59 stays 23.59.
TEST(ReportDate, TwoDigitFieldsAndAFourDigitYearOnA24HourClock) {
  EXPECT_EQ(FormatReportDate({2024, 3, 7, 9, 5, 0}, {'/', ':'}), "07/03/2024 09:05");
  EXPECT_EQ(FormatReportDate({1999, 12, 31, 23, 59, 59}, {'-', '.'}), "31-12-1999 23.59");
}

TEST(ReportFile, TheDefaultTargetIsTheExecutablesDirectoryThenTheUsersDataFolder) {
  const TReportTarget target = DefaultReportTarget("/build/bin", /*buildFolder=*/true);
  EXPECT_EQ(target.File, "/build/bin/VCache_Report.txt");
  EXPECT_EQ(target.FallbackFile, UserDataReportFile());
  // Beside the program the folder is expected to exist, so none is made there.
  EXPECT_FALSE(target.MakeFolders);
  // The test program lies in no bin/ of a build: it counts as installed.
  EXPECT_EQ(CurrentReportTarget().File, UserDataReportFile());
}

// Installed (in /usr/bin, run as root), the program writes nothing beside itself.
TEST(ReportFile, AnInstalledProgramsTargetIsTheUsersDataFolderAlone) {
  const TReportTarget target = DefaultReportTarget("/usr/bin", /*buildFolder=*/false);
  EXPECT_EQ(target.File, UserDataReportFile());
  EXPECT_EQ(target.FallbackFile, "");
  // Here the data folder is the main target and not the fallback, so the save has to be allowed to
  // create it.
  EXPECT_TRUE(target.MakeFolders);
}

TEST(ReportFile, ReportChoosesTheFileWithoutFallback) {
  const TReportTarget target = CurrentReportTarget();

  // A chosen file stands alone: a block that cannot go there is not silently put somewhere else.
  ChooseReportFile("/somewhere/chosen.txt");
  EXPECT_EQ(CurrentReportTarget().File, "/somewhere/chosen.txt");
  EXPECT_EQ(CurrentReportTarget().FallbackFile, "");
  // An empty path takes the choice back. It also keeps this process-wide setting from reaching
  // other tests.
  ChooseReportFile({});
  EXPECT_EQ(CurrentReportTarget().File, target.File);
}

}  // namespace
