/*
 * Wraps a POSIX file descriptor that one object owns at a time. The factories return an object
 * whether or not the open succeeded, so a caller checks IsOpen or OpenError before relying on it.
 * Lock, Write, Sync and TakeOwnerAndPermissionsOf then work on that descriptor and report 0 or an
 * errno value, with EBADF when nothing is open. Moving hands the descriptor on, and the destructor
 * closes what is left, which also ends a lock.
 */
#include "platform/win/FileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace ardentis::platform {

namespace {

// Open without blocking on a FIFO, then write with blocking: a pipe's reader sets the pace.
void ClearNonBlocking(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  // A failed F_GETFL gives -1, which has every bit set and must not be written back as flags.
  if (flags >= 0) {
    ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
}

// Must run straight after the open, before another system call can overwrite errno; the factories
// therefore call it ahead of ClearNonBlocking.
int OpenedOrError(int descriptor) {
  return descriptor >= 0 ? 0 : errno;
}

constexpr std::chrono::milliseconds kLockRetry{10};

}  // namespace

std::string SystemReason(int error) {
  return std::generic_category().message(error);
}

FileWriter::~FileWriter() {
  Close();
}

// The source is left with -1, so its destructor closes nothing.
FileWriter::FileWriter(FileWriter&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), openError_(other.openError_) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were overwritten; an error from this close is
    // dropped.
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    openError_ = other.openError_;
  }
  return *this;
}

FileWriter FileWriter::OpenForAppending(const std::filesystem::path& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int descriptor = ::open(path.c_str(), kFlags);
  // Without O_EXCL, the second open also succeeds when another process creates the file between
  // the two calls.
  if (descriptor < 0 && errno == ENOENT) {
    descriptor = ::open(path.c_str(), kFlags | O_CREAT, 0666);
  }
  const int error = OpenedOrError(descriptor);
  if (descriptor >= 0) {
    ClearNonBlocking(descriptor);
  }
  return FileWriter(descriptor, error);
}

FileWriter FileWriter::OpenInPlace(const std::filesystem::path& path,
                                   const std::function<void()>& onWaitingForReader) {
  // O_NONBLOCK stays out of the shared flags because the second open below has to block until a
  // reader comes.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
  int descriptor = ::open(path.c_str(), kFlags | O_NONBLOCK);
  if (descriptor < 0 && errno == ENXIO) {
    // A FIFO nobody reads yet: a Unix tool waits for its reader.
    if (onWaitingForReader) {
      onWaitingForReader();
    }
    do {
      descriptor = ::open(path.c_str(), kFlags);
    } while (descriptor < 0 && errno == EINTR);
  }
  const int error = OpenedOrError(descriptor);
  if (descriptor >= 0) {
    ClearNonBlocking(descriptor);
  }
  return FileWriter(descriptor, error);
}

FileWriter FileWriter::CreateNew(const std::filesystem::path& path, unsigned permissions) {
  // O_CREAT with O_EXCL makes the check and the creation one step, so no other process can slip a
  // file in between.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
             static_cast<mode_t>(permissions));
  return FileWriter(descriptor, OpenedOrError(descriptor));
}

bool FileWriter::IsRegularFile() const {
  struct stat status {};
  return IsOpen() && ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
}

bool FileWriter::IsDirectory() const {
  struct stat status {};
  return IsOpen() && ::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode);
}

int FileWriter::Lock(std::chrono::nanoseconds wait, const std::function<void()>& onWaiting,
                     Clock& clock) {
  if (!IsOpen()) {
    return EBADF;
  }
  // The deadline is tested after a failed try, so a wait of 0 still tries once. With a wait of 25
  // ms the tries fall at about 0, 10, 20 and 30 ms, and the last one gives up.
  const std::uint64_t start = clock.Nanoseconds();
  bool told = false;
  for (;;) {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
      return 0;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      return errno;
    }
    if (!told && onWaiting) {
      onWaiting();
    }
    told = true;
    if (clock.Nanoseconds() - start >= static_cast<std::uint64_t>(wait.count())) {
      return EWOULDBLOCK;
    }
    clock.SleepFor(std::chrono::nanoseconds(kLockRetry).count());
  }
}

int FileWriter::Lock(std::chrono::nanoseconds wait, const std::function<void()>& onWaiting) {
  // Another program holds the lock in real time, whatever clock the detection runs on.
  static RealClock realTime;
  return Lock(wait, onWaiting, realTime);
}

std::optional<FileTail> FileWriter::Tail(std::size_t size) const {
  struct stat status {};
  if (!IsOpen() || ::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  FileTail tail;
  const off_t length = status.st_size;
  // With 100 bytes and a size of 30, reading starts at 70; with 20 bytes it starts at 0 and the
  // tail is the whole file.
  const off_t from = length > static_cast<off_t>(size) ? length - static_cast<off_t>(size) : 0;
  tail.WholeFile = from == 0;
  if (length == 0) {
    return tail;
  }
  // Opening the /proc entry gives a separate read-only open of the same file, even if its name has
  // since been moved or replaced.
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
  const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (reader < 0) {
    return std::nullopt;
  }
  tail.Bytes.resize(static_cast<std::size_t>(length - from));
  const ssize_t got = ::pread(reader, tail.Bytes.data(), tail.Bytes.size(), from);
  ::close(reader);
  // A short read, as when the file shrank after fstat, would leave zero bytes at the end of the
  // buffer.
  if (got != static_cast<ssize_t>(tail.Bytes.size())) {
    return std::nullopt;
  }
  return tail;
}

int FileWriter::TakeOwnerAndPermissionsOf(const std::filesystem::path& path) {
  struct stat status {};
  if (!IsOpen()) {
    return EBADF;
  }
  if (::stat(path.c_str(), &status) != 0) {
    return errno;
  }
  // The owner first: a change of owner clears the set-user-ID bits that the mode then sets.
  if (::fchown(descriptor_, status.st_uid, status.st_gid) != 0) {
    // An owner of -1 means unchanged, so the group can still be taken over when the owner cannot;
    // failure here is tolerated.
    [[maybe_unused]] const int grouped =
        ::fchown(descriptor_, static_cast<uid_t>(-1), status.st_gid);
  }
  // The mask keeps the permission, set-ID and sticky bits and drops the file type.
  return ::fchmod(descriptor_, status.st_mode & 07777) == 0 ? 0 : errno;
}

int FileWriter::Write(std::string_view bytes) {
  if (!IsOpen()) {
    return EBADF;
  }
  // One write may take only part: if 60 of 100 bytes go out, the next round sends the other 40.
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    // No progress without an error would otherwise repeat forever.
    if (written == 0) {
      return EIO;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int FileWriter::Sync() {
  if (!IsOpen()) {
    return EBADF;
  }
  if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS) {
    return errno;
  }
  return 0;
}

int FileWriter::Close() {
  if (!IsOpen()) {
    return 0;
  }
  // The member is cleared before closing, so a second Close cannot hit a descriptor number that
  // was reused meanwhile.
  const int descriptor = std::exchange(descriptor_, -1);
  // Closing releases a lock; EINTR still closed the descriptor on Linux.
  if (::close(descriptor) != 0 && errno != EINTR) {
    return errno;
  }
  return 0;
}

}  // namespace ardentis::platform
