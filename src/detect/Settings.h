#pragma once

// The detection settings: process-wide values with built-in defaults, replaced once at
// program load from the settings file, and only read afterwards.
//
// The settings file is the one named on the command line, else the first of these that is
// there: $XDG_CONFIG_HOME/ardentis/ardentis.ini (~/.config when the variable holds no absolute
// path), /etc/ardentis.ini, ardentis.ini beside the executable. Only that one file is read;
// files are never merged.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TIniFile;

extern std::int32_t NumVertices;         // [Intro] NumVertices: fan size of Intro and Demo
extern float StartDistance;              // [Intro] StartDistance: camera distance at start
extern float IntroTime;                  // [Intro] Time: length of the intro in seconds
extern std::int32_t AdjustEveryNFrames;  // [Adjust] EveryNFrames: frames per window
extern float DesiredFPS;                 // [Adjust] DesiredFPS: the load rises until below it
extern float TestDistance;               // [Test] Distance: camera distance of the tests
extern std::int32_t TestEveryNFrames;    // [Test] EveryNFrames: frames per window
extern float Threshold;                  // [Test] Threshold: early stop of the size sweep
extern bool Debug;                       // [General] Debug: the report's debug section

// Fixed values of the Demo state's camera flight.
inline constexpr float DemoDistance = 15.0f;
inline constexpr float DemoTime = 3.0f;  // seconds

// Built-in defaults.
inline constexpr std::int32_t kDefaultNumVertices = 160;
inline constexpr float kDefaultStartDistance = 1.0f;
inline constexpr float kDefaultIntroTime = 3.0f;
inline constexpr std::int32_t kDefaultAdjustEveryNFrames = 20;
inline constexpr float kDefaultDesiredFPS = 300.0f;
inline constexpr float kDefaultTestDistance = 160.0f;
inline constexpr std::int32_t kDefaultTestEveryNFrames = 20;
inline constexpr float kDefaultThreshold = 3.0f;
inline constexpr bool kDefaultDebug = true;

// The ranges. A fan needs 3 vertices and its indices are 16 bits; a window's frame count
// times 1000 must fit a 32-bit integer; the intro is timed by a millisecond counter of 32
// bits. A value outside its range is refused (NumVertices, too long a window: the setting
// stays as it was), clamped (too short an intro: the shortest one), or taken as written where
// the states say what follows, though it keeps the detection from ending (a window of no
// frames, a DesiredFPS of 0 or less, an intro the counter cannot time).
inline constexpr std::int32_t kMinNumVertices = 3;
inline constexpr std::int32_t kMaxNumVertices = 65536;
inline constexpr std::int32_t kMinEveryNFrames = 1;
inline constexpr std::int32_t kMaxEveryNFrames = 2147483;
inline constexpr float kMinIntroTime = 0.001f;
inline constexpr float kMaxIntroTime = 4294967.0f;

// A value of the file that is not taken as written, or that keeps the detection from ending.
struct TSettingProblem {
  // One line: the key and the value as written, what is wrong, and what follows
  // ("[Intro] NumVertices=-5 is out of range 3..65536; using 160").
  std::string Text;
  // The value is taken, but the detection never ends with it; batch mode refuses to start.
  bool Endless = false;
};

// What a load did.
struct TSettingsLoad {
  std::filesystem::path File;  // the file read; empty: none, the built-in settings
  // Why a file that is there was not read ("the settings file ... is not read (...); using the
  // built-in settings"); empty when it was read or is missing.
  std::string NotRead;
  std::vector<TSettingProblem> Problems;

  bool Endless() const;
};

// Reads the file; a missing one leaves every setting as it was, without a problem.
TSettingsLoad LoadSettings(const std::filesystem::path& path);
// Reads a reader the caller made (tests choose the decimal separator).
std::vector<TSettingProblem> LoadSettings(const TIniFile& ini);

// The places searched for the settings file, in order, as they are now.
std::vector<std::filesystem::path> SettingsSearchPlaces();
// The first of SettingsSearchPlaces() where something is (a file, or anything in a file's
// place, which then is not read); empty when there is nothing in any of them.
std::filesystem::path FindSettingsFile();

// /etc/ardentis.ini, the system's settings file; for tests only, ARDENTIS_SYSTEM_SETTINGS
// names another file in its place.
std::filesystem::path SystemSettingsFile();

// The settings in force in the file's own form, which the reader reads back to the same
// values: each section and key, with its meaning, range and default as a comment. source: the
// file they came from, empty for the built-in settings; searched: the places looked in for
// one. Floats are written with the given decimal separator.
std::string SettingsText(const std::filesystem::path& source,
                         const std::vector<std::filesystem::path>& searched,
                         const std::string& decimalSeparator);

// Puts every setting back to its built-in default.
void RestoreDefaultSettings();
