#pragma once

// The files a run writes (--json, --plot, --report), looked at before the detection starts: a
// target that cannot be written fails the run at once, instead of after the whole measurement.
// The writers still report their own failures, as a folder can change while the detection
// runs. "-" for --json or --plot is standard output.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "platform/win/OutputFile.h"

namespace ardentis::app {

inline constexpr const char* kStandardOutputTarget = "-";

// Why a file cannot be written at path as `use` says, given with the option that named it;
// nothing when it can. Creates, truncates and opens nothing of the user's (see
// platform::OutputFileProblem).
std::optional<std::string> OutputTargetProblem(
    const std::string& option, const std::string& path,
    platform::OutputUse use = platform::OutputUse::Replace);

// The first problem of the command line's --report, --json and --plot targets; --json and
// --plot cannot both be standard output.
std::optional<std::string> OutputTargetsProblem(const TCommandLine& options);

// Writes bytes as the whole of the target: to out for "-", else as platform::WriteOutputFile
// writes a file, saying on err when it waits for a FIFO's reader. Empty on success, else why
// not, naming the file and the system's reason.
std::string WriteOutputTarget(const std::string& path, std::string_view bytes, std::FILE* out,
                              std::FILE* err);

}  // namespace ardentis::app
