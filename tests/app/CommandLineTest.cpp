// The program's command line.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"

namespace {

using ardentis::app::ParseCommandLine;
using ardentis::app::TRunMode;

// A command line that must be accepted, with the options it must give. Adapter and report use -1
// and an empty text for "not given", and most rows leave the report out and get its default.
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

// Values may follow as a separate argument or after an equals sign, and options may stand in any
// order, even before the mode they belong to. Without a mode option the program opens its window,
// and without --timeout the limit is 600 seconds. The row with 2147483 is the largest timeout
// accepted.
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
                 "out/r.txt"},
        GoodLine{{"--print-settings"}, TRunMode::PrintSettings, -1, 600}));

// Unlike --json or --plot, the settings file is also allowed without any mode option, as the first
// row shows. Not giving it leaves the option empty instead of holding an empty name.
TEST(CommandLineSettings, NamesTheFileInTheModesThatReadSettings) {
  for (const auto& [args, mode] : std::vector<std::pair<std::vector<std::string>, TRunMode>>{
           {{"--settings", "my.ini"}, TRunMode::Window},
           {{"--batch", "--settings=my.ini"}, TRunMode::Batch},
           {{"--settings", "my.ini", "--print-settings"}, TRunMode::PrintSettings}}) {
    const auto result = ParseCommandLine(args);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Options.Mode, mode);
    EXPECT_EQ(result.Options.SettingsFile, "my.ini");
  }
  EXPECT_FALSE(ParseCommandLine({"--batch"}).Options.SettingsFile.has_value());
}

// --mesh is the option that may be repeated. The files keep their order, and a.obj named twice
// stays in the list twice. --tune takes no value, so the argument after it is read as the next
// option.
TEST(CommandLineMeshes, TakesEveryMeshInOrderAndTuneAsASwitch) {
  const auto result =
      ParseCommandLine({"--batch", "--mesh", "a.obj", "--tune", "--mesh=b.glb", "--mesh", "a.obj"});
  ASSERT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.Options.MeshFiles, (std::vector<std::string>{"a.obj", "b.glb", "a.obj"}));
  EXPECT_TRUE(result.Options.Tune);
  EXPECT_FALSE(ParseCommandLine({"--batch"}).Options.Tune);
}

// The texts users and scripts see for the faults of a command line.
struct ErrorCase {
  std::vector<std::string> Args;
  // Compared letter by letter, so a change of wording has to be made here as well.
  const char* Error;
};

// A missing value, an empty one and an unusable one are told apart: --adapter without a value
// "needs a number", while "one" is quoted back together with the accepted form. For file options
// an empty value counts as missing. Control characters are written as an escape, so the byte 1B in
// an option reaches the terminal as the four characters \x1B.
TEST(CommandLineErrors, SayWhatIsWrong) {
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {{"--frobnicate"}, "unknown option '--frobnicate'"},
           {{"file.txt"}, "unexpected argument 'file.txt'"},
           {{"-\x1b"}, "unknown option '-\\x1B'"},
           {{"--help=yes"}, "option --help takes no value"},
           {{"--batch", "--list-adapters"},
            "option --list-adapters cannot be combined with another mode"},
           {{"--batch", "--adapter"}, "option --adapter needs a number"},
           {{"--batch", "--timeout"}, "option --timeout needs a number of seconds"},
           {{"--batch", "--settings="}, "option --settings needs a file name"},
           {{"--batch", "--adapter", "one"},
            "option --adapter needs an adapter number (0, 1, ...), not 'one'"},
           {{"--batch", "--timeout", "0"},
            "option --timeout needs whole seconds from 1 to 2147483, not '0'"},
           {{"--batch", "--plot", "a.gif"},
            "option --plot needs a .png or .svg file name, not 'a.gif'"},
           {{"--batch", "--json", "a", "--json", "b"}, "option --json given twice"},
           {{"--timeout", "5"}, "option --timeout goes with --batch"},
           {{"--list-adapters", "--report", "r.txt"},
            "option --report goes with the window or --batch"},
           {{"--version", "--settings", "s.ini"},
            "option --settings goes with the window, --batch or --print-settings"},
           {{"--batch", "--mesh"}, "option --mesh needs a file name"},
           {{"--batch", "--mesh="}, "option --mesh needs a file name"},
           {{"--mesh", "a.obj"}, "option --mesh goes with --batch"},
           {{"--batch", "--tune"}, "option --tune goes with --mesh"},
           {{"--batch", "--mesh", "a.obj", "--tune=yes"}, "option --tune takes no value"},
           {{"--batch", "--mesh", "a.obj", "--tune", "--tune"}, "option --tune given twice"},
       }) {
    const auto result = ParseCommandLine(c.Args);
    EXPECT_FALSE(result.Ok) << c.Error;
    EXPECT_EQ(result.Error, c.Error);
  }
}

// Command lines that must be refused with some reason. The exact wording is left to the table of
// error texts, so a row can be added here without fixing its message.
class BadCommandLine : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsBadUsageWithAReason) {
  const auto result = ParseCommandLine(GetParam());
  EXPECT_FALSE(result.Ok);
  EXPECT_FALSE(result.Error.empty());
}

// Many rows sit right beside an accepted one: 2147484 is one above the largest timeout and 0 one
// below the smallest, and --adapter is fine with --batch but not alone. Giving an option twice is
// refused even for --batch itself, and short options cannot be run together as in -hx.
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
        std::vector<std::string>{"--batch", "--json", "a", "--json", "b"},
        std::vector<std::string>{"--print-settings", "--batch"},
        std::vector<std::string>{"--print-settings=yes"},
        std::vector<std::string>{"--print-settings", "--report", "r.txt"},
        std::vector<std::string>{"--batch", "--settings"},
        std::vector<std::string>{"--settings", "a.ini", "--settings", "b.ini"},
        std::vector<std::string>{"--list-adapters", "--settings", "a.ini"}));

