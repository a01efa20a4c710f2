// Whole detections, run as `ardentis --batch` on the software adapter with the modeled
// clock: the detected cache against the one the device was given, the report on standard
// output against the block appended to the file, and the exit codes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BatchRun.h"
#include "support/PrivateMounts.h"
#include "support/ReportBlocks.h"
#include "support/ReuseJsonSchema.h"

namespace {

using ardentis::e2e::BlockLines;
using ardentis::e2e::ProgramInstall;
using ardentis::e2e::ProgramRun;
using ardentis::e2e::ReadFile;
using ardentis::e2e::SectionLines;
using ardentis::e2e::WithCrLf;
using ardentis::fakes::ReportBlocks;

using ardentis::e2e::Environment;
using ardentis::e2e::StartedProgram;

// A time as the document writes it, to the second in UTC; such texts sort as the times do.
std::string Rfc3339(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Environment SoftwareAdapter(const std::string& cache, const std::string& clock) {
  return {{"ARDENTIS_ADAPTERS", "software"},
          {"ARDENTIS_SOFTWARE_VCACHE", cache},
          {"ARDENTIS_CLOCK", clock},
          {"QT_QPA_PLATFORM", "offscreen"},
          {"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          // As under a service or in CI: Qt would note that it is missing.
          {"XDG_RUNTIME_DIR", std::nullopt}};
}

// A shorter detection: a brief intro seen from afar, a lower load target and windows of five
// frames. Every frame of the software device is really drawn, which under the sanitizers
// costs real time; the modeled clock makes the shorter windows measure exactly as the
// default ones do.
constexpr const char* kQuickSettings =
    "[Intro]\r\nTime=0.2\r\nStartDistance=100\r\n"
    "[Adjust]\r\nDesiredFPS=1000\r\nEveryNFrames=5\r\n"
    "[Test]\r\nEveryNFrames=5\r\n";

// A fresh install with the quick settings.
struct QuickInstall : ProgramInstall {
  QuickInstall() { WriteSettings(kQuickSettings); }
};

constexpr const char* kDriverHeading = "--> Driver reports about vertex cache <--";
constexpr const char* kDetectedHeading = "--> Detected vertex cache <--";
constexpr const char* kCountedHeading = "--> Counted vertex reuse <--";

struct Detection {
  const char* Name;
  const char* Cache;
  const char* Clock;
  std::vector<std::string> Driver;
  std::vector<std::string> Detected;
  const char* Model;  // what the counted section gives both layouts
};

void PrintTo(const Detection& detection, std::ostream* out) {
  *out << detection.Name;
}

class E2eDetection : public ::testing::TestWithParam<Detection> {};

TEST_P(E2eDetection, FindsTheDevicesCacheAndPrintsTheBlockItAppended) {
  const Detection& detection = GetParam();
  QuickInstall install;
  const ProgramRun run = install.Run({"--batch", "--timeout", "600"},
                                     SoftwareAdapter(detection.Cache, detection.Clock));
  RecordProperty("seconds", std::to_string(run.Seconds));
  std::printf("[ batch run ] %s: %.1f s\n", detection.Name, run.Seconds);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");

  // Standard output holds the block and nothing else, with LF line ends; the file, new,
  // holds just that block with CR LF line ends.
  EXPECT_EQ(run.Out.find('\r'), std::string::npos);
  EXPECT_EQ(ReadFile(install.ReportFile()), WithCrLf(run.Out));
  const std::vector<std::string> lines = BlockLines(run.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), std::string(51, '='));
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(SectionLines(lines, kDriverHeading), detection.Driver);
  EXPECT_EQ(SectionLines(lines, kDetectedHeading), detection.Detected);
  const std::string model = detection.Model;
  EXPECT_EQ(SectionLines(lines, kCountedHeading),
            (std::vector<std::string>{" Own layout : " + model, " Shared layout : " + model,
                                      " Validation : 12 meshes in 2 layouts, max error 0.0 %"}));
}

INSTANTIATE_TEST_SUITE_P(
    SoftwareCaches, E2eDetection,
    ::testing::Values(
        Detection{"Fifo16",
                  "fifo:16",
                  "modeled",
                  {" Present : Yes", " Size : 16", " Strip Restart : 8"},
                  {" Present : Yes", " Size : 16", " Replace strategy : FIFO"},
                  "fifo:16"},
        Detection{"Lru24",
                  "lru:24",
                  "modeled",
                  {" Present : Yes", " Size : 24", " Strip Restart : 12"},
                  {" Present : Yes", " Size : 24", " Replace strategy : LRU"},
                  "lru:24"},
        Detection{"NoCache",
                  "none",
                  "modeled",
                  {" Present : No, use strips optimization", " Size : 0", " Strip Restart : 0"},
                  {" No vertex cache detected."},
                  "none"},
        // The millisecond counter starts just below 2^32 and wraps during the detection.
        Detection{"Fifo16AcrossTheCounterWrap",
                  "fifo:16",
                  "modeled:4294960000",
                  {" Present : Yes", " Size : 16", " Strip Restart : 8"},
                  {" Present : Yes", " Size : 16", " Replace strategy : FIFO"},
                  "fifo:16"}),
    [](const ::testing::TestParamInfo<Detection>& testInfo) { return testInfo.param.Name; });

TEST(E2eBatchRun, SecondSaveAppendsAfterTheFirstBlock) {
  QuickInstall install;
  const ProgramRun first = install.Run({"--batch"}, SoftwareAdapter("fifo:8", "modeled"));
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  const ProgramRun second = install.Run({"--batch"}, SoftwareAdapter("lru:12", "modeled"));
  ASSERT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_EQ(ReadFile(install.ReportFile()), WithCrLf(first.Out + second.Out));
}

TEST(E2eBatchRun, WithoutAnyAdapterEndsWithTheFatalMessage) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["ARDENTIS_ADAPTERS"] = "none";
  const ProgramRun run = install.Run({"--batch"}, environment);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  // The box's four lines on one line, and nothing else.
  EXPECT_EQ(run.Err,
            "[error] Could not find any compatible Direct3D devices. This sample will now "
            "exit.\n");
  EXPECT_FALSE(std::filesystem::exists(install.ReportFile()));
}

TEST(E2eBatchRun, ChosenAdapterIsMeasuredAfterTheAdapterMessage) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["ARDENTIS_ADAPTERS"] = "software,software";
  const ProgramRun run = install.Run({"--batch", "--adapter", "1"}, environment);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err.rfind("[information] Ardentis: You have changed target video-adapter. For "
                          "correct testing you should move application window to monitor "
                          "attached to \"",
                          0),
            0u)
      << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_EQ(SectionLines(BlockLines(run.Out), kDetectedHeading),
            (std::vector<std::string>{" Present : Yes", " Size : 16", " Replace strategy : FIFO"}));
}

