#pragma once

// What a document of results says about the machine it was made on: the kernel (uname) and
// the processor's model name (/proc/cpuinfo). Each is empty where the system does not say.

#include <optional>
#include <string>
#include <string_view>

namespace ardentis::platform {

struct HostInfo {
  std::optional<std::string> kernel;   // "Linux 6.1.0-18-amd64": the system's name and release
  std::optional<std::string> machine;  // "x86_64"
  std::optional<std::string> cpuModel;
};

// The host the program runs on.
HostInfo ProbeHost();

// The first "model name" of a /proc/cpuinfo text, its blanks trimmed; nothing where there is
// none or it is empty (some processors have no such line).
std::optional<std::string> CpuModelFromCpuinfo(std::string_view cpuinfo);

}  // namespace ardentis::platform
