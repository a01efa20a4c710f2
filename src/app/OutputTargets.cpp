/*
 * Checks the output targets named on the command line and writes finished output to one of them.
 * The check returns the first problem it meets, starting with the clash of two outputs on standard
 * output, and the writer returns an empty string on success. Both treat "-" as standard output, so
 * it never reaches the file functions.
 */
#include "app/OutputTargets.h"

#include <cerrno>

#include "platform/win/FileWriter.h"

namespace ardentis::app {

std::optional<std::string> OutputTargetProblem(const std::string& option, const std::string& path,
                                               platform::OutputUse use) {
  if (const std::optional<std::string> problem = platform::OutputFileProblem(path, use)) {
    return option + " " + path + ": " + *problem;
  }
  return std::nullopt;
}

std::optional<std::string> OutputTargetsProblem(const TCommandLine& options) {
  // An option that was not given holds no value and so compares unequal to "-".
  const bool jsonToOutput = options.JsonPath == kStandardOutputTarget;
  const bool plotToOutput = options.PlotFile == kStandardOutputTarget;
  if (jsonToOutput && plotToOutput) {
    return "--json - and --plot - cannot both write to standard output";
  }
  if (options.ReportFile.has_value()) {
    // The report is checked for appending; the other two use the default, Replace.
    if (auto problem =
            OutputTargetProblem("--report", *options.ReportFile, platform::OutputUse::Append)) {
      return problem;
    }
  }
  if (options.JsonPath.has_value() && !jsonToOutput) {
    if (auto problem = OutputTargetProblem("--json", *options.JsonPath)) {
      return problem;
    }
  }
  if (options.PlotFile.has_value() && !plotToOutput) {
    if (auto problem = OutputTargetProblem("--plot", *options.PlotFile)) {
      return problem;
    }
  }
  return std::nullopt;
}

std::string WriteOutputTarget(const std::string& path, std::string_view bytes, std::FILE* out,
                              std::FILE* err) {
  if (path == kStandardOutputTarget) {
    // Cleared so that an error left by an earlier call is not reported as the reason; a failure
    // that sets no errno is reported as EIO.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fwrite may only fill the stream's buffer, so a full disk or a closed pipe can first show in
    // the flush. The flush therefore runs even after a short write.
    if (std::fflush(out) != 0 || !written) {
      return "cannot write standard output: " + platform::SystemReason(errno != 0 ? errno : EIO);
    }
    return {};
  }
  return platform::WriteOutputFile(path, bytes, [&path, err] {
    std::fprintf(err, "ardentis: waiting for a reader of %s...\n", path.c_str());
    std::fflush(err);
  });
}

}  // namespace ardentis::app