TEST(E2eBatchRun, TimesOutWhenTheDetectionTakesLonger) {
  ProgramInstall install;  // the default settings
  // The real clock: the intro alone takes longer than the one second allowed.
  const ProgramRun run =
      install.Run({"--batch", "--timeout", "1"}, SoftwareAdapter("fifo:16", "real"));
  EXPECT_EQ(run.ExitCode, 3) << run.Err;
  EXPECT_EQ(run.Out, "");
}

// ---------------------------------------------------------------------------------------------
// Hostile files in the settings' place, many runs saving at once, a folder that cannot be
// written

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

struct HostileSettings {
  const char* Name;
  void (*Make)(const fs::path& settings);
};

void PrintTo(const HostileSettings& c, std::ostream* out) {
  *out << c.Name;
}

class E2eHostileSettings : public ::testing::TestWithParam<HostileSettings> {};

// Read before the window exists, a FIFO must not be waited on nor /dev/zero read without end:
// the run goes on with the built-in settings and one warning, and --timeout ends it.
TEST_P(E2eHostileSettings, TheRunStartsWithTheDefaultsAndOneWarningAndTimesOut) {
  ProgramInstall install;
  GetParam().Make(install.SettingsFile());
  const ProgramRun run = install.Run({"--batch", "--timeout", "1"},
                                     SoftwareAdapter("fifo:16", "real"), /*guardSeconds=*/60);
  EXPECT_EQ(run.ExitCode, 3) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(Count(run.Err, "ardentis: the settings file " + install.SettingsFile().string() +
                               " is not read (it is not a regular file); using the built-in "
                               "settings\n"),
            1u)
      << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, E2eHostileSettings,
    ::testing::Values(HostileSettings{"Fifo",
                                      [](const fs::path& settings) {
                                        ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
                                      }},
                      HostileSettings{"DevZero",
                                      [](const fs::path& settings) {
                                        fs::create_symlink("/dev/zero", settings);
                                      }}),
    [](const ::testing::TestParamInfo<HostileSettings>& testInfo) { return testInfo.param.Name; });

