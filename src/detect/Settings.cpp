/*
 * Fills the process-wide detection settings from an ini file and writes them back out as text. One
 * table ties each section and key to its variable, default, range and out-of-range policy, and
 * loading, recognising unknown lines and printing all walk that table. A load first reads each
 * table key through the ini reader, then goes over the file's lines to report those that set
 * nothing, so problems come in table order followed by file order. A refused value leaves whatever
 * the variable held before, which is the built-in default only if nothing changed it earlier.
 */
#include "detect/Settings.h"

#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/EchoedValue.h"
#include "detect/IniFile.h"
#include "platform/win/ProgramPlaces.h"

std::int32_t NumVertices = kDefaultNumVertices;
float StartDistance = kDefaultStartDistance;
float IntroTime = kDefaultIntroTime;
std::int32_t AdjustEveryNFrames = kDefaultAdjustEveryNFrames;
float DesiredFPS = kDefaultDesiredFPS;
float TestDistance = kDefaultTestDistance;
std::int32_t TestEveryNFrames = kDefaultTestEveryNFrames;
float Threshold = kDefaultThreshold;
bool Debug = kDefaultDebug;

namespace {

// With infinity as a bound, the range check in ReadKey passes for every finite value, so no finite
// value is refused for a key that is open at both ends.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// What becomes of a value beyond one end of its key's range.
enum class TBeyond {
  Refused,  // the setting stays as it was
  Clamped,  // the end of the range is taken
  Endless,  // taken as written: the detection does not end
};

// One key of the file and the setting it sets. Exactly one of the setting pointers is set.
struct TSettingKey {
  const char* Section;
  const char* Key;
  const char* Meaning;
  std::int32_t* Integer;
  float* Float;
  // Dereferenced without a check once the other two pointers are found null, so a row must not
  // leave all three null.
  bool* Boolean;
  // A double holds every 32-bit integer and every float exactly, so one field type serves all
  // three kinds of setting.
  double Default;
  double Minimum;  // inclusive
  double Maximum;
  const char* Range;  // in words, for messages and comments
  TBeyond Below;
  TBeyond Above;
  // Read only under TBeyond::Endless; rows without that policy leave it empty.
  const char* Endless;  // what an endless value keeps from ending
};

// In the order the file's sections and keys are read.
const TSettingKey kKeys[] = {
    {"Intro", "NumVertices", "fan size of the intro and the demo", &NumVertices, nullptr, nullptr,
     kDefaultNumVertices, kMinNumVertices, kMaxNumVertices, "3..65536", TBeyond::Refused,
     TBeyond::Refused, ""},
    {"Intro", "StartDistance", "camera distance at the start of the intro", nullptr, &StartDistance,
     nullptr, kDefaultStartDistance, -kNoLimit, kNoLimit, "any number", TBeyond::Refused,
     TBeyond::Refused, ""},
    {"Intro", "Time", "length of the intro in seconds", nullptr, &IntroTime, nullptr,
     kDefaultIntroTime, kMinIntroTime, kMaxIntroTime, "0.001..4294967", TBeyond::Clamped,
     TBeyond::Endless, "the intro"},
    {"Adjust", "EveryNFrames", "frames per window of the load adjustment", &AdjustEveryNFrames,
     nullptr, nullptr, kDefaultAdjustEveryNFrames, kMinEveryNFrames, kMaxEveryNFrames, "1..2147483",
     TBeyond::Endless, TBeyond::Refused, "the load adjustment"},
    {"Adjust", "DesiredFPS",
     "the load rises until a window measures below this rate (above 1000: no adjustment)", nullptr,
     &DesiredFPS, nullptr, kDefaultDesiredFPS, FLT_TRUE_MIN, kNoLimit, "above 0", TBeyond::Endless,
     TBeyond::Refused, "the load adjustment"},
    {"Test", "Distance", "camera distance of the tests", nullptr, &TestDistance, nullptr,
     kDefaultTestDistance, -kNoLimit, kNoLimit, "any number", TBeyond::Refused, TBeyond::Refused,
     ""},
    {"Test", "EveryNFrames", "frames per window of the size sweep and the strategy test",
     &TestEveryNFrames, nullptr, nullptr, kDefaultTestEveryNFrames, kMinEveryNFrames,
     kMaxEveryNFrames, "1..2147483", TBeyond::Endless, TBeyond::Refused, "the size sweep"},
    {"Test", "Threshold", "early stop of the size sweep (below 0.5: none)", nullptr, &Threshold,
     nullptr, kDefaultThreshold, -kNoLimit, kNoLimit, "any number", TBeyond::Refused,
     TBeyond::Refused, ""},
    {"General", "Debug", "the report's debug section", nullptr, nullptr, &Debug,
     kDefaultDebug ? 1 : 0, -kNoLimit, kNoLimit, "0 off, other integers on", TBeyond::Refused,
     TBeyond::Refused, ""},
};

// The shortest text that reads back to the same float, with the given decimal separator.
std::string FloatText(float value, const std::string& separator) {
  char digits[64];
  // Called without a format, to_chars gives the shortest round-trip form and ignores the locale,
  // so the point is '.' until it is replaced below. 64 characters are ample for any float in this
  // form.
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  std::string text(digits, result.ptr);
  const std::size_t point = text.find('.');
  // Whole numbers carry no point: 160.0f stays "160", while 0.5f with a comma as separator becomes
  // "0,5".
  if (point != std::string::npos) {
    text.replace(point, 1, separator);
  }
  return text;
}

// Reads the variable at the moment of the call, so a message built before Store names the kept
// value and one built after it names the new value.
std::string CurrentText(const TSettingKey& key, const std::string& separator) {
  if (key.Integer != nullptr) {
    return std::to_string(*key.Integer);
  }
  if (key.Float != nullptr) {
    return FloatText(*key.Float, separator);
  }
  // ReadKey parses this kind as an integer, so it is written as a digit and not as a word.
  return *key.Boolean ? "1" : "0";
}

// Integers and the boolean share the last line, because the table holds the boolean's default as 1
// or 0.
std::string DefaultText(const TSettingKey& key, const std::string& separator) {
  if (key.Float != nullptr) {
    return FloatText(static_cast<float>(key.Default), separator);
  }
  return std::to_string(static_cast<long long>(key.Default));
}

// Casts without a range check and relies on ReadKey: the value is either a parsed 32-bit integer
// or float widened to double, or a range end, so nothing is lost on the way back. For the boolean
// every nonzero number, 2 or -1 included, means true.
void Store(const TSettingKey& key, double value) {
  if (key.Integer != nullptr) {
    *key.Integer = static_cast<std::int32_t>(value);
  } else if (key.Float != nullptr) {
    *key.Float = static_cast<float>(value);
  } else {
    *key.Boolean = value != 0.0;
  }
}

// Reads one key into its setting; what was wrong with its value, if anything.
std::optional<TSettingProblem> ReadKey(const TIniFile& ini, const TSettingKey& key) {
  const std::optional<std::string> text = ini.ReadString(key.Section, key.Key);
  // An absent key is normal and goes unreported; a key that is present with an empty value is
  // reported further down.
  if (!text.has_value()) {
    return std::nullopt;
  }
  const std::string written =
      std::string("[") + key.Section + "] " + key.Key + "=" + ardentis::EchoedValue(*text);
  const std::string separator = ini.DecimalSeparator();
  // Used only before anything is stored, so CurrentText names the value that stays in force: a
  // rejected NumVertices ends in "using 160" if the default was still set.
  auto keeping = [&](const std::string& what) {
    return TSettingProblem{written + " " + what + "; using " + CurrentText(key, separator)};
  };
  if (text->empty()) {
    return keeping("has no value");
  }
  double value = 0.0;
  // Integers and the boolean go through the integer parser. Both kinds of result widen to double
  // exactly, so one range check below serves every key.
  if (key.Float != nullptr) {
    float number = 0.0f;
    if (!ParseIniFloat(*text, separator, number)) {
      return keeping("is not a number");
    }
    value = number;
  } else {
    std::int32_t number = 0;
    if (!ParseIniInteger(*text, number)) {
      return keeping("is not an integer");
    }
    value = number;
  }
  // Both ends belong to the range: for NumVertices 3 and 65536 are stored, 2 and 65537 are not.
  if (value >= key.Minimum && value <= key.Maximum) {
    Store(key, value);
    return std::nullopt;
  }
  // The two ends of a key can have different policies. Time=0 falls below 0.001 and is clamped,
  // while Time=5000000 lies above 4294967 and is taken as endless.
  const bool below = value < key.Minimum;
  const std::string outOfRange = written + " is out of range " + key.Range;
  switch (below ? key.Below : key.Above) {
    case TBeyond::Refused:
      return TSettingProblem{outOfRange + "; using " + CurrentText(key, separator)};
    case TBeyond::Clamped:
      // Must come before the message is built, since CurrentText reads the variable: Time=0 then
      // reports the 0.001 now in force and not the earlier value.
      Store(key, below ? key.Minimum : key.Maximum);
      return TSettingProblem{outOfRange + "; using " + CurrentText(key, separator)};
    case TBeyond::Endless:
      // The value is stored although it is out of range, and the true in the problem is what
      // TSettingsLoad::Endless looks for. EveryNFrames=0 thus stays 0 and marks the load as
      // endless.
      Store(key, value);
      return TSettingProblem{outOfRange + ": " + key.Endless + " never ends", true};
  }
  // Each policy above returns by itself; this gives the function a result for a value outside the
  // enumeration.
  return std::nullopt;
}

// Folds only A to Z, byte by byte, so the locale has no influence and other bytes must match
// exactly. ReadKey leaves name matching to the ini reader, and the two have to agree on case, or a
// key could be applied and also reported as unknown.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// A section is known exactly when some row of kKeys uses it, so a new row needs no change here.
bool IsSection(std::string_view section) {
  for (const TSettingKey& key : kKeys) {
    if (SameName(key.Section, section)) {
      return true;
    }
  }
  return false;
}

// Both names must match in the same row: EveryNFrames is known under Adjust and Test, but not
// under Intro.
bool IsKey(std::string_view section, std::string_view name) {
  for (const TSettingKey& key : kKeys) {
    if (SameName(key.Section, section) && SameName(key.Key, name)) {
      return true;
    }
  }
  return false;
}

// A line the settings pass over, and why; none for a line that sets a key or that is in a
// section already named as unknown.
std::optional<TSettingProblem> PassedOver(const TIniLine& line) {
  using ardentis::EchoedValue;
  const std::string at = "line " + std::to_string(line.Number) + ": ";
  const std::string written = "[" + EchoedValue(line.Section) + "] " + EchoedValue(line.Key) + "=" +
                              EchoedValue(line.Value);
  switch (line.Kind) {
    case TIniLine::TKind::Section:
      if (IsSection(line.Section)) {
        return std::nullopt;
      }
      return TSettingProblem{at + "[" + EchoedValue(line.Section) +
                             "] is not a section of the settings; its keys are ignored"};
    case TIniLine::TKind::Key:
    case TIniLine::TKind::Repeated:
      // The section's own line has been reported already, so a mistyped section with ten keys
      // gives one problem and not eleven.
      if (!IsSection(line.Section)) {
        return std::nullopt;
      }
      // Tested before repetition, so an unknown key written twice is reported as unknown both
      // times, not as given again.
      if (!IsKey(line.Section, line.Key)) {
        return TSettingProblem{at + written + " is not a key of the settings; ignored"};
      }
      if (line.Kind == TIniLine::TKind::Key) {
        return std::nullopt;
      }
      return TSettingProblem{at + written + " is given again (first on line " +
                             std::to_string(line.FirstNumber) +
                             "); the first one counts, this one is ignored"};
    case TIniLine::TKind::BeforeAnySection:
      return TSettingProblem{at + EchoedValue(line.Key) + "=" + EchoedValue(line.Value) +
                             " stands before any [Section] line; ignored"};
    case TIniLine::TKind::NoKey:
      return TSettingProblem{at + EchoedValue(line.Text) +
                             " is neither a [Section] nor a key=value line; ignored"};
  }
  return std::nullopt;
}

}  // namespace

