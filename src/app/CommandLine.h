#pragma once

// The program's command line:
//
//   ardentis [--settings FILE] [--report FILE]   the window
//   ardentis --batch [--adapter N] [--timeout S] [--settings FILE] [--report FILE]
//            [--json FILE] [--plot FILE] [--mesh FILE]... [--tune]
//   ardentis --print-settings [--settings FILE]
//   ardentis --list-adapters | --help | --version
//
// Options take their value as the next argument or after '='; -h is --help. Every option is
// one entry of a table (CommandLine.cpp), which the parser and the help text both read.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardentis::app {

enum class TRunMode { Window, Batch, ListAdapters, PrintSettings, Help, Version };

inline constexpr int kDefaultBatchTimeoutSeconds = 600;
// The longest timeout a Qt timer counts in milliseconds.
inline constexpr int kMaxBatchTimeoutSeconds = 2147483;

struct TCommandLine {
  TRunMode Mode = TRunMode::Window;
  std::optional<int> Adapter;  // --adapter: a position in the adapter list
  int TimeoutSeconds = kDefaultBatchTimeoutSeconds;
  std::optional<std::string> ReportFile;    // --report: the file reports are appended to
  std::optional<std::string> JsonPath;      // --json: where the JSON document goes
  std::optional<std::string> PlotFile;      // --plot: the curves' picture, a .png or .svg file
  std::optional<std::string> SettingsFile;  // --settings: the settings file to read
  std::vector<std::string> MeshFiles;       // --mesh, each as given: meshes to draw and count
  bool Tune = false;                        // --tune: tune the meshes for the profile too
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

// What the help text shows as in force besides its fixed text.
struct THelpFacts {
  // The environment variable's value; none when it is not set.
  std::function<std::optional<std::string>(const char* name)> Environment;
  std::string SettingsFile;  // the settings file that would be read; empty: none
  std::string ReportFile;    // where reports would go; empty: not known
};

// The process's environment; the settings and report files left empty.
THelpFacts ProcessHelpFacts();

std::string UsageText(const std::string& program, const THelpFacts& facts = ProcessHelpFacts());

// Exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTimeout = 3;

}  // namespace ardentis::app