// Runs started together into one folder: every block arrives whole in the report, and each run
// prints exactly the block it saved.
TEST(E2eBatchRun, ConcurrentRunsEachPrintTheirOwnBlockAndNoneMixes) {
  constexpr int kRuns = 6;
  QuickInstall install;
  std::vector<StartedProgram> started;
  for (int i = 0; i < kRuns; ++i) {
    // Caches of different sizes make blocks that differ beyond their date.
    started.push_back(
        install.Start({"--batch"}, SoftwareAdapter("fifo:" + std::to_string(8 + i), "modeled")));
  }
  std::multiset<std::string> printed;
  for (int i = 0; i < kRuns; ++i) {
    const ProgramRun run = ProgramInstall::Wait(started[i]);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    ASSERT_EQ(ReportBlocks(WithCrLf(run.Out)).size(), 1u) << run.Out;
    EXPECT_NE(WithCrLf(run.Out).find(" Size : " + std::to_string(8 + i) + "\r\n"),
              std::string::npos)
        << run.Out;
    printed.insert(WithCrLf(run.Out));
  }
  const std::string report = ReadFile(install.ReportFile());
  const std::vector<std::string> blocks = ReportBlocks(report);
  EXPECT_EQ(std::multiset<std::string>(blocks.begin(), blocks.end()), printed);
  std::size_t total = 0;
  for (const std::string& block : blocks) {
    total += block.size();
  }
  EXPECT_EQ(total, report.size());
}

// A folder both the program and the user named in XDG_DATA_HOME (or HOME) can use.
fs::path SharedFolder(const fs::path& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all);
  return path;
}

struct DataFolder {
  const char* Name;
  bool DataHomeSet;
};

void PrintTo(const DataFolder& c, std::ostream* out) {
  *out << c.Name;
}

class E2eReadOnlyInstall : public ::testing::TestWithParam<DataFolder> {};