// One flagged problem is enough. Reports on passed-over lines share the list but keep the flag's
// default of false, so they cannot make a load endless.
bool TSettingsLoad::Endless() const {
  for (const TSettingProblem& problem : Problems) {
    if (problem.Endless) {
      return true;
    }
  }
  return false;
}

// Resets nothing first: a key absent from ini keeps its value from an earlier load, and
// RestoreDefaultSettings has to be called in between if defaults are wanted.
std::vector<TSettingProblem> LoadSettings(const TIniFile& ini) {
  std::vector<TSettingProblem> problems;
  for (const TSettingKey& key : kKeys) {
    if (std::optional<TSettingProblem> problem = ReadKey(ini, key)) {
      problems.push_back(std::move(*problem));
    }
  }
  for (const TIniLine& line : ini.Lines()) {
    if (std::optional<TSettingProblem> problem = PassedOver(line)) {
      problems.push_back(std::move(*problem));
    }
  }
  return problems;
}

// The result tells three outcomes apart: a missing file leaves everything empty, an unreadable one
// fills only NotRead, and a file that was read fills File and possibly Problems.
TSettingsLoad LoadSettings(const std::filesystem::path& path) {
  TSettingsLoad load;
  const TIniFile ini(path);
  if (ini.Status() == TIniFileStatus::Missing) {
    return load;
  }
  if (!ini.FileRead()) {
    // No setting has been touched at this point, so the message holds as long as the variables
    // still have their defaults.
    load.NotRead = "the settings file " + path.string() + " is not read (" + ini.Problem() +
                   "); using the built-in settings";
    return load;
  }
  load.File = path;
  load.Problems = LoadSettings(ini);
  return load;
}

