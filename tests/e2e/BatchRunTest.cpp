// Whole detections, run as `ardentis --batch` on the software adapter with the modeled
// clock: the detected cache against the one the device was given, the report on standard
// output against the block appended to the file, and the exit codes.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BatchRun.h"

namespace {

using ardentis::e2e::BlockLines;
using ardentis::e2e::ProgramInstall;
using ardentis::e2e::ProgramRun;
using ardentis::e2e::ReadFile;
using ardentis::e2e::SectionLines;

using Environment = std::map<std::string, std::optional<std::string>>;

Environment SoftwareAdapter(const std::string& cache, const std::string& clock) {
  return {{"ARDENTIS_ADAPTERS", "software"}, {"ARDENTIS_SOFTWARE_VCACHE", cache},
          {"ARDENTIS_CLOCK", clock},         {"QT_QPA_PLATFORM", "offscreen"},
          {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt}};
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

struct Detection {
  const char* Name;
  const char* Cache;
  const char* Clock;
  std::vector<std::string> Driver;
  std::vector<std::string> Detected;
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

  // Standard output holds the block and nothing else; the file, new, holds just that block.
  EXPECT_EQ(ReadFile(install.ReportFile()), run.Out);
  const std::vector<std::string> lines = BlockLines(run.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), std::string(51, '='));
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(SectionLines(lines, kDriverHeading), detection.Driver);
  EXPECT_EQ(SectionLines(lines, kDetectedHeading), detection.Detected);
}

INSTANTIATE_TEST_SUITE_P(
    SoftwareCaches, E2eDetection,
    ::testing::Values(
        Detection{"Fifo16",
                  "fifo:16",
                  "modeled",
                  {" Present : Yes", " Size : 16", " Strip Restart : 8"},
                  {" Present : Yes", " Size : 16", " Replace strategy : FIFO"}},
        Detection{"Lru24",
                  "lru:24",
                  "modeled",
                  {" Present : Yes", " Size : 24", " Strip Restart : 12"},
                  {" Present : Yes", " Size : 24", " Replace strategy : LRU"}},
        Detection{"NoCache",
                  "none",
                  "modeled",
                  {" Present : No, use strips optimization", " Size : 0", " Strip Restart : 0"},
                  {" No vertex cache detected."}},
        // The millisecond counter starts just below 2^32 and wraps during the detection.
        Detection{"Fifo16AcrossTheCounterWrap",
                  "fifo:16",
                  "modeled:4294960000",
                  {" Present : Yes", " Size : 16", " Strip Restart : 8"},
                  {" Present : Yes", " Size : 16", " Replace strategy : FIFO"}}),
    [](const ::testing::TestParamInfo<Detection>& testInfo) { return testInfo.param.Name; });

TEST(E2eBatchRun, SecondSaveAppendsAfterTheFirstBlock) {
  QuickInstall install;
  const ProgramRun first = install.Run({"--batch"}, SoftwareAdapter("fifo:8", "modeled"));
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  const ProgramRun second = install.Run({"--batch"}, SoftwareAdapter("lru:12", "modeled"));
  ASSERT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_EQ(ReadFile(install.ReportFile()), first.Out + second.Out);
}

TEST(E2eBatchRun, WithoutAnyAdapterEndsWithTheFatalMessage) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["ARDENTIS_ADAPTERS"] = "none";
  const ProgramRun run = install.Run({"--batch"}, environment);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find("Could not find any compatible Direct3D\ndevices.\n\nThis sample will "
                         "now exit."),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(std::filesystem::exists(install.ReportFile()));
}

TEST(E2eBatchRun, ChosenAdapterIsMeasuredAfterTheAdapterMessage) {
  QuickInstall install;
  Environment environment = SoftwareAdapter("fifo:16", "modeled");
  environment["ARDENTIS_ADAPTERS"] = "software,software";
  const ProgramRun run = install.Run({"--batch", "--adapter", "1"}, environment);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("You have changed target video-adapter."), std::string::npos) << run.Err;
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
    ::testing::Values(Usage{"UnknownOption", {"--frobnicate"}, "software"},
                      Usage{"TimeoutWithoutValue", {"--batch", "--timeout"}, "software"},
                      Usage{"AdapterWithoutBatch", {"--adapter", "0"}, "software"},
                      // Adapter 1 does not exist with one adapter.
                      Usage{"NoSuchAdapter", {"--batch", "--adapter", "1"}, "software"}),
    [](const ::testing::TestParamInfo<Usage>& testInfo) { return testInfo.param.Name; });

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

TEST(E2eInformation, HelpAndVersionGoToStandardOutput) {
  QuickInstall install;
  const ProgramRun help = install.Run({"--help"}, {});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("--batch"), std::string::npos);
  const ProgramRun version = install.Run({"--version"}, {});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("ardentis ", 0), 0u);
}

}  // namespace
