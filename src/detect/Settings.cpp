#include "detect/Settings.h"

#include <cstdio>
#include <system_error>

#include "detect/IniFile.h"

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

void ReadWindowLength(const TIniFile& ini, const char* section, std::int32_t& setting) {
  std::int32_t frames = ini.ReadInteger(section, "EveryNFrames", setting);
  // Zero or less is kept: no window then completes, as documented for the states.
  if (frames <= kMaxEveryNFrames) {
    setting = frames;
  }
}

}  // namespace

void LoadSettings(const TIniFile& ini) {
  std::int32_t vertices = ini.ReadInteger("Intro", "NumVertices", NumVertices);
  if (vertices >= kMinNumVertices && vertices <= kMaxNumVertices) {
    NumVertices = vertices;
  }
  StartDistance = ini.ReadFloat("Intro", "StartDistance", StartDistance);
  // The intro's flight divides by the squared length in milliseconds; a length whose square
  // is zero as a float would put the camera at an infinite or undefined distance.
  float introTime = ini.ReadFloat("Intro", "Time", IntroTime);
  float introMilliseconds = introTime * 1000.0f;
  if (introMilliseconds * introMilliseconds != 0.0f) {
    IntroTime = introTime;
  }
  ReadWindowLength(ini, "Adjust", AdjustEveryNFrames);
  DesiredFPS = ini.ReadFloat("Adjust", "DesiredFPS", DesiredFPS);
  TestDistance = ini.ReadFloat("Test", "Distance", TestDistance);
  ReadWindowLength(ini, "Test", TestEveryNFrames);
  Threshold = ini.ReadFloat("Test", "Threshold", Threshold);
  Debug = ini.ReadBool("General", "Debug", Debug);
}

std::string LoadSettings(const std::filesystem::path& path) {
  const TIniFile ini(path);
  LoadSettings(ini);
  if (ini.Problem().empty()) {
    return {};
  }
  return "the settings file " + path.string() + " is not read (" + ini.Problem() +
         "); using the built-in settings";
}

void LoadSettings() {
  std::filesystem::path path = SettingsFilePath();
  if (path.empty()) {
    return;
  }
  const std::string warning = LoadSettings(path);
  if (!warning.empty()) {
    std::fprintf(stderr, "ardentis: %s\n", warning.c_str());
  }
}

std::filesystem::path SettingsFilePath() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) {
    return {};
  }
  return executable.parent_path() / "ardentis.ini";
}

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