TEST(CommandLineJson, TakesTheFileWithBatch) {
  // The option may stand before or after --batch, which means that whether it fits the mode can
  // only be decided once all arguments have been read.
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
  // The ending decides whether the file is accepted, in capitals or small letters, so Curves.SVG
  // passes and the name keeps its spelling. Only the last ending counts: a.b.svg is an svg file.
  for (const auto& [args, file] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--batch", "--plot", "curves.png"}, "curves.png"},
           {{"--plot=out/Curves.SVG", "--batch"}, "out/Curves.SVG"},
           {{"--batch", "--adapter", "1", "--plot", "/tmp/a.b.svg"}, "/tmp/a.b.svg"}}) {
    const auto result = ParseCommandLine(args);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Options.PlotFile.value_or(""), file);
  }
  EXPECT_FALSE(ParseCommandLine({"--batch"}).Options.PlotFile.has_value());
  // The ending must belong to the file name itself. In dir.png/curves it belongs to the directory,
  // and out/.png has no name before the dot, so both are refused, like a name without an ending.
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
    // The last argument is enough to tell most of these rows apart when one fails.
    EXPECT_FALSE(result.Ok) << args.back();
    EXPECT_FALSE(result.Error.empty());
  }
}

// Help with nothing set in the environment, or with the given variables.
std::string Usage(std::map<std::string, std::string> environment = {}) {
  ardentis::app::THelpFacts facts;
  // Replaces the look-up in the process's real environment, so the help text does not depend on
  // the machine that runs the tests. The map is captured by value and stays with the function; a
  // name that is not in it counts as not set, which is different from set to an empty text.
  facts.Environment = [environment](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  return ardentis::app::UsageText("ardentis", facts);
}

TEST(CommandLineUsage, NamesEveryOption) {
  const std::string usage = Usage();
  // Some entries include the value's name or the short form, so the way an option is written in
  // the help is checked along with its presence.
  for (const char* option : {"--batch", "--adapter", "--timeout", "--report", "--json", "--plot",
                             "--list-adapters", "-h, --help", "--version", "--settings FILE",
                             "--print-settings", "--mesh FILE", "--tune"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Options of one mode say which, from the mode set of their table entry.
  for (const char* option : {"--adapter N", "--timeout S", "--json FILE", "--plot FILE"}) {
    // The two blanks before the name find the option's own entry and pass over places where
    // another text mentions it.
    const std::size_t line = usage.find(std::string("  ") + option);
    ASSERT_NE(line, std::string::npos) << option;
    // The position found includes the two leading blanks, so adding 20 leads to the column where
    // the description starts. "  --adapter N" takes 13 characters and is padded to that column.
    // The 14 characters compared are the length of "with --batch: ".
    EXPECT_EQ(usage.substr(line + 20, 14), "with --batch: ") << option;
  }
}

TEST(CommandLineUsage, NamesEveryEnvironmentVariableWithItsValues) {
  const std::string usage = Usage();
  // Names, accepted values and defaults are looked for anywhere in the text; whether a value
  // stands beside its variable is not checked here.
  for (const char* text :
       {"ARDENTIS_ADAPTERS", "gl,software", "none", "ARDENTIS_CLOCK", "real", "modeled[:START_MS]",
        "ARDENTIS_SOFTWARE_VCACHE", "fifo:N", "lru:N", "1 to 256", "fifo:16", "profile:FILE.json",
        "ARDENTIS_MEDIA_PATH", "Media/", "QT_QPA_PLATFORM", "offscreen"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
}

// Beside each variable's default, what is in force: the value set (echoed safely), or the
// default.
TEST(CommandLineUsage, ShowsTheValueInForceOfEachVariable) {
  const std::string usage =
      Usage({{"ARDENTIS_SOFTWARE_VCACHE", "lru:24"}, {"ARDENTIS_CLOCK", "modeled\x1b"}});
  // Cuts out what the help says for one variable. The two blanks before and the blank after the
  // name find its entry and not a mention or a longer name. The next "in force: " belongs to it as
  // long as every entry has one, and the cut ends before the line feed.
  auto inForce = [&](const std::string& variable) {
    const std::size_t start = usage.find("  " + variable + " ");
    const std::size_t line = usage.find("in force: ", start);
    return usage.substr(line, usage.find('\n', line) - line);
  };
  EXPECT_EQ(inForce("ARDENTIS_SOFTWARE_VCACHE"), "in force: 'lru:24'");
  // The value comes from the environment and may hold control characters. It is shown with the
  // same kind of escape as in the error texts, so printing the help cannot send such a character
  // to the terminal.
  EXPECT_EQ(inForce("ARDENTIS_CLOCK"), "in force: 'modeled\\x1B'");
  EXPECT_EQ(inForce("ARDENTIS_ADAPTERS"), "in force: the default (not set)");
  EXPECT_EQ(inForce("QT_QPA_PLATFORM"), "in force: the default (not set)");
}

TEST(CommandLineUsage, FitsAnEightyColumnTerminal) {
  // One variable is set, so a line with a quoted value is measured as well as those with the
  // default.
  const std::string usage = Usage({{"ARDENTIS_ADAPTERS", "software"}});
  std::size_t start = 0;
  // Walks the text line by line. The last line has to end in a line feed too, or the search finds
  // no end and the test stops.
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the text ends in a line feed";
    // The line feed is not counted, so exactly 80 characters still pass. An empty line has width
    // 0.
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    // Steps over the line feed, so each round moves forward, and after the last one the start
    // equals the size and the loop ends.
    start = end + 1;
  }
}

}  // namespace