// The environment is consulted on each call, so a change to the variable takes effect at the next
// search. An empty variable counts as unset.
std::filesystem::path SystemSettingsFile() {
  const char* file = std::getenv("ARDENTIS_SYSTEM_SETTINGS");
  if (file != nullptr && file[0] != '\0') {
    return file;
  }
  return "/etc/ardentis.ini";
}

std::vector<std::filesystem::path> SettingsSearchPlaces() {
  std::vector<std::filesystem::path> places;
  const std::filesystem::path config =
      ardentis::platform::UserBaseFolder("XDG_CONFIG_HOME", ".config");
  // Joining onto an empty folder would give a relative path, looked up in the working directory,
  // so the place is dropped instead. The same holds for the executable's folder below.
  if (!config.empty()) {
    places.push_back(config / "ardentis" / "ardentis.ini");
  }
  places.push_back(SystemSettingsFile());
  const std::filesystem::path executable = ardentis::platform::ExecutableDirectory();
  if (!executable.empty()) {
    places.push_back(executable / "ardentis.ini");
  }
  return places;
}

std::filesystem::path FindSettingsFile() {
  for (const std::filesystem::path& place : SettingsSearchPlaces()) {
    // Whatever is there is the settings file, also what cannot be read: a later place is not
    // tried behind the user's back.
    std::error_code error;
    // With an error code, status reports a failure through the file type and does not throw. A
    // path closed by permissions yields a type other than not_found and ends the search, whereas a
    // symbolic link to nothing counts as not found.
    if (std::filesystem::status(place, error).type() != std::filesystem::file_type::not_found) {
      return place;
    }
  }
  return {};
}

