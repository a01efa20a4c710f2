#pragma once

// The files batch mode writes at its end (--json, --plot), looked at before the detection
// starts: a target whose folder is missing or cannot take a new file fails the run at once,
// instead of after the whole measurement. The writers still report their own failures, as the
// folder can change while the detection runs.

#include <optional>
#include <string>

#include "app/CommandLine.h"

namespace ardentis::app {

// Why a file cannot be written at path, given with the option that named it; nothing when its
// folder exists and a file can be created there and the path is no folder itself. Creates and
// removes a file of its own in that folder to find out, as permissions alone do not tell (a
// read-only file system, a folder such as /proc).
std::optional<std::string> OutputTargetProblem(const std::string& option, const std::string& path);

// The first problem of the command line's --json and --plot targets.
std::optional<std::string> OutputTargetsProblem(const TCommandLine& options);

}  // namespace ardentis::app
