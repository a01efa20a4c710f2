#pragma once

// The detection settings: process-wide values with built-in defaults, replaced once at
// program load from ardentis.ini beside the executable, and only read afterwards.

#include <cstdint>
#include <filesystem>
#include <string>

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

// Bounds a read value must keep, or the setting stays as it was. A fan needs 3 vertices and
// its indices are 16 bits; a window's frame count times 1000 must fit a 32-bit integer.
inline constexpr std::int32_t kMinNumVertices = 3;
inline constexpr std::int32_t kMaxNumVertices = 65536;
inline constexpr std::int32_t kMaxEveryNFrames = 2147483;

// Reads ardentis.ini from the directory of the running executable. A missing file leaves
// the defaults, without a message; a file that is there but is not read (not a regular file,
// too large, unreadable) leaves them with one warning on standard error.
void LoadSettings();
// Reads the given file; the result is the warning LoadSettings() prints, empty when there is
// none.
std::string LoadSettings(const std::filesystem::path& path);
// Reads a reader the caller made (tests choose the decimal separator).
void LoadSettings(const TIniFile& ini);

// The file LoadSettings() reads; empty when the executable's path is unknown.
std::filesystem::path SettingsFilePath();

// Puts every setting back to its built-in default.
void RestoreDefaultSettings();
