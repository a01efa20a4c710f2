// The program's command line.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"

namespace {

using ardentis::app::ParseCommandLine;
using ardentis::app::TRunMode;

struct GoodLine {
  std::vector<std::string> Args;
  TRunMode Mode;
  int Adapter;  // -1: none
  int Timeout;
  const char* Report = "";  // "": none
};

class GoodCommandLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodCommandLine, Parses) {
  const auto result = ParseCommandLine(GetParam().Args);
  ASSERT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.Options.Mode, GetParam().Mode);
  EXPECT_EQ(result.Options.Adapter.value_or(-1), GetParam().Adapter);
  EXPECT_EQ(result.Options.TimeoutSeconds, GetParam().Timeout);
  EXPECT_EQ(result.Options.ReportFile.value_or(""), GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GoodCommandLine,
    ::testing::Values(
        GoodLine{{}, TRunMode::Window, -1, 600}, GoodLine{{"--batch"}, TRunMode::Batch, -1, 600},
        GoodLine{{"--batch", "--adapter", "1"}, TRunMode::Batch, 1, 600},
        GoodLine{{"--adapter=0", "--batch"}, TRunMode::Batch, 0, 600},
        GoodLine{{"--batch", "--timeout", "30", "--adapter", "2"}, TRunMode::Batch, 2, 30},
        GoodLine{{"--batch", "--timeout=2147483"}, TRunMode::Batch, -1, 2147483},
        GoodLine{{"--list-adapters"}, TRunMode::ListAdapters, -1, 600},
        GoodLine{{"--help"}, TRunMode::Help, -1, 600}, GoodLine{{"-h"}, TRunMode::Help, -1, 600},
        GoodLine{{"--version"}, TRunMode::Version, -1, 600},
        GoodLine{{"--report", "r.txt"}, TRunMode::Window, -1, 600, "r.txt"},
        GoodLine{{"--batch", "--report=out/r.txt", "--adapter", "1"},
                 TRunMode::Batch,
                 1,
                 600,
                 "out/r.txt"}));

class BadCommandLine : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsBadUsageWithAReason) {
  const auto result = ParseCommandLine(GetParam());
  EXPECT_FALSE(result.Ok);
  EXPECT_FALSE(result.Error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    ::testing::Values(
        std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"-x"},
        std::vector<std::string>{"file.txt"}, std::vector<std::string>{"--batch", "--adapter"},
        std::vector<std::string>{"--batch", "--adapter", "-1"},
        std::vector<std::string>{"--batch", "--adapter", "one"},
        std::vector<std::string>{"--batch", "--adapter", "1", "--adapter", "2"},
        std::vector<std::string>{"--batch", "--timeout", "0"},
        std::vector<std::string>{"--batch", "--timeout", "2147484"},
        std::vector<std::string>{"--batch", "--timeout", "1.5"},
        std::vector<std::string>{"--adapter", "1"}, std::vector<std::string>{"--timeout", "5"},
        std::vector<std::string>{"--batch", "--batch"},
        std::vector<std::string>{"--batch", "--list-adapters"},
        std::vector<std::string>{"--help=yes"}, std::vector<std::string>{"--batch", "--report"},
        std::vector<std::string>{"--batch", "--report="},
        std::vector<std::string>{"--report", "a", "--report", "b"},
        std::vector<std::string>{"--list-adapters", "--report", "r.txt"},
        std::vector<std::string>{"-h", "--version"}, std::vector<std::string>{"-hx"},
        std::vector<std::string>{"--json", "out.json"},
        std::vector<std::string>{"--batch", "--json"},
        std::vector<std::string>{"--batch", "--json="},
        std::vector<std::string>{"--batch", "--json", "a", "--json", "b"}));

TEST(CommandLineJson, TakesTheFileWithBatch) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--batch", "--json", "out.json"},
        std::vector<std::string>{"--json=out.json", "--batch"}}) {
    const auto result = ParseCommandLine(args);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Options.JsonPath, "out.json");
  }
  EXPECT_FALSE(ParseCommandLine({"--batch"}).Options.JsonPath.has_value());
}

TEST(CommandLinePlot, TakesAPictureFileWithBatchOnly) {
  for (const auto& [args, file] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--batch", "--plot", "curves.png"}, "curves.png"},
           {{"--plot=out/Curves.SVG", "--batch"}, "out/Curves.SVG"},
           {{"--batch", "--adapter", "1", "--plot", "/tmp/a.b.svg"}, "/tmp/a.b.svg"}}) {
    const auto result = ParseCommandLine(args);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Options.PlotFile.value_or(""), file);
  }
  EXPECT_FALSE(ParseCommandLine({"--batch"}).Options.PlotFile.has_value());
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--plot", "curves.png"},
                                             {"--batch", "--plot"},
                                             {"--batch", "--plot="},
                                             {"--batch", "--plot", "curves.jpg"},
                                             {"--batch", "--plot", "curves"},
                                             {"--batch", "--plot", "dir.png/curves"},
                                             {"--batch", "--plot", "out/.png"},
                                             {"--batch", "--plot", "a.png", "--plot", "b.png"}}) {
    const auto result = ParseCommandLine(args);
    EXPECT_FALSE(result.Ok) << args.back();
    EXPECT_FALSE(result.Error.empty());
  }
}

TEST(CommandLineUsage, NamesEveryOption) {
  const std::string usage = ardentis::app::UsageText("ardentis");
  for (const char* option : {"--batch", "--adapter", "--timeout", "--report", "--json", "--plot",
                             "--list-adapters", "-h, --help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(CommandLineUsage, NamesEveryEnvironmentVariableWithItsValues) {
  const std::string usage = ardentis::app::UsageText("ardentis");
  for (const char* text :
       {"ARDENTIS_ADAPTERS", "gl,software", "none", "ARDENTIS_CLOCK", "real", "modeled[:START_MS]",
        "ARDENTIS_SOFTWARE_VCACHE", "fifo:N", "lru:N", "1 to 256", "fifo:16", "ARDENTIS_MEDIA_PATH",
        "Media/", "QT_QPA_PLATFORM", "offscreen"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
}

TEST(CommandLineUsage, FitsAnEightyColumnTerminal) {
  const std::string usage = ardentis::app::UsageText("ardentis");
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the text ends in a line feed";
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
