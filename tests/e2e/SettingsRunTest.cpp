// The program as a user runs it with settings files: where they are looked for, what
// --print-settings shows, what batch mode does with a setting that never lets the detection
// end, and where an installed program keeps its report.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchRun.h"

namespace {

namespace fs = std::filesystem;

using ardentis::e2e::Environment;
using ardentis::e2e::ProgramInstall;
using ardentis::e2e::ProgramPlace;
using ardentis::e2e::ProgramRun;
using ardentis::e2e::ReadFile;
using ardentis::e2e::WithCrLf;

// Runs the program in a fresh install for each test and checks its exit code, standard output,
// standard error and report file against exact text. The tests put settings files where the
// install says they belong, start the program in the environment built here, then read single
// values back out of the `--print-settings` text or look for the report. A file must be written
// before the run that is to see it. Exit status 0 goes with a value that is replaced under a
// warning, status 2 with settings the program refuses to start on.
Environment SoftwareAdapter() {
  return {{"ARDENTIS_ADAPTERS", "software"}, {"ARDENTIS_SOFTWARE_VCACHE", "fifo:16"},
          {"ARDENTIS_CLOCK", "modeled"},     {"QT_QPA_PLATFORM", "offscreen"},
          {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_RUNTIME_DIR", std::nullopt}};
}

// The parent folders are made first, since opening a stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file before the
// program starts; binary mode keeps the line ends as given.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The value of a key as --print-settings prints it.
std::string Printed(const std::string& out, const std::string& key) {
  // The leading newline ties the match to the start of a line, so `Time` is not found inside a
  // longer key. A key on the very first line would be missed, and one that stands in two sections,
  // such as `EveryNFrames`, gives the first section's value.
  const std::size_t line = out.find("\n" + key + "=");
  if (line == std::string::npos) {
    return "(missing)";
  }
  // Skips the newline, the key and the equals sign: for "\nTime=7\n" found at 0, the value starts
  // at 0 + 4 + 2 = 6 and the next newline at 7 leaves one character. Without a closing newline the
  // rest of the text is returned.
  const std::size_t value = line + key.size() + 2;
  return out.substr(value, out.find('\n', value) - value);
}

// One case of the search order. `Files` holds member functions rather than paths, because the
// paths depend on the install that each test creates for itself.
struct Place {
  const char* Name;
  // The files the test makes, each with its own NumVertices; the one expected to be read.
  std::vector<fs::path (ProgramInstall::*)() const> Files;
  // Independent of `Files`: those are still written, so the named file has rivals to win over.
  bool Named;  // --settings names a file of its own, which wins over all
  std::string Expected;
};

class E2eSettingsPlaces : public ::testing::TestWithParam<Place> {};

TEST_P(E2eSettingsPlaces, TheFirstFoundIsReadAlone) {
  const Place& place = GetParam();
  ProgramInstall install;
  // Each file sets its own fan size, and only the first sets the intro's length, so that a
  // merge would show.
  int vertices = 10;
  for (const auto file : place.Files) {
    // The first file gets 10 and the `Time` line, the next ones 11 and 12 without it. `Files` must
    // therefore list the expected winner first, unless `Named` is set.
    const std::string time = vertices == 10 ? "Time=7\n" : "";
    Write((install.*file)(), "[Intro]\nNumVertices=" + std::to_string(vertices) + "\n" + time);
    ++vertices;
  }
  std::vector<std::string> args{"--print-settings"};
  const fs::path named = install.Root() / "named.ini";
  if (place.Named) {
    Write(named, "[Intro]\nNumVertices=99\n");
    args.insert(args.end(), {"--settings", named.string()});
  }
  const ProgramRun run = install.Run(args, SoftwareAdapter());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  // Any word other than the three tested here, such as "beside", stands for the file beside the
  // program.
  const fs::path expected = place.Expected == "named"    ? named
                            : place.Expected == "user"   ? install.UserSettingsFile()
                            : place.Expected == "system" ? install.SystemSettingsFile()
                                                         : install.SettingsFile();
  EXPECT_NE(run.Out.find("; The settings in force, read from " + expected.string() + "\n"),
            std::string::npos)
      << run.Out;
  // The named file sets no `Time`, so 3 must come from the built-in settings; a 7 here would mean
  // that the first of the other files had been merged in.
  EXPECT_EQ(Printed(run.Out, "NumVertices"), place.Named ? "99" : "10");
  EXPECT_EQ(Printed(run.Out, "Time"), place.Named ? "3" : "7");
}

INSTANTIATE_TEST_SUITE_P(
    Order, E2eSettingsPlaces,
    ::testing::Values(Place{"UserConfigFirst",
                            {&ProgramInstall::UserSettingsFile, &ProgramInstall::SystemSettingsFile,
                             &ProgramInstall::SettingsFile},
                            false,
                            "user"},
                      Place{"SystemBeforeBesideTheProgram",
                            {&ProgramInstall::SystemSettingsFile, &ProgramInstall::SettingsFile},
                            false,
                            "system"},
                      Place{
                          "BesideTheProgramLast", {&ProgramInstall::SettingsFile}, false, "beside"},
                      Place{"SettingsOptionOverAll",
                            {&ProgramInstall::UserSettingsFile, &ProgramInstall::SettingsFile},
                            true,
                            "named"}),
    [](const ::testing::TestParamInfo<Place>& testInfo) { return testInfo.param.Name; });

TEST(E2eSettings, PrintSettingsShowsTheBuiltInSettingsAndWhereItLooked) {
  ProgramInstall install;
  const ProgramRun run = install.Run({"--print-settings"}, SoftwareAdapter());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The cut falls on the newline just before the first section header. As the expected text itself
  // ends in a newline, a blank line has to separate the list of places from the sections.
  EXPECT_EQ(run.Out.substr(0, run.Out.find("\n[")),
            "; The built-in settings: no settings file was found.\n"
            "; Looked for, in this order:\n"
            ";   " +
                install.UserSettingsFile().string() + "\n" + ";   " +
                install.SystemSettingsFile().string() + "\n" + ";   " +
                install.SettingsFile().string() + "\n");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"NumVertices", "160"}, {"DesiredFPS", "300"}, {"Debug", "1"}}) {
    EXPECT_EQ(Printed(run.Out, key), value) << key;
  }
}

