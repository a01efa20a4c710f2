#include "app/OutputTargets.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ardentis::app {

namespace fs = std::filesystem;

std::optional<std::string> OutputTargetProblem(const std::string& option, const std::string& path) {
  const std::string named = option + " " + path + ": ";
  const fs::path target(path);
  if (!target.has_filename()) {
    return named + "names a folder, not a file";
  }
  std::error_code error;
  if (fs::is_directory(target, error)) {
    return named + "is a folder, not a file";
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) {
    return named + "the folder " + folder.string() + " does not exist";
  }
  if (!fs::is_directory(status)) {
    return named + folder.string() + " is not a folder";
  }
  // A file of our own, created and removed at once.
  std::string probe = (folder / ".ardentis-write-check-XXXXXX").string();
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    return named + "cannot create a file in the folder " + folder.string() + " (" +
           std::strerror(errno) + ")";
  }
  close(descriptor);
  unlink(name.data());
  return std::nullopt;
}

std::optional<std::string> OutputTargetsProblem(const TCommandLine& options) {
  if (options.JsonPath.has_value()) {
    if (auto problem = OutputTargetProblem("--json", *options.JsonPath)) {
      return problem;
    }
  }
  if (options.PlotFile.has_value()) {
    if (auto problem = OutputTargetProblem("--plot", *options.PlotFile)) {
      return problem;
    }
  }
  return std::nullopt;
}

}  // namespace ardentis::app
