/*
 * Finds folders from the running process: the executable's through /proc/self/exe, the user's
 * through the environment and then the password database. Failures come back as an empty path or
 * false, without a reason.
 */
#include "platform/win/ProgramPlaces.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace ardentis::platform {

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) {
    return {};
  }
  return executable.parent_path();
}

bool RunsFromBuildFolder() {
  const std::filesystem::path directory = ExecutableDirectory();
  if (directory.empty()) {
    return false;
  }
  std::error_code error;
  return std::filesystem::is_regular_file(directory / kBuildFolderMarker, error);
}

std::filesystem::path UserBaseFolder(const char* variable, const char* homeRelative) {
  const char* folder = std::getenv(variable);
  // A relative value is ignored, as if the variable were unset.
  if (folder != nullptr && folder[0] == '/') {
    return folder;
  }
  const char* home = std::getenv("HOME");
  // An unset or relative HOME leads to the password entry, whose folder must pass the same test
  // below.
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') {
    return {};
  }
  return std::filesystem::path(home) / homeRelative;
}

}  // namespace ardentis::platform