// Installed where its user cannot write: the report goes to the user's data folder, and the
// run says where.
TEST_P(E2eReadOnlyInstall, SavesInTheUsersDataFolderAndSaysWhere) {
  QuickInstall install;
  if (const std::string why = install.ReadOnlyBinUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const fs::path home = SharedFolder(install.Root() / "home");
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["HOME"] = home.string();
  fs::path expected = home / ".local" / "share" / "ardentis" / "VCache_Report.txt";
  if (GetParam().DataHomeSet) {
    const fs::path data = SharedFolder(install.Root() / "data");
    environment["XDG_DATA_HOME"] = data.string();
    expected = data / "ardentis" / "VCache_Report.txt";
  } else {
    environment["XDG_DATA_HOME"] = std::nullopt;
  }
  const ProgramRun run = install.RunWithReadOnlyBin({"--batch"}, environment);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_FALSE(fs::exists(install.ReportFile()));
  EXPECT_EQ(ReadFile(expected), WithCrLf(run.Out));
  EXPECT_EQ(ReportBlocks(WithCrLf(run.Out)).size(), 1u) << run.Out;
  EXPECT_NE(run.Err.find("appended to " + expected.string()), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Folders, E2eReadOnlyInstall,
                         ::testing::Values(DataFolder{"XdgDataHome", true},
                                           DataFolder{"HomeLocalShare", false}),
                         [](const ::testing::TestParamInfo<DataFolder>& testInfo) {
                           return testInfo.param.Name;
                         });

// Nowhere to save: the measurement is still printed, and the run fails.
TEST(E2eBatchRun, PrintsTheBlockAndFailsWhenTheReportCannotBeSaved) {
  QuickInstall install;
  fs::create_directory(install.ReportFile());  // not a file to append to
  const fs::path notAFolder = install.Root() / "data";
  std::ofstream(notAFolder) << "a file";
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["XDG_DATA_HOME"] = notAFolder.string();
  const ProgramRun run = install.Run({"--batch"}, environment);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  ASSERT_EQ(ReportBlocks(WithCrLf(run.Out)).size(), 1u) << run.Out;
  EXPECT_NE(WithCrLf(run.Out).find(" Size : 16\r\n"), std::string::npos) << run.Out;
  EXPECT_NE(
      run.Err.find("Couldn't create report file. " + install.ReportFile().string() +
                   ": Is a directory " + (notAFolder / "ardentis" / "VCache_Report.txt").string() +
                   ": Not a directory\n"),
      std::string::npos)
      << run.Err;
}

TEST(E2eBatchRun, ReportChoosesTheFile) {
  QuickInstall install;
  const fs::path chosen = install.Root() / "chosen.txt";
  const ProgramRun first =
      install.Run({"--batch", "--report", chosen.string()}, SoftwareAdapter("fifo:16", "modeled"));
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  const ProgramRun second =
      install.Run({"--batch", "--report=" + chosen.string()}, SoftwareAdapter("lru:8", "modeled"));
  ASSERT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_EQ(ReadFile(chosen), WithCrLf(first.Out + second.Out));
  EXPECT_FALSE(fs::exists(install.ReportFile()));
}

// --plot: the same run and report, and the curves drawn into a PNG or an SVG file without a
// display.
TEST(E2eBatchRun, PlotDrawsTheCurvesIntoAPngOrAnSvgFile) {
  QuickInstall install;
  const std::filesystem::path png = install.Root() / "curves.png";
  const ProgramRun first =
      install.Run({"--batch", "--plot", png.string()}, SoftwareAdapter("fifo:16", "modeled"));
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_EQ(ReadFile(install.ReportFile()), WithCrLf(first.Out));
  const std::string picture = ReadFile(png);
  ASSERT_GT(picture.size(), 24u);
  EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The image header: 1000 × 1300 pixels.
  EXPECT_EQ(picture.substr(16, 8), std::string("\0\0\x03\xe8\0\0\x05\x14", 8));

  // With the JSON document beside it: the drawing names what the document says was found.
  const std::filesystem::path svg = install.Root() / "curves.svg";
  const std::filesystem::path json = install.Root() / "reuse.json";
  const ProgramRun second =
      install.Run({"--batch", "--json", json.string(), "--plot=" + svg.string()},
                  SoftwareAdapter("fifo:16", "modeled"));
  ASSERT_EQ(second.ExitCode, 0) << second.Err;
  const std::string drawing = ReadFile(svg);
  EXPECT_NE(drawing.find("<svg"), std::string::npos);
  EXPECT_NE(drawing.find("Ardentis Software Adapter"), std::string::npos);
  EXPECT_NE(drawing.find("Fan size (vertices)"), std::string::npos);
  EXPECT_NE(drawing.find("Draw length (indices)"), std::string::npos);
  const std::string document = ReadFile(json);
  EXPECT_REUSE_JSON_VALID(document);
  EXPECT_NE(document.find("\"kind\": \"cache\""), std::string::npos) << document;
  EXPECT_NE(document.find("\"cache_size\": 16"), std::string::npos) << document;
  EXPECT_NE(drawing.find("Chosen size: 16 vertices"), std::string::npos);
  EXPECT_NE(drawing.find("Counted cache size: 16 entries"), std::string::npos);
  EXPECT_NE(drawing.find("Predicted: FIFO cache of 16 entries"), std::string::npos);
}

// A picture that cannot be written is found before the detection, not after it: one line,
// the bad-usage status, nothing measured.
TEST(E2eBatchRun, PlotThatCannotBeWrittenFailsBeforeMeasuring) {
  QuickInstall install;
  const std::filesystem::path folder = install.Root() / "no-such-folder";
  const std::filesystem::path target = folder / "curves.png";
  const ProgramRun run =
      install.Run({"--batch", "--plot", target.string()}, SoftwareAdapter("fifo:8", "modeled"));
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "ardentis: --plot " + target.string() + ": the folder " + folder.string() +
                         " does not exist\n");
  EXPECT_FALSE(std::filesystem::exists(install.ReportFile()));
  EXPECT_FALSE(std::filesystem::exists(target));
}

struct Usage {
  const char* Name;
  std::vector<std::string> Args;
  const char* Adapters;
};

class E2eBadUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(E2eBadUsage, ExitsWithTwoAndWritesNothingOnStandardOutput) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["ARDENTIS_ADAPTERS"] = GetParam().Adapters;
  const ProgramRun run = install.Run(GetParam().Args, environment);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_FALSE(run.Err.empty());
  EXPECT_FALSE(std::filesystem::exists(install.ReportFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, E2eBadUsage,
    ::testing::Values(
        Usage{"UnknownOption", {"--frobnicate"}, "software"},
        Usage{"TimeoutWithoutValue", {"--batch", "--timeout"}, "software"},
        Usage{"AdapterWithoutBatch", {"--adapter", "0"}, "software"},
        Usage{"PlotWithoutBatch", {"--plot", "curves.png"}, "software"},
        Usage{"PlotOfAnotherKind", {"--batch", "--plot", "curves.gif"}, "software"},
        // Adapter 1 does not exist with one adapter.
        Usage{"NoSuchAdapter", {"--batch", "--adapter", "1"}, "software"},
        Usage{"JsonWithoutBatch", {"--json", "out.json"}, "software"},
        // Output files that could not be written at the end of the run.
        Usage{"PlotWhereNoFileCanBeCreated", {"--batch", "--plot", "/proc/x.png"}, "software"},
        Usage{"JsonWhereNoFileCanBeCreated", {"--batch", "--json", "/proc/x.json"}, "software"},
        Usage{"JsonInAMissingFolder",
              {"--batch", "--json", "/no-such-ardentis-folder/x.json"},
              "software"},
        Usage{"JsonOnAFolder", {"--batch", "--json=/tmp"}, "software"},
        Usage{"JsonAndPlotBothToStandardOutput",
              {"--batch", "--json", "-", "--plot", "-"},
              "software"},
        Usage{"ReportWhereNoFileCanBeCreated", {"--batch", "--report", "/proc/x.txt"}, "software"},
        Usage{"ReportOnAFolderWithTheWindow", {"--report", "/tmp"}, "software"}),
    [](const ::testing::TestParamInfo<Usage>& testInfo) { return testInfo.param.Name; });

TEST(E2eBatchRun, WritesTheJsonDocumentBesideAnUnchangedReport) {
  QuickInstall install;
  const std::filesystem::path json = install.Root() / "reuse.json";
  // A cache of 100 entries: past the timed sweep's reach, but counted.
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const ProgramRun run =
      install.Run({"--batch", "--json", json.string()}, SoftwareAdapter("lru:100", "modeled"));
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(install.ReportFile()), WithCrLf(run.Out));
  const std::string document = ReadFile(json);
  EXPECT_REUSE_JSON_VALID(document);
  // Made by this program on this machine: the time stamp is the wall clock's, also under the
  // modeled clock, which the document names.
  const nlohmann::json parsed = nlohmann::json::parse(document);
  EXPECT_EQ(parsed.at("generator").at("name"), "ardentis");
  EXPECT_EQ("ardentis " + parsed.at("generator").at("version").get<std::string>() + "\n",
            install.Run({"--version"}, {}).Out);
  EXPECT_EQ(parsed.at("clock"), "modeled");
  EXPECT_TRUE(parsed.at("host").at("kernel").is_string());
  const std::string created = parsed.at("created");
  EXPECT_GE(created, Rfc3339(before)) << created;
  EXPECT_LE(created, Rfc3339(after)) << created;
  for (const char* member : {"\"adapter\"", "\"driver_report\"", "\"settings\"", "\"timed\"",
                             "\"counted\"", "\"kind\": \"cache\"", "\"cache_size\": 100",
                             "\"policy\": \"lru\"", "\"agrees_with_timing\": null"}) {
    EXPECT_NE(document.find(member), std::string::npos) << member << "\n" << document;
  }
}

// --json -: standard output holds the document alone, and the block still goes to the report
// file; --plot through a link replaces the link's target and keeps the link.
TEST(E2eBatchRun, JsonToStandardOutputHoldsItAloneAndAPictureLinkStays) {
  QuickInstall install;
  fs::create_directory(install.Root() / "pictures");
  const fs::path picture = install.Root() / "pictures" / "curves.png";
  std::ofstream(picture) << "an older picture";
  const fs::path link = install.Root() / "curves.png";
  fs::create_symlink(picture, link);
  const ProgramRun run = install.Run({"--batch", "--json", "-", "--plot", link.string()},
                                     SoftwareAdapter("fifo:16", "modeled"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const nlohmann::json document = nlohmann::json::parse(run.Out);  // nothing else beside it
  EXPECT_EQ(document["counted"]["cache_size"], 16);
  const std::vector<std::string> blocks = ReportBlocks(ReadFile(install.ReportFile()));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_NE(blocks[0].find(" Size : 16\r\n"), std::string::npos) << blocks[0];
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(fs::read_symlink(link), picture);
}

// --plot -: a PNG picture alone on standard output; --json into a FIFO behind a link, as
// /dev/stdout is one: written in place, and the FIFO and the link stay what they were.
TEST(E2eBatchRun, PictureToStandardOutputAndTheDocumentIntoAFifo) {
  QuickInstall install;
  const fs::path fifo = install.Root() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = install.Root() / "stdout";
  fs::create_symlink(fifo, link);
  std::string received;
  std::thread reader([&] { received = ReadFile(fifo); });
  const ProgramRun run = install.Run({"--batch", "--plot", "-", "--json", link.string()},
                                     SoftwareAdapter("lru:8", "modeled"));
  // A run that never opened the FIFO leaves the reader waiting: a writer of our own ends that.
  const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) {
    close(release);
  }
  reader.join();
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(run.Out.ends_with(std::string("IEND\xae\x42\x60\x82", 8)));
  EXPECT_EQ(nlohmann::json::parse(received)["counted"]["policy"], "lru");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReportBlocks(ReadFile(install.ReportFile())).size(), 1u);
}

// A full disk when the document is written (a tmpfs of one page, full, in mounts of this
// test's own): the message names the file and the system's reason, the old document stays,
// and the report is still saved and printed.
TEST(E2eBatchRun, AFullDiskLeavesTheOldDocumentAndSaysWhy) {
  std::string unavailable;
  if (!ardentis::fakes::MakeMountsPrivate(unavailable)) {
    GTEST_SKIP() << unavailable;
  }
  QuickInstall install;
  const fs::path disk = install.Root() / "disk";
  fs::create_directory(disk);
  ASSERT_TRUE(ardentis::fakes::MountTmpfs(disk, 4096, unavailable)) << unavailable;
  const fs::path json = disk / "reuse.json";
  std::ofstream(json) << "{\"old\": true}\n";
  const ProgramRun run =
      install.Run({"--batch", "--json", json.string()}, SoftwareAdapter("fifo:8", "modeled"));
  const std::string kept = ReadFile(json);
  const bool onlyTheOldFile = fs::directory_iterator(disk)->path() == json &&
                              std::distance(fs::directory_iterator(disk), {}) == 1;
  umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(ReadFile(install.ReportFile()), WithCrLf(run.Out));
  EXPECT_NE(run.Err.find("ardentis: the JSON document was not written: cannot write " +
                         json.string() + ": No space left on device\n"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(kept, "{\"old\": true}\n");
  EXPECT_TRUE(onlyTheOldFile);
}

TEST(E2eListAdapters, PrintsOneLinePerAdapter) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["ARDENTIS_ADAPTERS"] = "software,software";
  const ProgramRun run = install.Run({"--list-adapters"}, environment);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  ASSERT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 2);
  EXPECT_EQ(run.Out.rfind("0: ", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("\n1: "), std::string::npos) << run.Out;

  environment["ARDENTIS_ADAPTERS"] = "none";
  const ProgramRun none = install.Run({"--list-adapters"}, environment);
  EXPECT_EQ(none.ExitCode, 0);
  EXPECT_EQ(none.Out, "");
}

TEST(E2eEnvironment, EmptyAdaptersMeansTheDefaultAndTheClockIgnoresLetterCase) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "Modeled");
  environment["ARDENTIS_ADAPTERS"] = "";
  const ProgramRun list = install.Run({"--list-adapters"}, environment);
  ASSERT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_NE(list.Out.find("Software"), std::string::npos) << list.Out;

  environment["ARDENTIS_ADAPTERS"] = "software";
  const ProgramRun run = install.Run({"--batch"}, environment);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err.find("ARDENTIS_CLOCK"), std::string::npos) << run.Err;
}

