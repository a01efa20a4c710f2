// Feeds arbitrary bytes to the settings file reader and checks what it promises: values are
// trimmed and cut, conversions that succeed give in-range results, and loading the settings
// never leaves a vertex count the geometry cannot take.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "detect/IniFile.h"
#include "detect/Settings.h"

namespace {

// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG.
void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The newline is left out because CheckValue rejects it anywhere in a value, not just at the ends.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void CheckValue(const TIniFile& ini, std::string_view section, std::string_view key) {
  std::optional<std::string> value = ini.ReadString(section, key);
  if (value) {
    Check(value->size() <= TIniFile::kMaxValueLength);
    // Emptiness is tested first, since front() and back() are undefined on an empty string.
    Check(value->empty() || (!IsBlank(value->front()) && !IsBlank(value->back())));
    Check(value->find('\n') == std::string::npos);
  }
  float f = ini.ReadFloat(section, key, 1.0f);
  Check(std::isfinite(f));
  // Any integer or boolean is a valid answer, so these two calls only have to return.
  ini.ReadInteger(section, key, 7);
  ini.ReadBool(section, key, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::int32_t i = 0;
  ParseIniInteger(text, i);
  float f = 0.0f;
  if (ParseIniFloat(text, ",", f)) {
    Check(std::isfinite(f));
  }

  // Both decimal separators are tried on the same bytes.
  for (const char* separator : {".", ","}) {
    TIniFile ini = TIniFile::FromText(text, separator);
    CheckValue(ini, "Intro", "NumVertices");
    CheckValue(ini, "intro", "time");
    CheckValue(ini, "Test", "EveryNFrames");
    CheckValue(ini, "General", "Debug");
    // The settings are globals that outlive a pass and an input. Without this reset a result could
    // depend on what was loaded before.
    RestoreDefaultSettings();
    LoadSettings(ini);
    Check(NumVertices >= kMinNumVertices && NumVertices <= kMaxNumVertices);
    Check(AdjustEveryNFrames <= kMaxEveryNFrames && TestEveryNFrames <= kMaxEveryNFrames);
    float introMilliseconds = IntroTime * 1000.0f;
    // The square can underflow although the time is not zero: 1e-27 s is 1e-24 ms, whose square,
    // 1e-48, is below the smallest float.
    Check(introMilliseconds * introMilliseconds != 0.0f);
    Check(std::isfinite(StartDistance) && std::isfinite(TestDistance) &&
          std::isfinite(DesiredFPS) && std::isfinite(Threshold));
  }
  return 0;
}
