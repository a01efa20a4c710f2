#pragma once

// A file open for writing, closed when the object goes. Every failure is the system's error
// number, for messages that name the file and the reason (SystemReason).

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/Clock.h"

namespace ardentis::platform {

// The system's text for an error number ("No space left on device").
std::string SystemReason(int error);

// The last bytes of a regular file, and whether they are the whole file.
struct FileTail {
  std::string Bytes;
  bool WholeFile = false;
};

class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Opens path (links followed) to add to its end, creating a missing file; an existing
  // file's content always stays. A FIFO without a reader fails at once (ENXIO) instead of
  // blocking.
  static FileWriter OpenForAppending(const std::filesystem::path& path);
  // Opens an existing file that is written where it is (a device, a FIFO): never created,
  // never truncated. A FIFO without a reader is waited for; onWaitingForReader is called
  // once before that wait.
  static FileWriter OpenInPlace(const std::filesystem::path& path,
                                const std::function<void()>& onWaitingForReader = {});
  // Creates a new file with the given permissions (less the umask), failing when anything is
  // at the name already, a link included (EEXIST): nothing planted there is written through.
  static FileWriter CreateNew(const std::filesystem::path& path, unsigned permissions);

  bool IsOpen() const { return descriptor_ >= 0; }
  // Why the open failed; 0 when it did not.
  int OpenError() const { return openError_; }
  bool IsRegularFile() const;
  bool IsDirectory() const;

  // An exclusive lock on the file against other processes (flock), held until the file is
  // closed. When another holds it, onWaiting is called once and the lock is tried again every
  // 10 ms of clock time until wait has passed. 0 when locked; EWOULDBLOCK when it could not
  // be had in time; another error when the file takes no lock.
  int Lock(std::chrono::nanoseconds wait, const std::function<void()>& onWaiting, Clock& clock);
  // The same, waiting in real time.
  int Lock(std::chrono::nanoseconds wait, const std::function<void()>& onWaiting);

  // Up to size bytes from the end of a regular file, read through a descriptor of its own
  // (this one may not allow reading); none for any other file or when it cannot be read.
  std::optional<FileTail> Tail(std::size_t size) const;

  // Gives the file the owner and permissions of the file at path, as far as this process may
  // (an owner it may not give is kept); 0, or the error that stopped it (ENOENT: no file).
  int TakeOwnerAndPermissionsOf(const std::filesystem::path& path);

  // Writes all of bytes; 0, or the error that stopped it (what came before stays written).
  int Write(std::string_view bytes);
  // Makes what was written durable (fsync); 0 or the error. Files that cannot be synced
  // (a pipe, a terminal) succeed.
  int Sync();
  // Closes the file; 0 or the error a late write reported. Closing twice is 0.
  int Close();

 private:
  explicit FileWriter(int descriptor, int openError)
      : descriptor_(descriptor), openError_(openError) {}

  int descriptor_ = -1;
  int openError_ = 0;
};

}  // namespace ardentis::platform