std::string SettingsText(const std::filesystem::path& source,
                         const std::vector<std::filesystem::path>& searched,
                         const std::string& decimalSeparator) {
  std::string text;
  if (source.empty()) {
    text += "; The built-in settings: no settings file was found.\n";
  } else {
    text += "; The settings in force, read from " + source.string() + "\n";
  }
  if (!searched.empty()) {
    text += "; Looked for, in this order:\n";
    for (const std::filesystem::path& place : searched) {
      text += ";   " + place.string() + "\n";
    }
  }
  const char* section = "";
  for (const TSettingKey& key : kKeys) {
    // A heading is written when the section differs from the previous row's, so rows of one
    // section must stay adjacent in kKeys or the heading appears twice. The string_view makes this
    // a comparison of characters, not of pointers.
    if (std::string_view(section) != key.Section) {
      section = key.Section;
      text += std::string("\n[") + section + "]\n";
    }
    // For the first row this gives "; fan size of the intro and the demo: 3..65536, default 160",
    // followed by a line such as "NumVertices=160".
    text += std::string("; ") + key.Meaning + ": " + key.Range + ", default " +
            DefaultText(key, decimalSeparator) + "\n";
    text += std::string(key.Key) + "=" + CurrentText(key, decimalSeparator) + "\n";
  }
  return text;
}

// Names each variable by hand and does not use kKeys, so a new setting has to be added here as
// well as to the table.
void RestoreDefaultSettings() {
  NumVertices = kDefaultNumVertices;
  StartDistance = kDefaultStartDistance;
  IntroTime = kDefaultIntroTime;
  AdjustEveryNFrames = kDefaultAdjustEveryNFrames;
  DesiredFPS = kDefaultDesiredFPS;
  TestDistance = kDefaultTestDistance;
  TestEveryNFrames = kDefaultTestEveryNFrames;
  Threshold = kDefaultThreshold;
  Debug = kDefaultDebug;
}
