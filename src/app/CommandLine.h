#pragma once

// The program's command line:
//
//   ardentis [--report FILE]                  the window
//   ardentis --batch [--adapter N] [--timeout S] [--report FILE] [--json FILE] [--plot FILE]
//   ardentis --list-adapters | --help | --version
//
// Options take their value as the next argument or after '='; -h is --help.

#include <optional>
#include <string>
#include <vector>

namespace ardentis::app {

enum class TRunMode { Window, Batch, ListAdapters, Help, Version };

inline constexpr int kDefaultBatchTimeoutSeconds = 600;
// The longest timeout a Qt timer counts in milliseconds.
inline constexpr int kMaxBatchTimeoutSeconds = 2147483;

struct TCommandLine {
  TRunMode Mode = TRunMode::Window;
  std::optional<int> Adapter;  // --adapter: a position in the adapter list
  int TimeoutSeconds = kDefaultBatchTimeoutSeconds;
  std::optional<std::string> ReportFile;  // --report: the file reports are appended to
  std::optional<std::string> JsonPath;    // --json: where the JSON document goes
  std::optional<std::string> PlotFile;    // --plot: the curves' picture, a .png or .svg file
};

struct TCommandLineResult {
  bool Ok = false;
  TCommandLine Options;
  std::string Error;  // why the command line is bad usage
};

// A picture file name: one that ends in .png or .svg, in any case.
bool IsPictureFileName(const std::string& path);

// args: the arguments after the program's name.
TCommandLineResult ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText(const std::string& program);

// Exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTimeout = 3;

}  // namespace ardentis::app
