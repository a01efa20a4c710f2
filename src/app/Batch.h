#pragma once

// Batch mode: the window runs off screen until the detection has entered Demo; then the
// report is saved as the Save report button saves it, and the block this run wrote is printed
// on standard output (with LF line ends where the file has CR LF), also when it could not be
// saved (the run then exits with kExitFatal); with --json the JSON document is written, and
// with --plot the curves are drawn into their picture. When either goes to standard output
// ("-"), it holds that alone and the block is not printed. With --mesh, the meshes (read and
// checked before the run) are drawn and counted between the counted analysis and the report,
// and their table follows the block. A timer counts real seconds against the timeout.

#include <QObject>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/MeshCounts.h"
#include "app/CommandLine.h"
#include "states/MeshInput.h"

namespace ardentis::app {

class TMainForm;

class TBatchRun : public QObject {
  Q_OBJECT
 public:
  TBatchRun(TMainForm& form, const TCommandLine& options, std::vector<TMeshInput> meshes = {},
            std::FILE* out = stdout, std::FILE* err = stderr);

  // Before the detection: the adapter of --adapter (its number as --list-adapters prints
  // it) chosen as the user would choose it in the list. An exit code when the run cannot go
  // on (no such adapter, or a fatal error).
  std::optional<int> ChooseAdapter();
  // Once the device is known: kExitUsage when a mesh of --mesh is too large for it, named on
  // standard error with the reason.
  std::optional<int> CheckMeshes();
  // Starts watching the detection and the timeout.
  void Start();

  // The exit code once the run has ended; nothing while it goes on. A run that ends any
  // other way (a fatal error closed the window) exits with kExitFatal.
  std::optional<int> ExitCode() const { return exitCode_; }

 private:
  void AfterIdleTurn();
  // Draws and counts the meshes of --mesh (tuned with --tune) on the device.
  std::vector<ardentis::analysis::MeshCounts> MeasureMeshes();
  // The curves into path ("-": standard output, PNG); empty, or why not.
  std::string WritePicture(const std::string& path);
  void Finish(int exitCode);

  TMainForm& form_;
  TCommandLine options_;
  std::vector<TMeshInput> meshes_;
  std::FILE* out_;
  std::FILE* err_;
  QTimer timeout_;
  std::optional<int> exitCode_;
};

}  // namespace ardentis::app
