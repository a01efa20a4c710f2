#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "detect/IniFile.h"
#include "detect/Settings.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ARDENTIS_LSAN_DISABLE() __lsan_disable()
#define ARDENTIS_LSAN_ENABLE() __lsan_enable()
#else
#define ARDENTIS_LSAN_DISABLE() ((void)0)
#define ARDENTIS_LSAN_ENABLE() ((void)0)
#endif

namespace {

// All nine settings at once, so a case states every value it expects.
struct Values {
  std::int32_t NumVertices = 160;
  float StartDistance = 1.0f;
  float IntroTime = 3.0f;
  std::int32_t AdjustEveryNFrames = 20;
  float DesiredFPS = 300.0f;
  float TestDistance = 160.0f;
  std::int32_t TestEveryNFrames = 20;
  float Threshold = 3.0f;
  bool Debug = true;

  bool operator==(const Values&) const = default;
};

Values CurrentSettings() {
  return {NumVertices,      StartDistance, IntroTime, AdjustEveryNFrames, DesiredFPS, TestDistance,
          TestEveryNFrames, Threshold,     Debug};
}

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
    {"ZeroIntroTime", "[Intro]\nTime=0\n", ".", {}},
    {"NegativeIntroTimeKept", "[Intro]\nTime=-1\n", ".", {.IntroTime = -1.0f}},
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

struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;
};

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, Converts) {
  std::int32_t value = 12345;
  bool ok = ParseIniInteger(GetParam().text, value);
  ASSERT_EQ(ok, GetParam().value.has_value());
  if (ok) {
    EXPECT_EQ(value, *GetParam().value);
  }
}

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
  ASSERT_TRUE(ini.ReadString("s", "k").has_value());
  EXPECT_EQ(ini.ReadString("s", "k")->size(), TIniFile::kMaxValueLength);
}

TEST(IniFileTest, LastLineWithoutLineEndAndEqualsInValue) {
  TIniFile ini = TIniFile::FromText("[S]\nK = a=b", ".");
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
  LoadSettings(dir_);
  EXPECT_EQ(CurrentSettings(), Values{.NumVertices = 99});
}

TEST_F(SettingsFileTest, FileLiesBesideTheExecutable) {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(SettingsFilePath(), exe.parent_path() / "ardentis.ini");
}

// The separator comes from the locale the environment names. A comma locale is compiled
// into a scratch directory, as the machine may have none installed.
TEST_F(SettingsFileTest, DecimalSeparatorFollowsTheEnvironment) {
  std::string command =
      "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    GTEST_SKIP() << "cannot build a locale with a comma";
  }
  const char* oldAll = std::getenv("LC_ALL");
  std::string savedAll = oldAll ? oldAll : "";
  // The C library keeps a copy of LOCPATH for every locale it opens while it is set.
  ARDENTIS_LSAN_DISABLE();
  setenv("LOCPATH", dir_.c_str(), 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::string separator = UserDecimalSeparator();
  std::filesystem::path path = Write("[Intro]\nTime=2,5\n");
  TIniFile ini(path);
  setenv("LC_ALL", "C", 1);
  std::string cSeparator = UserDecimalSeparator();
  unsetenv("LOCPATH");
  ARDENTIS_LSAN_ENABLE();
  if (oldAll) {
    setenv("LC_ALL", savedAll.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }

  EXPECT_EQ(separator, ",");
  EXPECT_EQ(ini.ReadFloat("Intro", "Time", 3.0f), 2.5f);
  EXPECT_EQ(cSeparator, ".");
}

}  // namespace
