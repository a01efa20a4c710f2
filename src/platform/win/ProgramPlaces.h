#pragma once

// Where the program is and the user's folders it keeps its files in.
//
// A program started from its build folder finds kBuildFolderMarker beside itself (the build
// writes it into bin/); an installed one does not, and keeps its files out of its bin/.

#include <filesystem>

namespace ardentis::platform {

inline constexpr const char* kBuildFolderMarker = ".ardentis-build-folder";

// The folder of the running executable; empty when the system does not tell.
std::filesystem::path ExecutableDirectory();

// True when the running executable lies in a build folder (kBuildFolderMarker beside it).
bool RunsFromBuildFolder();

// The user's folder that an XDG base-directory variable names, where it holds an absolute
// path; otherwise homeRelative under the home folder ($HOME, else the password database).
// Empty without a home folder.
std::filesystem::path UserBaseFolder(const char* variable, const char* homeRelative);

}  // namespace ardentis::platform