TEST(E2eInformation, HelpAndVersionGoToStandardOutput) {
  QuickInstall install;
  const ProgramRun help = install.Run({"--help"}, {});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("--batch"), std::string::npos);
  EXPECT_NE(help.Out.find("ARDENTIS_SOFTWARE_VCACHE"), std::string::npos);
  const ProgramRun shortHelp = install.Run({"-h"}, {});
  EXPECT_EQ(shortHelp.ExitCode, 0);
  EXPECT_EQ(shortHelp.Out, help.Out);
  const ProgramRun version = install.Run({"--version"}, {});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("ardentis ", 0), 0u);
}

// A platform that cannot start: one line that names the problem, exit status 1, no abort.
struct PlatformFailure {
  const char* Name;
  std::vector<std::string> Args;
  Environment Env;
  const char* Named;  // what the line names
};

void PrintTo(const PlatformFailure& failure, std::ostream* out) {
  *out << failure.Name;
}

class E2ePlatformFailure : public ::testing::TestWithParam<PlatformFailure> {};

TEST_P(E2ePlatformFailure, SaysWhatIsWrongOnOneLineAndExitsWithOne) {
  const PlatformFailure& failure = GetParam();
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  for (const auto& [name, value] : failure.Env) {
    environment[name] = value;
  }
  const ProgramRun run = install.Run(failure.Args, environment);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err.rfind("ardentis: ", 0), 0u) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  EXPECT_NE(run.Err.find(failure.Named), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, E2ePlatformFailure,
    ::testing::Values(
        // No X server listens on display 64999.
        PlatformFailure{"UnreachableDisplay",
                        {},
                        {{"DISPLAY", ":64999"}, {"QT_QPA_PLATFORM", std::nullopt}},
                        ":64999"},
        PlatformFailure{"PluginThatDoesNotExist",
                        {"--batch"},
                        {{"QT_QPA_PLATFORM", "ardentis-no-such-platform"}},
                        "\"ardentis-no-such-platform\""}),
    [](const ::testing::TestParamInfo<PlatformFailure>& testInfo) { return testInfo.param.Name; });

}  // namespace
