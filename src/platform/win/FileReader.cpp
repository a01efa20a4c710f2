/*
 * Opens files, pipes and folders and reads their bytes, reporting failures as FileReadError with a
 * path, a reason and a kind. A reader holds one descriptor and a snapshot of its type, size and
 * modification time taken at construction; ReadAll compares against that snapshot to notice a file
 * that changed. OpenFolder gives the reader whose descriptor OpenInside resolves names beneath.
 * Whole and partial reads rewind a regular file first, while bytes taken from a pipe are gone for
 * later reads.
 */
#include "platform/win/FileReader.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ardentis::platform {

namespace {

// Used before the file's kind is known: O_NONBLOCK keeps a FIFO without a writer from hanging the
// open, and O_NOCTTY keeps a terminal from becoming the controlling one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Caps a single read, and so the bytes between two progress calls; also the first buffer size for
// a pipe.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// Picks the largest unit that divides evenly, so a limit is never rounded: 1536 MiB stays "1536
// MiB", and 1000000 stays in bytes.
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes >= 1024 * kMiB && bytes % (1024 * kMiB) == 0) {
    return std::to_string(bytes / (1024 * kMiB)) + " GiB";
  }
  if (bytes >= kMiB && bytes % kMiB == 0) {
    return std::to_string(bytes / kMiB) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

// Whether Relative stays inside its folder by its text alone: not absolute, and no ".."
// climbs above where it starts.
const char* LexicalEscape(std::string_view relative) {
  if (relative.empty()) {
    return "the name is empty";
  }
  if (relative.front() == '/') {
    return "it is an absolute path, outside the model's folder";
  }
  // Folders entered so far: "a/../b" runs 1, 0, 1 and passes, while "a/../../b" runs 1, 0, -1 and
  // is refused.
  std::int64_t depth = 0;
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    const std::string_view part = relative.substr(begin, end - begin);
    if (part == "..") {
      if (--depth < 0) {
        return "it leads out of the model's folder";
      }
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    begin = end + 1;
  }
  return nullptr;
}

// Without openat2: each folder on the way is opened without following a link, so no link
// is followed at all (one inside the folder is refused too).
int OpenEachPartWithoutLinks(int folder, const std::string& relative) {
  // The loop closes each folder it leaves, so it starts on a duplicate and the caller's descriptor
  // stays open.
  int current = ::dup(folder);
  if (current < 0) {
    return -1;
  }
  std::size_t begin = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', begin);
    const bool last = slash == std::string::npos;
    const std::string part = relative.substr(begin, last ? std::string::npos : slash - begin);
    if (part.empty() || part == ".") {
      // A name ending in "/" or "." means a folder, which cannot be read as a file.
      if (last) {
        ::close(current);
        errno = EISDIR;
        return -1;
      }
      begin = slash + 1;
      continue;
    }
    // A ".." that passed LexicalEscape is opened like any other part. Its count by text matches
    // the folders really walked only because no link is followed.
    const int next =
        ::openat(current, part.c_str(),
                 (last ? kReadFlags : O_RDONLY | O_DIRECTORY | O_CLOEXEC) | O_NOFOLLOW);
    // close may overwrite errno, which the caller needs.
    const int error = errno;
    ::close(current);
    if (next < 0) {
      errno = error;
      return -1;
    }
    if (last) {
      return next;
    }
    current = next;
    begin = slash + 1;
  }
}

}  // namespace

// The base class is initialized before the members, so the message is built while path and reason
// still hold their text.
FileReadError::FileReadError(std::string path, std::string reason, Kind kind, int systemError)
    : std::runtime_error("cannot read " + path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)),
      kind_(kind),
      systemError_(systemError) {}

namespace {

using Kind = FileReadError::Kind;

[[noreturn]] void ThrowSystemError(const std::string& path, int error) {
  throw FileReadError(path, std::strerror(error), Kind::System, error);
}

}  // namespace

