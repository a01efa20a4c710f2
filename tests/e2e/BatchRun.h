#pragma once

// Runs the program as a user runs it, from a directory of its own (the executable linked
// into <dir>/bin, its libraries reached through <dir>/lib), so that its settings and report
// files are its own and runs can go side by side.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/FileText.h"

namespace ardentis::e2e {

struct ProgramRun {
  int ExitCode = -1;  // -1: killed (a signal, or the guard below)
  std::string Out;
  std::string Err;
  double Seconds = 0.0;
};

using Environment = std::map<std::string, std::optional<std::string>>;

// A started program whose output is being collected.
struct StartedProgram {
  int Pid = -1;
  int Out = -1;
  int Err = -1;
  double StartSeconds = 0.0;
};

// Where the program is run from: a build folder (the mark the build writes beside the
// program), or an install (no mark).
enum class ProgramPlace { BuildFolder, Installed };

class ProgramInstall {
 public:
  // A fresh directory with bin/ardentis and lib/. Runs look for settings in this directory
  // alone: the user's config folder and the system's settings file are made to point into it
  // (config/ and etc/ardentis.ini, missing until a test makes them).
  explicit ProgramInstall(ProgramPlace place = ProgramPlace::BuildFolder);
  ~ProgramInstall();
  ProgramInstall(const ProgramInstall&) = delete;
  ProgramInstall& operator=(const ProgramInstall&) = delete;

  std::filesystem::path Root() const { return root_; }
  std::filesystem::path Executable() const { return root_ / "bin" / "ardentis"; }
  std::filesystem::path ReportFile() const { return root_ / "bin" / "VCache_Report.txt"; }
  std::filesystem::path SettingsFile() const { return root_ / "bin" / "ardentis.ini"; }
  std::filesystem::path UserSettingsFile() const {
    return root_ / "config" / "ardentis" / "ardentis.ini";
  }
  std::filesystem::path SystemSettingsFile() const { return root_ / "etc" / "ardentis.ini"; }
  void WriteSettings(const std::string& text) const;

  // Runs the program with the given arguments; environment entries with a value are set,
  // entries without one are removed. The run is killed after guardSeconds.
  ProgramRun Run(const std::vector<std::string>& args, const Environment& environment,
                 int guardSeconds = 900) const;
  // The same run by a user who cannot write bin/: as root, the user nobody, with the program
  // and its libraries copied in for everyone to read (the build tree may be where nobody
  // cannot enter, as under /root); otherwise bin/ is read-only during the run.
  ProgramRun RunWithReadOnlyBin(const std::vector<std::string>& args,
                                const Environment& environment, int guardSeconds = 900);
  // Why RunWithReadOnlyBin cannot be made here, or empty: as root, nobody must be able to
  // enter every folder above the install.
  std::string ReadOnlyBinUnavailable() const;

  // Run in two steps, so that several runs can go at the same time. inChild runs in the
  // program's process just before it starts (private mounts, say); false ends it with 125.
  StartedProgram Start(const std::vector<std::string>& args, const Environment& environment,
                       bool asNobody = false, const std::function<bool()>& inChild = {}) const;
  static ProgramRun Wait(const StartedProgram& started, int guardSeconds = 900);

 private:
  // Replaces the links into the build tree with copies that everyone can read.
  void CopyInForEveryone();

  std::filesystem::path root_;
};

using ardentis::fakes::ReadFile;
// The lines of a report block as batch mode prints it (LF line ends), without their ends.
std::vector<std::string> BlockLines(const std::string& block);
// The printed block as the report file holds it: each LF becomes CR LF.
std::string WithCrLf(const std::string& printed);
// The lines after the line `heading` up to (not including) the first empty line or the
// debug section.
std::vector<std::string> SectionLines(const std::vector<std::string>& lines,
                                      const std::string& heading);

}  // namespace ardentis::e2e