TEST(E2eSettings, AnOutOfRangeValueGivesOneWarningAndTheValueInForce) {
  ProgramInstall install;
  install.WriteSettings("[Intro]\r\nNumVertices=-5\r\n");
  const ProgramRun run = install.Run({"--print-settings"}, SoftwareAdapter());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Comparing the whole of standard error also proves that the warning comes once.
  EXPECT_EQ(run.Err, "ardentis: " + install.SettingsFile().string() +
                         ": [Intro] NumVertices=-5 is out of range 3..65536; using 160\n");
  EXPECT_EQ(Printed(run.Out, "NumVertices"), "160");
}

TEST(E2eSettings, ASettingsFileThatCannotBeReadIsBadUsage) {
  ProgramInstall install;
  const fs::path missing = install.Root() / "missing.ini";
  // Both spellings of the option, and both modes, must give the same message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--batch", "--settings", missing.string()},
        std::vector<std::string>{"--print-settings", "--settings=" + missing.string()}}) {
    const ProgramRun run = install.Run(args, SoftwareAdapter());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "ardentis: --settings " + missing.string() + ": there is no such file\n");
  }
  const ProgramRun folder =
      install.Run({"--batch", "--settings", install.Root().string()}, SoftwareAdapter());
  EXPECT_EQ(folder.ExitCode, 2);
  EXPECT_EQ(folder.Err,
            "ardentis: --settings " + install.Root().string() + ": it is not a regular file\n");
  // Holds for all three runs above, since they share the install.
  EXPECT_FALSE(fs::exists(install.ReportFile()));
}

struct Endless {
  const char* Name;
  const char* Settings;
  // The middle of the expected message, between the file's path and the closing words about
  // `--batch`.
  const char* Warning;
};

class E2eEndlessSetting : public ::testing::TestWithParam<Endless> {};

// The detection would never end: batch mode says why and does not start.
TEST_P(E2eEndlessSetting, BatchRefusesItBeforeItStarts) {
  ProgramInstall install;
  install.WriteSettings(GetParam().Settings);
  // A detection that did start with these settings would not end by itself, hence the explicit
  // guard time.
  const ProgramRun run = install.Run({"--batch"}, SoftwareAdapter(), /*guardSeconds=*/60);
  EXPECT_EQ(run.ExitCode, 2) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "ardentis: " + install.SettingsFile().string() + ": " + GetParam().Warning +
                         "; --batch does not start\n");
  EXPECT_FALSE(fs::exists(install.ReportFile()));
}

// The zeros lie just outside their ranges, and the message repeats the value as the file spells
// it: 1e30, not a converted number.
INSTANTIATE_TEST_SUITE_P(
    Settings, E2eEndlessSetting,
    ::testing::Values(
        Endless{"AdjustWindowOfNoFrames", "[Adjust]\nEveryNFrames=0\n",
                "[Adjust] EveryNFrames=0 is out of range 1..2147483: the load adjustment never "
                "ends"},
        Endless{"TestWindowOfNoFrames", "[Test]\nEveryNFrames=0\n",
                "[Test] EveryNFrames=0 is out of range 1..2147483: the size sweep never ends"},
        Endless{"NoFrameRateBelowZero", "[Adjust]\nDesiredFPS=0\n",
                "[Adjust] DesiredFPS=0 is out of range above 0: the load adjustment never ends"},
        Endless{"IntroLongerThanTheCounter", "[Intro]\nTime=1e30\n",
                "[Intro] Time=1e30 is out of range 0.001..4294967: the intro never ends"}),
    [](const ::testing::TestParamInfo<Endless>& testInfo) { return testInfo.param.Name; });

// Installed, the program keeps its report in the user's data folder even where it could
// write beside itself.
TEST(E2eSettings, AnInstalledProgramSavesInTheUsersDataFolder) {
  ProgramInstall install(ProgramPlace::Installed);
  install.WriteSettings(
      "[Intro]\r\nTime=0.2\r\nStartDistance=100\r\n"
      "[Adjust]\r\nDesiredFPS=1000\r\nEveryNFrames=5\r\n"
      "[Test]\r\nEveryNFrames=5\r\n");
  // The test does not create this folder, so the program has to make the path down to its report.
  const fs::path data = install.Root() / "data";
  Environment environment = SoftwareAdapter();
  environment["XDG_DATA_HOME"] = data.string();
  const ProgramRun run = install.Run({"--batch"}, environment);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_FALSE(fs::exists(install.ReportFile()));
  EXPECT_EQ(ReadFile(data / "ardentis" / "VCache_Report.txt"), WithCrLf(run.Out));
}

}  // namespace
