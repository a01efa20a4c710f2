#include "platform/win/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ardentis::platform {

bool FileExistsForReading(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return false;
  }
  // Devices and FIFOs are never opened; the type is checked again on the opened file in case
  // the name changed meanwhile, and the open does not block should it be a FIFO by then.
  struct stat named {};
  if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) {
    return false;
  }
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    return false;
  }
  struct stat status {};
  const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  close(descriptor);
  return regular;
}

bool GetMediaFolderSetting(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) {
    return false;
  }
  buffer[0] = '\0';
  const char* value = std::getenv("ARDENTIS_MEDIA_PATH");
  if (value == nullptr || value[0] == '\0') {
    return false;
  }
  const std::size_t length = std::strlen(value);
  const std::size_t reserved = sizeof MEDIA_FOLDER_SUFFIX;  // suffix and terminator
  if (size < reserved || length > size - reserved) {
    return false;
  }
  std::memcpy(buffer, value, length + 1);
  return true;
}

}  // namespace ardentis::platform
