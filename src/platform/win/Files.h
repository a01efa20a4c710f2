#pragma once

// File existence and the media folder setting. The media folder is where media files are
// looked for when they are not found by their plain name; it comes from the environment
// variable ARDENTIS_MEDIA_PATH, and the program appends MEDIA_FOLDER_SUFFIX to it.

#include <cstddef>

constexpr std::size_t MAX_PATH = 260;

// What is appended to the setting to make the media folder. Our paths use '/'.
constexpr char MEDIA_FOLDER_SUFFIX[] = "/Media/";

namespace ardentis::platform {

// True when path names a regular file (symbolic links followed) that this process can open
// for reading. Opening never blocks, also on a FIFO, and leaves nothing open.
bool FileExistsForReading(const char* path);

// Copies ARDENTIS_MEDIA_PATH into buffer and returns true when it is set, not empty, and
// leaves room in a buffer of size characters for MEDIA_FOLDER_SUFFIX and the terminator:
// at most size − 1 − strlen(MEDIA_FOLDER_SUFFIX) characters (252 for MAX_PATH). Otherwise
// the buffer holds the empty text (when it has room for it) and the result is false.
bool GetMediaFolderSetting(char* buffer, std::size_t size);

}  // namespace ardentis::platform