FileReader::FileReader(int descriptor, std::string path, bool owned)
    : descriptor_(descriptor), owned_(owned), path_(std::move(path)) {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    FailWithSystemError();
  }
  regular_ = S_ISREG(status.st_mode);
  folder_ = S_ISDIR(status.st_mode);
  // Stays 0 for anything but a regular file, so 0 alone does not mean empty; check regular_ first.
  size_ = regular_ && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  modifiedSeconds_ = status.st_mtim.tv_sec;
  modifiedNanoseconds_ = status.st_mtim.tv_nsec;
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
FileReader::FileReader(FileReader&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(other.owned_),
      regular_(other.regular_),
      folder_(other.folder_),
      size_(other.size_),
      modifiedSeconds_(other.modifiedSeconds_),
      modifiedNanoseconds_(other.modifiedNanoseconds_),
      path_(std::move(other.path_)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    FileReader moved(std::move(other));
    // The old descriptor goes to the temporary, which closes it at the end of this block. owned_
    // has to travel with it, or an unowned standard input could be closed.
    std::swap(descriptor_, moved.descriptor_);
    std::swap(owned_, moved.owned_);
    regular_ = moved.regular_;
    folder_ = moved.folder_;
    size_ = moved.size_;
    modifiedSeconds_ = moved.modifiedSeconds_;
    modifiedNanoseconds_ = moved.modifiedNanoseconds_;
    path_ = std::move(moved.path_);
  }
  return *this;
}

FileReader::~FileReader() {
  if (owned_ && descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void FileReader::Fail(const std::string& reason, FileReadError::Kind kind) const {
  throw FileReadError(path_, reason, kind);
}

// Reads errno, so it has to follow the failed call directly.
void FileReader::FailWithSystemError() const {
  ThrowSystemError(path_, errno);
}

FileReader FileReader::Open(const std::string& path, Accept kinds) {
  // A FIFO has to be opened blocking to wait for its writer, as `cat` does; any other file
  // is opened without blocking, and its kind is checked on the opened descriptor.
  const auto refuse = [&](mode_t mode) {
    if (S_ISDIR(mode)) {
      throw FileReadError(path, "it is a directory", Kind::Directory);
    }
    if (!S_ISREG(mode) && kinds == Accept::RegularFile) {
      throw FileReadError(path, "it is not a regular file", Kind::NotRegular);
    }
    if (!S_ISREG(mode) && !S_ISFIFO(mode)) {
      throw FileReadError(path, "it is neither a regular file nor a pipe", Kind::NotRegular);
    }
  };
  // The kind is needed before opening, to choose a blocking open for a FIFO and to turn down
  // devices without opening them.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    ThrowSystemError(path, errno);
  }
  refuse(named.st_mode);
  const bool fifo = S_ISFIFO(named.st_mode);
  const int descriptor = ::open(path.c_str(), fifo ? O_RDONLY | O_CLOEXEC : kReadFlags);
  if (descriptor < 0) {
    ThrowSystemError(path, errno);
  }
  // From here the reader owns the descriptor, so the throws below close it.
  FileReader reader(descriptor, path, true);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    reader.FailWithSystemError();
  }
  // The name may have come to mean another file since stat; this check is on what was actually
  // opened.
  refuse(status.st_mode);
  return reader;
}

// O_DIRECTORY makes the open itself fail for anything but a folder, so no check of the kind
// follows.
FileReader FileReader::OpenFolder(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    ThrowSystemError(path, errno);
  }
  return FileReader(descriptor, path, true);
}

FileReader FileReader::OpenInside(const std::string& relative) const {
  if (const char* escape = LexicalEscape(relative)) {
    throw FileReadError(relative, escape, Kind::OutsideFolder);
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kReadFlags);
  // The text check cannot see links. With RESOLVE_BENEATH the kernel refuses any step that leaves
  // the folder, yet still follows links that stay inside.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int descriptor =
      static_cast<int>(::syscall(SYS_openat2, descriptor_, relative.c_str(), &how, sizeof how));
  // ENOSYS means the kernel lacks the call; EPERM is a common answer from a sandbox that filters
  // system calls.
  if (descriptor < 0 && (errno == ENOSYS || errno == EPERM)) {
    descriptor = OpenEachPartWithoutLinks(descriptor_, relative);
  }
  if (descriptor < 0) {
    const int error = errno;
    // EXDEV is the kernel's answer to a step out of the folder; ELOOP also comes from the fallback
    // when the last part is a link.
    if (error == EXDEV || error == ELOOP) {
      throw FileReadError(relative, "it leads out of the model's folder", Kind::OutsideFolder);
    }
    ThrowSystemError(relative, error);
  }
  // The open did not block, so even a FIFO gets this far and is refused by its recorded kind.
  FileReader reader(descriptor, relative, true);
  if (!reader.regular_) {
    reader.Fail("it is not a regular file", Kind::NotRegular);
  }
  return reader;
}

