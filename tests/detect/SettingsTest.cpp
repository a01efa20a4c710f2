/*
 * Covers the path of the settings from ini text to the global variables, and back to text. Most
 * checks are tables: a row gives a text and the values or problem lines expected, and the test
 * loads the text with a stated decimal separator, so neither files nor the locale are involved.
 * The file tests work in a temporary directory and add what can go wrong with a path: missing, too
 * large, a device, a FIFO. Because LoadSettings changes globals and resets nothing itself, the
 * fixtures restore the defaults before and after a test. The last tests cover the search order,
 * with the environment put back afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detect/IniFile.h"
#include "detect/Settings.h"
#include "support/NeedsPackage.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// With AddressSanitizer these two switch leak tracking off and on for the allocations made between
// them, so they must be used as a pair.
#define ARDENTIS_LSAN_DISABLE() __lsan_disable()
#define ARDENTIS_LSAN_ENABLE() __lsan_enable()
#else
// Without the sanitizer the macros are empty expressions that still take a semicolon like a call.
#define ARDENTIS_LSAN_DISABLE() ((void)0)
#define ARDENTIS_LSAN_ENABLE() ((void)0)
#endif

namespace {

// All nine settings at once, so a case states every value it expects.
struct Values {
  // The initial values repeat the built-in defaults on purpose as plain numbers: an expected value
  // of {} means that nothing changed, and a changed default in the program makes tests fail.
  std::int32_t NumVertices = 160;
  float StartDistance = 1.0f;
  float IntroTime = 3.0f;
  std::int32_t AdjustEveryNFrames = 20;
  float DesiredFPS = 300.0f;
  float TestDistance = 160.0f;
  std::int32_t TestEveryNFrames = 20;
  float Threshold = 3.0f;
  bool Debug = true;

  // Compares field by field and the floats exactly, so a value converted with a small error does
  // not pass.
  bool operator==(const Values&) const = default;
};

// Fills Values by position, so the globals must be listed in the order of its fields. The several
// int32 and float fields would accept a swapped pair without an error.
Values CurrentSettings() {
  return {NumVertices,      StartDistance, IntroTime, AdjustEveryNFrames, DesiredFPS, TestDistance,
          TestEveryNFrames, Threshold,     Debug};
}

// Shows the nine values in a failed comparison, in field order; gtest would otherwise print the
// bytes of the struct.
void PrintTo(const Values& v, std::ostream* os) {
  *os << "{" << v.NumVertices << ", " << v.StartDistance << ", " << v.IntroTime << ", "
      << v.AdjustEveryNFrames << ", " << v.DesiredFPS << ", " << v.TestDistance << ", "
      << v.TestEveryNFrames << ", " << v.Threshold << ", " << v.Debug << "}";
}

struct SettingsCase {
  const char* name;
  std::string text;
  const char* separator;
  Values expected;
};

std::string Overlong() {
  // Cut after 2047 characters, the value is the zeros and 64; the junk is beyond the cut.
  return "[Intro]\nNumVertices=" + std::string(2045, '0') + "64junk\n";
}

// A value that cannot be used leaves its default, but range errors differ by key. An intro time
// below 0.001 is raised to 0.001, while 1e30 is kept. A window of 0 or -3 frames is kept, while
// 2147484 falls back to 20. A vertex count outside 3..65536 falls back to 160. A section that
// appears twice counts as one, so in FirstDuplicateWins the 77 under the second [intro] loses to
// the 64 as well.
const SettingsCase kSettingsCases[] = {
    {"Empty", "", ".", {}},
    {"CommaUnderPointLocale", "[Intro]\nTime=2,5\n", ".", {}},
    {"CommaUnderCommaLocale", "[Intro]\nTime=2,5\n", ",", {.IntroTime = 2.5f}},
    {"PointUnderCommaLocale", "[Intro]\nTime=2.5\n", ",", {}},
    {"HexZeroX", "[Intro]\nNumVertices=0x40\n", ".", {.NumVertices = 64}},
    {"HexUpperZeroX", "[Intro]\nNumVertices=0X40\n", ".", {.NumVertices = 64}},
    {"HexDollar", "[Intro]\nNumVertices=$40\n", ".", {.NumVertices = 64}},
    {"NotAnInteger", "[Intro]\nNumVertices=abc\n", ".", {}},
    {"TrailingJunk", "[Intro]\nNumVertices=64abc\n", ".", {}},
    {"EmptyValues", "[Intro]\nNumVertices=\nTime=\n[General]\nDebug=\n", ".", {}},
    {"TooFewVertices", "[Intro]\nNumVertices=2\n", ".", {}},
    {"FewestVertices", "[Intro]\nNumVertices=3\n", ".", {.NumVertices = 3}},
    {"MostVertices", "[Intro]\nNumVertices=65536\n", ".", {.NumVertices = 65536}},
    {"TooManyVertices", "[Intro]\nNumVertices=70000\n", ".", {}},
    {"NegativeVertices", "[Intro]\nNumVertices=-5\n", ".", {}},
    {"DebugZero", "[General]\nDebug=0\n", ".", {.Debug = false}},
    {"DebugTwo", "[General]\nDebug=2\n", ".", {.Debug = true}},
    {"DebugYes", "[General]\nDebug=yes\n", ".", {.Debug = true}},
    {"AdjustWindowOnly", "[Adjust]\nEveryNFrames=5\n", ".", {.AdjustEveryNFrames = 5}},
    {"TestWindowOnly", "[Test]\nEveryNFrames=7\n", ".", {.TestEveryNFrames = 7}},
    {"NonPositiveWindowsKept",
     "[Adjust]\nEveryNFrames=0\n[Test]\nEveryNFrames=-3\n",
     ".",
     {.AdjustEveryNFrames = 0, .TestEveryNFrames = -3}},
    {"WindowProductWouldOverflow",
     "[Adjust]\nEveryNFrames=2147484\n[Test]\nEveryNFrames=2147483\n",
     ".",
     {.TestEveryNFrames = 2147483}},
    {"ZeroIntroTimeIsTheShortest", "[Intro]\nTime=0\n", ".", {.IntroTime = 0.001f}},
    {"NegativeIntroTimeIsTheShortest", "[Intro]\nTime=-1\n", ".", {.IntroTime = 0.001f}},
    {"TinyIntroTimeIsTheShortest", "[Intro]\nTime=1e-30\n", ".", {.IntroTime = 0.001f}},
    {"LongestIntroTime", "[Intro]\nTime=4294967\n", ".", {.IntroTime = 4294967.0f}},
    {"EndlessIntroTimeKept", "[Intro]\nTime=1e30\n", ".", {.IntroTime = 1e30f}},
    {"NonPositiveDesiredFpsKept", "[Adjust]\nDesiredFPS=0\n", ".", {.DesiredFPS = 0.0f}},
    {"DesiredFpsAboveTheStartingRate", "[Adjust]\nDesiredFPS=5000\n", ".", {.DesiredFPS = 5000.0f}},
    {"CaseInsensitiveNames",
     "[iNTRO]\nnumvertices=64\n[GENERAL]\nDEBUG=0\n",
     ".",
     {.NumVertices = 64, .Debug = false}},
    {"Comments",
     "; [General]\n[Intro]\n;NumVertices=64\n  # Time=9\nStartDistance=2\n",
     ".",
     {.StartDistance = 2.0f}},
    {"FirstDuplicateWins",
     "[Intro]\nNumVertices=64\nNumVertices=99\n[Test]\n[intro]\nNumVertices=77\n",
     ".",
     {.NumVertices = 64}},
    {"LineWithoutEqualsIsNoKey",
     "[Intro]\nNumVertices\nNumVertices=64\n",
     ".",
     {.NumVertices = 64}},
    {"KeysBeforeAnySection", "NumVertices=64\n[Intro]\n", ".", {}},
    {"Blanks",
     "  [ Intro ]  \n\t NumVertices \t=\t 64  \n Time =  1,5 \n",
     ",",
     {.NumVertices = 64, .IntroTime = 1.5f}},
    {"ByteOrderMarkAndCrLf",
     "\xEF\xBB\xBF[Intro]\r\nNumVertices=64\r\n[Test]\r\nDistance=10\r\n",
     ".",
     {.NumVertices = 64, .TestDistance = 10.0f}},
    {"OverlongValueIsCut", Overlong(), ".", {.NumVertices = 64}},
    {"SignsAndExponents",
     "[Intro]\nStartDistance=-2.5\n[Adjust]\nDesiredFPS=1.5e3\n[Test]\nDistance=+1E2\n"
     "Threshold=25e-1\n",
     ".",
     {.StartDistance = -2.5f, .DesiredFPS = 1500.0f, .TestDistance = 100.0f, .Threshold = 2.5f}},
    {"InfinityAndNanRejected", "[Test]\nDistance=inf\nThreshold=nan\n", ".", {}},
    {"BeyondFloatRangeRejected", "[Test]\nDistance=1e39\n", ".", {}},
    {"AllKeys",
     "[Intro]\nNumVertices=32\nStartDistance=2\nTime=4\n[Adjust]\nEveryNFrames=10\n"
     "DesiredFPS=60\n[Test]\nDistance=80\nEveryNFrames=30\nThreshold=0.25\n[General]\nDebug=0\n",
     ".",
     {32, 2.0f, 4.0f, 10, 60.0f, 80.0f, 30, 0.25f, false}},
};

class SettingsTest : public testing::TestWithParam<SettingsCase> {
 protected:
  // The settings are globals, so a test starts from the defaults and also leaves them behind for
  // tests without this fixture.
  void SetUp() override { RestoreDefaultSettings(); }
  void TearDown() override { RestoreDefaultSettings(); }
};

TEST_P(SettingsTest, LoadsTheValuesOfTheFile) {
  const SettingsCase& c = GetParam();
  LoadSettings(TIniFile::FromText(c.text, c.separator));
  EXPECT_EQ(CurrentSettings(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsTest, testing::ValuesIn(kSettingsCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SettingsDefaults, DemoConstants) {
  EXPECT_EQ(DemoDistance, 15.0f);
  EXPECT_EQ(DemoTime, 3.0f);
}

// An empty optional says that the text must be refused.
struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;
};

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, Converts) {
  // A start value that no row expects, so a conversion that reports success without storing a
  // result is noticed.
  std::int32_t value = 12345;
  bool ok = ParseIniInteger(GetParam().text, value);
  // The row decides which outcome is right. What a refused text leaves in value is not checked.
  ASSERT_EQ(ok, GetParam().value.has_value());
  if (ok) {
    EXPECT_EQ(value, *GetParam().value);
  }
}

// Hexadecimal is read as a 32-bit pattern, so 0xffffffff is -1, while decimal must lie in the
// signed range and 2147483648 is refused. The size of the number counts, not its digits:
// 0x000000010 has nine and is 16, 0x100000000 needs 33 bits. A sign before a hexadecimal prefix is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, IniIntegerTest,
    testing::Values(IntegerCase{"0", 0}, IntegerCase{"+17", 17}, IntegerCase{"-17", -17},
                    IntegerCase{"007", 7}, IntegerCase{"2147483647", 2147483647},
                    IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"2147483648", {}},
                    IntegerCase{"-2147483649", {}}, IntegerCase{"99999999999999999999", {}},
                    IntegerCase{"0xffffffff", -1}, IntegerCase{"$7FFFFFFF", 2147483647},
                    IntegerCase{"0x000000010", 16}, IntegerCase{"0x100000000", {}},
                    IntegerCase{"0x", {}}, IntegerCase{"$", {}}, IntegerCase{"-0x10", {}},
                    IntegerCase{"0x1g", {}}, IntegerCase{"", {}}, IntegerCase{"-", {}},
                    IntegerCase{"1 2", {}}, IntegerCase{"1.0", {}}));

// The separator is a string because a locale's separator may take more than one byte, as the
// two-byte one in the table does.
struct FloatCase {
  const char* text;
  const char* separator;
  std::optional<float> value;
};

class IniFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(IniFloatTest, Converts) {
  float value = 12345.0f;
  bool ok = ParseIniFloat(GetParam().text, GetParam().separator, value);
  ASSERT_EQ(ok, GetParam().value.has_value());
  if (ok) {
    EXPECT_EQ(value, *GetParam().value);
  }
}

// The two-byte separator row splits its literal because the 5 would otherwise be read as part of
// the hexadecimal escape. Under a comma the point is refused, not taken as a second choice. Too
// small a number becomes 0, too large a one is refused: 3.4028235e38 rounds to FLT_MAX,
// 3.4028236e38 lies beyond the point where rounding would still reach it.
INSTANTIATE_TEST_SUITE_P(
    Texts, IniFloatTest,
    testing::Values(FloatCase{"2.5", ".", 2.5f}, FloatCase{"2,5", ",", 2.5f},
                    FloatCase{"2,5", ".", {}}, FloatCase{"2.5", ",", {}},
                    FloatCase{"1.5", "\xD9\xAB", {}},
                    FloatCase{"1\xD9\xAB"
                              "5",
                              "\xD9\xAB", 1.5f},
                    FloatCase{".5", ".", 0.5f}, FloatCase{"5.", ".", 5.0f}, FloatCase{".", ".", {}},
                    FloatCase{"-0.1", ".", -0.1f}, FloatCase{"1e-2", ".", 0.01f},
                    FloatCase{"1e", ".", {}}, FloatCase{"e5", ".", {}}, FloatCase{"0x10", ".", {}},
                    FloatCase{"INF", ".", {}}, FloatCase{"nan", ".", {}},
                    FloatCase{"1e-400", ".", 0.0f}, FloatCase{"1e400", ".", {}},
                    FloatCase{"3.4028235e38", ".", FLT_MAX}, FloatCase{"3.4028236e38", ".", {}},
                    FloatCase{"1 000", ".", {}}, FloatCase{"2.5", "", 2.5f}));

TEST(IniFileTest, ValueIsCutAfterItsLimit) {
  TIniFile ini = TIniFile::FromText("[S]\nK=" + std::string(3000, 'v') + "\n", ".");
  // The lookup uses lower case for a section and key written in upper case, so it also shows that
  // names match in any case.
  ASSERT_TRUE(ini.ReadString("s", "k").has_value());
  EXPECT_EQ(ini.ReadString("s", "k")->size(), TIniFile::kMaxValueLength);
}

TEST(IniFileTest, LastLineWithoutLineEndAndEqualsInValue) {
  TIniFile ini = TIniFile::FromText("[S]\nK = a=b", ".");
  // The first equals sign ends the key, so a later one belongs to the value. The missing line end
  // must not lose the last line.
  EXPECT_EQ(ini.ReadString("S", "K"), "a=b");
  EXPECT_EQ(ini.ReadString("S", "missing"), std::nullopt);
  EXPECT_EQ(ini.ReadString("T", "K"), std::nullopt);
}

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    RestoreDefaultSettings();
    dir_ =
        std::filesystem::temp_directory_path() / ("ardentis-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    RestoreDefaultSettings();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path Write(const std::string& text) {
    std::filesystem::path path = dir_ / "ardentis.ini";
    // The stream is a temporary that closes at the end of the statement, so the text is complete
    // on file when the path is returned. A second call replaces the first text.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(SettingsFileTest, ReadsAFile) {
  LoadSettings(Write("[Intro]\nNumVertices=64\n"));
  EXPECT_EQ(NumVertices, 64);
}

TEST_F(SettingsFileTest, MissingFileOrDirectoryKeepsDefaults) {
  NumVertices = 99;  // shows that nothing is reset either
  TIniFile missing(dir_ / "none.ini");
  EXPECT_FALSE(missing.FileRead());
  LoadSettings(dir_ / "none.ini");
  // Here the path is a directory, which also leaves the values alone.
  LoadSettings(dir_);
  EXPECT_EQ(CurrentSettings(), Values{.NumVertices = 99});
}

// Settings worth noticing: a file that is read changes NumVertices.
constexpr const char* kSomeSettings = "[Intro]\nNumVertices=64\n";

// Settings padded with comment lines to the given size.
std::string PaddedSettings(std::size_t size) {
  std::string text = kSomeSettings;
  while (text.size() < size) {
    // Each pass adds exactly this many bytes: a semicolon, the filler and a line end, or a lone
    // semicolon when one byte is left. The 23 bytes of settings padded to 104 get a line of 80 and
    // then a single semicolon.
    const std::size_t line = std::min<std::size_t>(size - text.size(), 80);
    text += ";" + std::string(line > 1 ? line - 2 : 0, 'x') + (line > 1 ? "\n" : "");
  }
  return text;
}

TEST_F(SettingsFileTest, AFileOfExactlyTheLimitIsRead) {
  const std::string text = PaddedSettings(TIniFile::kMaxFileBytes);
  // Confirms that the padding hit the limit exactly; a byte less would make the test prove less
  // than its name says.
  ASSERT_EQ(text.size(), TIniFile::kMaxFileBytes);
  EXPECT_EQ(LoadSettings(Write(text)).NotRead, "");
  EXPECT_EQ(NumVertices, 64);
}

// make receives the path of the settings file, which does not exist yet, and problem is the text
// expected in brackets in the warning.
struct NotReadCase {
  const char* name;
  // Puts something in the settings file's place.
  std::function<void(const std::filesystem::path& file)> make;
  const char* problem;
};

// Prints the name, as gtest cannot show the function in a readable form.
void PrintTo(const NotReadCase& c, std::ostream* os) {
  *os << c.name;
}

// /dev/zero has no end, so reading it until the end would not return; it is refused for its kind
// and not its size. The contents of the last two rows start with usable settings, so reading even
// the beginning of such a file would show up as NumVertices 64.
const NotReadCase kNotReadCases[] = {
    {"DevZero", [](const auto& file) { std::filesystem::create_symlink("/dev/zero", file); },
     "it is not a regular file"},
    {"Directory", [](const auto& file) { std::filesystem::create_directory(file); },
     "it is not a regular file"},
    {"OneByteOverTheLimit",
     [](const auto& file) {
       std::ofstream(file, std::ios::binary) << PaddedSettings(TIniFile::kMaxFileBytes + 1);
     },
     "it is larger than 1 MiB"},
    {"SparseGigabyte",
     [](const auto& file) {
       std::ofstream(file, std::ios::binary) << kSomeSettings;
       // Extends the file to 1 GiB with a hole, which takes almost no disk space on file systems
       // that support sparse files.
       std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
     },
     "it is larger than 1 MiB"},
};

class SettingsNotReadTest : public SettingsFileTest,
                            public testing::WithParamInterface<NotReadCase> {};

TEST_P(SettingsNotReadTest, LeavesTheDefaultsWithOneWarning) {
  const std::filesystem::path file = dir_ / "ardentis.ini";
  GetParam().make(file);
  const TSettingsLoad load = LoadSettings(file);
  // Compares all nine values, so a file that was read in part before it was refused would be
  // noticed.
  EXPECT_EQ(CurrentSettings(), Values{});
  // A file that was refused is not named as the source of the settings; its path appears in the
  // warning instead.
  EXPECT_EQ(load.File, "");
  EXPECT_EQ(load.NotRead, "the settings file " + file.string() + " is not read (" +
                              GetParam().problem + "); using the built-in settings");
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsNotReadTest, testing::ValuesIn(kNotReadCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Opening a FIFO for reading waits for a writer. Should the reader wait, a writer comes and
// hands it settings, so the test fails instead of hanging; a reader that never opens the FIFO
// never meets the writer.
TEST_F(SettingsFileTest, AFifoIsNeitherWaitedOnNorRead) {
  const std::filesystem::path file = dir_ / "ardentis.ini";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // Shared by the two threads, hence atomic; it tells the writer to stop when no reader came.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      // Opened without blocking for writing, a FIFO gives an error as long as nobody has it open
      // for reading. The loop can thus try again every 10 ms and still notice done, where a
      // blocking open could wait forever.
      const int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        // The result is stored just to satisfy compilers that warn about an ignored write; the
        // checks below show whether the settings arrived.
        [[maybe_unused]] const ssize_t written =
            write(fd, kSomeSettings, std::strlen(kSomeSettings));
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const std::string warning = LoadSettings(file).NotRead;
  // Must come before the join: a writer that found no reader leaves its loop through this flag
  // alone.
  done = true;
  writer.join();
  // Settings received through the FIFO would have set NumVertices to 64.
  EXPECT_EQ(CurrentSettings(), Values{});
  EXPECT_EQ(warning, "the settings file " + file.string() +
                         " is not read (it is not a regular file); using the built-in settings");
}

TEST_F(SettingsFileTest, AMissingFileGivesNoWarning) {
  // Two ways to be absent, the file itself and its whole directory. Both are normal and stay
  // silent, unlike something that exists but cannot be used.
  for (const std::filesystem::path& file :
       {dir_ / "ardentis.ini", dir_ / "no-such-directory" / "ardentis.ini"}) {
    const TSettingsLoad load = LoadSettings(file);
    EXPECT_EQ(load.File, "");
    EXPECT_EQ(load.NotRead, "");
    EXPECT_TRUE(load.Problems.empty());
  }
  EXPECT_EQ(CurrentSettings(), Values{});
}

// The separator comes from the locale the environment names. A comma locale is compiled
// into a scratch directory, as the machine may have none installed.
TEST_F(SettingsFileTest, DecimalSeparatorFollowsTheEnvironment) {
  std::string command =
      "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  ARDENTIS_NEED_PACKAGE(std::system(command.c_str()) == 0, "locales",
                        "cannot build a locale with a comma");
  const char* oldAll = std::getenv("LC_ALL");
  // A copy, because a later setenv may invalidate the pointer from getenv. From here on oldAll
  // serves just to tell whether the variable was set.
  std::string savedAll = oldAll ? oldAll : "";
  // The C library keeps a copy of LOCPATH for every locale it opens while it is set.
  ARDENTIS_LSAN_DISABLE();
  setenv("LOCPATH", dir_.c_str(), 1);
  // LC_ALL overrides the other locale variables, so the result does not depend on what the machine
  // sets for LC_NUMERIC or LANG.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::string separator = UserDecimalSeparator();
  std::filesystem::path path = Write("[Intro]\nTime=2,5\n");
  // Has to be built while the environment still names the comma locale. ReadFloat runs below after
  // the environment is restored and still reads 2,5 as 2.5, so the separator is settled here.
  TIniFile ini(path);
  setenv("LC_ALL", "C", 1);
  std::string cSeparator = UserDecimalSeparator();
  unsetenv("LOCPATH");
  ARDENTIS_LSAN_ENABLE();
  if (oldAll) {
    setenv("LC_ALL", savedAll.c_str(), 1);
  } else {
    // The variable is removed again when it was not set before, as an empty value would not be the
    // same state.
    unsetenv("LC_ALL");
  }

  EXPECT_EQ(separator, ",");
  EXPECT_EQ(ini.ReadFloat("Intro", "Time", 3.0f), 2.5f);
  EXPECT_EQ(cSeparator, ".");
}

// A value not taken as written gives one line that names the key, the value and what follows;
// a value that keeps the detection from ending is marked, and taken as written.
struct ProblemCase {
  const char* name;
  std::string text;
  std::string problem;
  // True for a value that is kept although the detection would then not end.
  bool endless;
  Values expected;
};

// The line tells which of three things follows. "using" with the default means the value was
// dropped, "using 0.001" that it was raised to the shortest time, and a text ending in "never
// ends" that it stays in force and is marked endless. The value is quoted as the file has it:
// 0x10001 is 65537, one above the limit, but is not converted in the message. Infinity and numbers
// beyond a float count as not a number.
const ProblemCase kProblemCases[] = {
    {"NegativeVertices",
     "[Intro]\nNumVertices=-5\n",
     "[Intro] NumVertices=-5 is out of range 3..65536; using 160",
     false,
     {}},
    {"TooManyVertices",
     "[Intro]\nNumVertices=0x10001\n",
     "[Intro] NumVertices=0x10001 is out of range 3..65536; using 160",
     false,
     {}},
    {"VerticesNotAnInteger",
     "[Intro]\nNumVertices=12.5\n",
     "[Intro] NumVertices=12.5 is not an integer; using 160",
     false,
     {}},
    {"EmptyValue",
     "[Intro]\nNumVertices=\n",
     "[Intro] NumVertices= has no value; using 160",
     false,
     {}},
    {"StartDistanceNaN",
     "[Intro]\nStartDistance=NaN\n",
     "[Intro] StartDistance=NaN is not a number; using 1",
     false,
     {}},
    {"CommaUnderPointLocale",
     "[Intro]\nTime=2,5\n",
     "[Intro] Time=2,5 is not a number; using 3",
     false,
     {}},
    {"ZeroIntroTime",
     "[Intro]\nTime=0\n",
     "[Intro] Time=0 is out of range 0.001..4294967; using 0.001",
     false,
     {.IntroTime = 0.001f}},
    {"EndlessIntro",
     "[Intro]\nTime=1e30\n",
     "[Intro] Time=1e30 is out of range 0.001..4294967: the intro never ends",
     true,
     {.IntroTime = 1e30f}},
    {"AdjustWindowOfNoFrames",
     "[Adjust]\nEveryNFrames=0\n",
     "[Adjust] EveryNFrames=0 is out of range 1..2147483: the load adjustment never ends",
     true,
     {.AdjustEveryNFrames = 0}},
    {"AdjustWindowTooLong",
     "[Adjust]\nEveryNFrames=2147484\n",
     "[Adjust] EveryNFrames=2147484 is out of range 1..2147483; using 20",
     false,
     {}},
    {"NoFrameRateBelowZero",
     "[Adjust]\nDesiredFPS=-60\n",
     "[Adjust] DesiredFPS=-60 is out of range above 0: the load adjustment never ends",
     true,
     {.DesiredFPS = -60.0f}},
    {"TestWindowNegative",
     "[Test]\nEveryNFrames=-3\n",
     "[Test] EveryNFrames=-3 is out of range 1..2147483: the size sweep never ends",
     true,
     {.TestEveryNFrames = -3}},
    {"DistanceInfinite",
     "[Test]\nDistance=inf\n",
     "[Test] Distance=inf is not a number; using 160",
     false,
     {}},
    {"ThresholdBeyondFloats",
     "[Test]\nThreshold=1e39\n",
     "[Test] Threshold=1e39 is not a number; using 3",
     false,
     {}},
    {"DebugMaybe",
     "[General]\nDebug=maybe\n",
     "[General] Debug=maybe is not an integer; using 1",
     false,
     {}},
    {"ControlCharactersEchoedSafely",
     "[General]\nDebug=\x1b[2J\n",
     "[General] Debug=\\x1B[2J is not an integer; using 1",
     false,
     {}},
};

class SettingsProblemTest : public testing::TestWithParam<ProblemCase> {
 protected:
  void SetUp() override { RestoreDefaultSettings(); }
  void TearDown() override { RestoreDefaultSettings(); }
};

TEST_P(SettingsProblemTest, GivesOneLineNamingKeyValueAndWhatFollows) {
  const ProblemCase& c = GetParam();
  const std::vector<TSettingProblem> problems = LoadSettings(TIniFile::FromText(c.text, "."));
  // An assertion that stops the test, because the next lines read the first element.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Text, c.problem);
  EXPECT_EQ(problems[0].Endless, c.endless);
  EXPECT_EQ(CurrentSettings(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsProblemTest, testing::ValuesIn(kProblemCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SettingsProblems, EveryKeyInRangeGivesNone) {
  RestoreDefaultSettings();
  // Vertices, time and the two windows sit on a limit of their range, which shows that the limits
  // belong to it. The negative or zero distances and threshold are accepted without a range, and
  // Debug may be a number other than 0 or 1.
  const std::vector<TSettingProblem> problems = LoadSettings(TIniFile::FromText(
      "[Intro]\nNumVertices=65536\nStartDistance=-2\nTime=0.001\n[Adjust]\nEveryNFrames=1\n"
      "DesiredFPS=5000\n[Test]\nDistance=0\nEveryNFrames=2147483\nThreshold=-1\n[General]\n"
      "Debug=2\n",
      "."));
  RestoreDefaultSettings();
  // Reports the text of each unexpected problem and goes on, which says more in a failure than a
  // wrong count would.
  for (const TSettingProblem& problem : problems) {
    ADD_FAILURE() << problem.Text;
  }
}

// A line the settings pass over gives one line naming where it is, what it holds and that it
// is ignored; the values the file sets stay as the reader read them.
struct PassedOverCase {
  const char* name;
  std::string text;
  // One entry for each line passed over, in the order of the file; an unknown section takes a
  // single entry for its header.
  std::vector<std::string> problems;
  Values expected;
};

const PassedOverCase kPassedOverCases[] = {
    {"UnknownKey",
     "[Intro]\nNumVertices=64\nSpeed=3\n",
     {"line 3: [Intro] Speed=3 is not a key of the settings; ignored"},
     {.NumVertices = 64}},
    {"KeyOfAnotherSection",
     "[Test]\nDesiredFPS=60\n",
     {"line 2: [Test] DesiredFPS=60 is not a key of the settings; ignored"},
     {}},
    {"UnknownSectionOnceForAllItsKeys",
     "[Window]\nWidth=800\nHeight=600\n[Intro]\nTime=2\n",
     {"line 1: [Window] is not a section of the settings; its keys are ignored"},
     {.IntroTime = 2.0f}},
    {"KeyGivenTwice",
     "[Intro]\nNumVertices=64\n\nnumvertices=99\n",
     {"line 4: [Intro] numvertices=99 is given again (first on line 2); the first one counts, "
      "this one is ignored"},
     {.NumVertices = 64}},
    {"KeyGivenAgainUnderARepeatedSection",
     "[Intro]\nTime=2\n[Test]\nDistance=5\n[INTRO]\nTime=9\n",
     {"line 6: [INTRO] Time=9 is given again (first on line 2); the first one counts, this one "
      "is ignored"},
     {.IntroTime = 2.0f, .TestDistance = 5.0f}},
    {"EachRepeatOnce",
     "[General]\nDebug=0\nDebug=1\nDebug=1\n",
     {"line 3: [General] Debug=1 is given again (first on line 2); the first one counts, this "
      "one is ignored",
      "line 4: [General] Debug=1 is given again (first on line 2); the first one counts, this "
      "one is ignored"},
     {.Debug = false}},
    {"UnknownKeyGivenTwiceIsUnknownEachTime",
     "[Intro]\nSpeed=1\nSpeed=2\n",
     {"line 2: [Intro] Speed=1 is not a key of the settings; ignored",
      "line 3: [Intro] Speed=2 is not a key of the settings; ignored"},
     {}},
    {"KeyBeforeAnySection",
     "NumVertices=64\n[Intro]\n",
     {"line 1: NumVertices=64 stands before any [Section] line; ignored"},
     {}},
    {"LineWithoutEquals",
     "[Intro]\nNumVertices 64\n=5\n",
     {"line 2: NumVertices 64 is neither a [Section] nor a key=value line; ignored",
      "line 3: =5 is neither a [Section] nor a key=value line; ignored"},
     {}},
    {"NumbersCountCrLfLinesAndSkipTheByteOrderMark",
     "\xEF\xBB\xBF; settings\r\n[Intro]\r\n\r\nSped=2\r\n",
     {"line 4: [Intro] Sped=2 is not a key of the settings; ignored"},
     {}},
    {"ControlCharactersEchoedSafely",
     "[\x1b[2J]\nKey=1\n",
     {"line 1: [\\x1B[2J] is not a section of the settings; its keys are ignored"},
     {}},
    {"CommentsAndKnownKeysInAnyCaseAreQuiet",
     "; [Window]\n# Speed=3\n[intro]\nNUMVERTICES=64\n",
     {},
     {.NumVertices = 64}},
};

class SettingsPassedOverTest : public testing::TestWithParam<PassedOverCase> {
 protected:
  void SetUp() override { RestoreDefaultSettings(); }
  void TearDown() override { RestoreDefaultSettings(); }
};

TEST_P(SettingsPassedOverTest, GivesOneLineForEachLineIgnored) {
  const PassedOverCase& c = GetParam();
  std::vector<std::string> problems;
  for (const TSettingProblem& problem : LoadSettings(TIniFile::FromText(c.text, "."))) {
    problems.push_back(problem.Text);
    // An ignored line has no effect on the run, so it must not be marked as keeping the detection
    // from ending.
    EXPECT_FALSE(problem.Endless);
  }
  // Compares the whole list, so a missing line, an extra one or a different order fails.
  EXPECT_EQ(problems, c.problems);
  EXPECT_EQ(CurrentSettings(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, SettingsPassedOverTest, testing::ValuesIn(kPassedOverCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The values in force in the file's form read back to the same values, with either separator.
TEST(SettingsText, ReadsBackToTheSameValues) {
  for (const char* separator : {".", ","}) {
    RestoreDefaultSettings();
    NumVertices = 64;
    // 0.1 and 59.94 have no exact binary form, so the text needs enough digits to lead back to the
    // same float. The largest float and 1e30 test the same for exponents.
    StartDistance = 0.1f;
    IntroTime = 1e30f;
    AdjustEveryNFrames = 0;
    DesiredFPS = 59.94f;
    TestDistance = -160.5f;
    TestEveryNFrames = 2147483;
    Threshold = 3.4028235e38f;
    Debug = false;
    const Values written = CurrentSettings();
    const std::string text = SettingsText("/some/ardentis.ini", {}, separator);
    // Resets the globals between writing and reading; otherwise the comparison would pass even if
    // the text set nothing.
    RestoreDefaultSettings();
    // The two problems are the endless values chosen above, the intro time of 1e30 and the adjust
    // window of 0. Both are reported on reading but kept, so the values still match.
    EXPECT_TRUE(LoadSettings(TIniFile::FromText(text, separator)).size() == 2) << text;
    EXPECT_EQ(CurrentSettings(), written) << text;
    EXPECT_NE(text.find("; The settings in force, read from /some/ardentis.ini\n"),
              std::string::npos);
  }
  RestoreDefaultSettings();
}

TEST(SettingsText, NamesThePlacesLookedInWhenNoneWasFound) {
  RestoreDefaultSettings();
  const std::string text = SettingsText({}, {"/a/ardentis.ini", "/b/ardentis.ini"}, ".");
  // Takes the text up to the line end in front of the first section. The expected part ends with a
  // line end of its own, so a blank line must separate the two.
  EXPECT_EQ(text.substr(0, text.find("\n[")),
            "; The built-in settings: no settings file was found.\n"
            "; Looked for, in this order:\n"
            ";   /a/ardentis.ini\n"
            ";   /b/ardentis.ini\n");
  // The comment above a key states its range and default; a search is used because other keys
  // follow in the text.
  EXPECT_NE(text.find("[Intro]\n; fan size of the intro and the demo: 3..65536, default 160\n"
                      "NumVertices=160\n"),
            std::string::npos)
      << text;
}

// Sets environment variables for a test and puts them back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string& value) {
    // Saving must come before the change, or the value to put back would be the new one.
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      // An empty optional records that the variable was not set, and it is then removed rather
      // than set to an empty text.
      if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Save(const char* name) {
    const char* value = std::getenv(name);
    // try_emplace keeps the first entry for a name. The test below sets XDG_CONFIG_HOME three
    // times, and the value from before the first call is the one put back. The text is copied,
    // since the pointer may not outlive the next setenv.
    saved_.try_emplace(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// The search runs in temporary folders only: the user's config folder, the home folder and
// the system file all point there.
TEST_F(SettingsFileTest, TheFirstPlaceWhereSomethingIsWins) {
  // Declared first, so the destructor restores the variables however the test ends, a failed check
  // included.
  ScopedEnvironment environment;
  const std::filesystem::path config = dir_ / "config";
  const std::filesystem::path home = dir_ / "home";
  const std::filesystem::path system = dir_ / "etc" / "ardentis.ini";
  environment.Set("XDG_CONFIG_HOME", config.string());
  environment.Set("HOME", home.string());
  environment.Set("ARDENTIS_SYSTEM_SETTINGS", system.string());

  const std::filesystem::path beside =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ardentis.ini";
  const std::filesystem::path user = config / "ardentis" / "ardentis.ini";
  // None of the files has been created by this test yet: the list holds the places to look in, the
  // user's first and the one beside the executable last, whether or not they exist.
  EXPECT_EQ(SettingsSearchPlaces(), (std::vector<std::filesystem::path>{user, system, beside}));

  std::filesystem::create_directories(system.parent_path());
  std::ofstream(system) << "[Intro]\nNumVertices=64\n";
  // The user's place is still empty, so the search moves on to the system file.
  EXPECT_EQ(FindSettingsFile(), system);
  // Something unreadable in an earlier place is the settings file all the same.
  std::filesystem::create_directories(user);
  EXPECT_EQ(FindSettingsFile(), user);
  // Removes just the directory named ardentis.ini; its parent stays, so the file below can be
  // created in the same place.
  std::filesystem::remove(user);
  std::ofstream(user) << "[Intro]\nNumVertices=32\n";
  EXPECT_EQ(FindSettingsFile(), user);

  // Without an absolute XDG_CONFIG_HOME, the folder under the home folder.
  for (const char* unusable : {"", "relative/config"}) {
    // Both values are replaced by the fallback under the home folder, so a relative path is not
    // resolved against the working directory.
    environment.Set("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(SettingsSearchPlaces().front(), home / ".config" / "ardentis" / "ardentis.ini");
  }
  // Without the override the built-in path applies. The test asks for the name alone and does not
  // touch that file.
  environment.Unset("ARDENTIS_SYSTEM_SETTINGS");
  EXPECT_EQ(SystemSettingsFile(), "/etc/ardentis.ini");
}

}  // namespace
