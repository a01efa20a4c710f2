/*
 * Gathers a host description from uname and the start of /proc/cpuinfo. Each probe fills its own
 * fields, so one that fails leaves the other's result standing. Both pass their text through the
 * same trimming, which turns blank text into an absent value.
 */
#include "platform/win/HostInfo.h"

#include <sys/utsname.h>

#include <cstddef>

#include "platform/win/FileReader.h"

namespace ardentis::platform {

namespace {

// The model name is in the first processor's block, well within this.
constexpr std::size_t kCpuinfoLimit = 64 * 1024;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<std::string> NonEmpty(std::string_view text) {
  text = Trimmed(text);
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::optional<std::string> CpuModelFromCpuinfo(std::string_view cpuinfo) {
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    // Without this test a last line lacking its line feed would loop forever: npos + 1 wraps to 0
    // and substr gives the whole rest again.
    cpuinfo = end == std::string_view::npos ? std::string_view() : cpuinfo.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == "model name") {
      // The first match decides, even when its value is blank.
      return NonEmpty(line.substr(colon + 1));
    }
  }
  return std::nullopt;
}

HostInfo ProbeHost() {
  HostInfo host;
  struct utsname names {};
  if (::uname(&names) == 0) {
    host.kernel = NonEmpty(std::string(names.sysname) + " " + names.release);
    host.machine = NonEmpty(names.machine);
  }
  try {
    host.cpuModel = CpuModelFromCpuinfo(FileReader::Open("/proc/cpuinfo").ReadStart(kCpuinfoLimit));
  } catch (const FileReadError&) {
    // The document then names no processor.
  }
  return host;
}

}  // namespace ardentis::platform