FileReader FileReader::StandardInput() {
  return FileReader(0, "standard input", false);
}

// May return fewer bytes than asked for; 0 for a nonzero size means the end of the input.
std::size_t FileReader::Read(char* buffer, std::size_t size) const {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // Opened without blocking (standard input may be so too): wait for data.
      const int flags = ::fcntl(descriptor_, F_GETFL);
      // With the flag cleared the next read blocks instead of spinning. The flag belongs to the
      // open file, so whoever shares standard input sees the change. If it cannot be cleared, the
      // error is thrown below.
      if (flags >= 0 && (flags & O_NONBLOCK) != 0 &&
          ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) == 0) {
        continue;
      }
    }
    if (error != EINTR) {
      ThrowSystemError(path_, error);
    }
  }
}

std::string FileReader::ReadAll(std::uint64_t limit,
                                const std::function<void(std::uint64_t)>& progress) const {
  if (regular_ && size_ > limit) {
    Fail("it is larger than " + SizeText(limit), Kind::TooLarge);
  }
  // A regular file gets its size and one byte more, so a file that grew is noticed; a pipe
  // grows its buffer as it goes, never past the limit and one byte.
  std::string data(regular_ ? static_cast<std::size_t>(size_) + 1 : std::size_t{0}, '\0');
  if (regular_ && ::lseek(descriptor_, 0, SEEK_SET) != 0) {
    FailWithSystemError();
  }
  std::size_t done = 0;
  for (;;) {
    // For a regular file a full buffer means the spare byte was filled, so the file grew and the
    // size check below fails. A pipe starts with an empty buffer and comes here first.
    if (done == data.size()) {
      if (regular_ || done > limit) {
        break;
      }
      // With a limit of 3 MiB the buffer grows to 1 MiB, 2 MiB, then 3 MiB and one byte; filling
      // that last byte proves the input too large.
      data.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max<std::size_t>(2 * done, kBlock), limit + 1)));
    }
    const std::size_t got = Read(data.data() + done, std::min(kBlock, data.size() - done));
    if (got == 0) {
      break;
    }
    done += got;
    // Gets the running total, not the size of the last block.
    if (progress) {
      progress(done);
    }
  }
  if (!regular_) {
    if (done > limit) {
      Fail("it is larger than " + SizeText(limit), Kind::TooLarge);
    }
    data.resize(done);
    return data;
  }
  struct stat after {};
  // Compared with the state at opening, so a change made before ReadAll was called counts too.
  const bool same = ::fstat(descriptor_, &after) == 0 && done == size_ &&
                    static_cast<std::uint64_t>(after.st_size) == size_ &&
                    after.st_mtim.tv_sec == modifiedSeconds_ &&
                    after.st_mtim.tv_nsec == modifiedNanoseconds_;
  if (!same) {
    Fail("it changed while it was read", Kind::Changed);
  }
  data.resize(done);
  return data;
}

// Stops at the limit or the end of the input, whichever comes first; a longer file is no error
// here, unlike in ReadAll.
std::string FileReader::ReadStart(std::size_t limit) const {
  if (regular_ && ::lseek(descriptor_, 0, SEEK_SET) != 0) {
    FailWithSystemError();
  }
  std::string data;
  char block[4096];
  while (data.size() < limit) {
    const std::size_t got = Read(block, std::min(sizeof block, limit - data.size()));
    if (got == 0) {
      break;
    }
    data.append(block, got);
  }
  return data;
}

bool ReserveClosedStandardInput() {
  // Fails only if descriptor 0 is closed. Call this before opening anything else: the next file
  // opened would get number 0 and pass for standard input.
  if (::fcntl(0, F_GETFD) != -1) {
    return false;
  }
  // The lowest free descriptor, so 0.
  ::open("/dev/null", O_RDONLY);
  return true;
}

}  // namespace ardentis::platform
