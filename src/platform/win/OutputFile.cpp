/*
 * Writes a whole file by replacement or in place, and foretells whether a path can be written.
 * FollowOutputLinks comes first: it walks the links to a final path and kind, which
 * WriteOutputFile and OutputFileProblem then switch on. Missing and regular targets go through a
 * temporary file that is committed last; in-place ones are opened and written directly. While
 * writing, errors travel as errno values until Failed turns them into a message.
 */
#include "platform/win/OutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/win/FileWriter.h"
#include "platform/win/TemporaryFile.h"

namespace ardentis::platform {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel follows them

bool OnProcFileSystem(const fs::path& folder) {
  struct statfs info {};
  // A bare file name has an empty parent, which stands for the current folder. A failing statfs
  // counts as not /proc.
  return ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 &&
         info.f_type == PROC_SUPER_MAGIC;
}

OutputTarget::Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) {
    return OutputTarget::Kind::Regular;
  }
  return S_ISDIR(mode) ? OutputTarget::Kind::Folder : OutputTarget::Kind::InPlace;
}

// The name as the user gave it, and where its links led.
std::string Named(const fs::path& path, const OutputTarget& target) {
  return target.Path == path ? path.string()
                             : path.string() + " (a link to " + target.Path.string() + ")";
}

std::string Failed(const char* what, const fs::path& path, const OutputTarget& target, int error) {
  return std::string(what) + " " + Named(path, target) + ": " + SystemReason(error);
}

std::string WriteInPlace(FileWriter& file, const fs::path& path, const OutputTarget& target,
                         std::string_view bytes) {
  if (const int error = file.Write(bytes); error != 0) {
    return Failed("cannot write", path, target, error);
  }
  // Close can be the first to report a write that failed late, as on network file systems, so its
  // result counts too.
  if (const int error = file.Close(); error != 0) {
    return Failed("cannot write", path, target, error);
  }
  return {};
}

std::string Replace(const fs::path& path, const OutputTarget& target, std::string_view bytes) {
  TemporaryFile temporary(target.Path);
  if (!temporary.IsOpen()) {
    return Failed("cannot create", path, target, temporary.CreateError());
  }
  // Each failure returns before Commit, so incomplete content does not replace the target.
  if (const int error = temporary.File().Write(bytes); error != 0) {
    return Failed("cannot write", path, target, error);
  }
  if (const int error = temporary.Complete(); error != 0) {
    return Failed("cannot write", path, target, error);
  }
  if (const int error = temporary.Commit(); error != 0) {
    return Failed("cannot replace", path, target, error);
  }
  return {};
}

std::optional<std::string> WritableInPlace(const fs::path& path) {
  // AT_EACCESS tests the effective user, whose rights an open would use; without it the real one
  // is tested.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return "cannot be written (" + SystemReason(errno) + ")";
  }
  return std::nullopt;
}

}  // namespace

OutputTarget FollowOutputLinks(const fs::path& path) {
  OutputTarget target;
  target.Path = path;
  // The bound is inclusive: the pass with link 40 looks at what the 40th link led to, so 40 links
  // resolve and a 41st ends in ELOOP.
  for (int link = 0; link <= kMaxLinks; ++link) {
    struct stat status {};
    if (::lstat(target.Path.c_str(), &status) != 0) {
      // A name that does not exist is no error: Type stays Missing, and for a dangling link Path
      // is already the file to create.
      target.Error = errno == ENOENT ? 0 : errno;
      return target;
    }
    if (!S_ISLNK(status.st_mode)) {
      target.Type = KindOf(status.st_mode);
      return target;
    }
    // What /proc's links name is no file to replace (a pipe, a terminal, a deleted file):
    // it is written through the link.
    if (OnProcFileSystem(target.Path.parent_path())) {
      target.Type = OutputTarget::Kind::InPlace;
      target.ThroughProc = true;
      return target;
    }
    std::error_code error;
    const fs::path next = fs::read_symlink(target.Path, error);
    if (error) {
      target.Error = error.value();
      return target;
    }
    // A relative link counts from the folder that holds it: out/a pointing to b gives out/b.
    target.Path = next.is_absolute() ? next : target.Path.parent_path() / next;
  }
  target.Error = ELOOP;
  return target;
}

std::string WriteOutputFile(const fs::path& path, std::string_view bytes,
                            const std::function<void()>& onWaitingForReader) {
  const OutputTarget target = FollowOutputLinks(path);
  if (target.Error != 0) {
    return Failed("cannot create", path, target, target.Error);
  }
  switch (target.Type) {
    case OutputTarget::Kind::Folder:
      return Failed("cannot write", path, target, EISDIR);
    case OutputTarget::Kind::InPlace: {
      FileWriter file = FileWriter::OpenInPlace(target.Path, onWaitingForReader);
      if (!file.IsOpen()) {
        return Failed("cannot open", path, target, file.OpenError());
      }
      // A name that has become a regular file since it was looked at is replaced after all.
      if (file.IsRegularFile() && !target.ThroughProc) {
        // The in-place handle is closed before the replacement starts. A /proc link to a regular
        // file, such as redirected standard output, does not come here and is written through.
        file.Close();
        return Replace(path, target, bytes);
      }
      return WriteInPlace(file, path, target, bytes);
    }
    case OutputTarget::Kind::Missing:
    case OutputTarget::Kind::Regular:
      break;
  }
  return Replace(path, target, bytes);
}

std::optional<std::string> OutputFileProblem(const fs::path& path, OutputUse use) {
  if (!path.has_filename()) {
    return "names a folder, not a file";
  }
  const OutputTarget target = FollowOutputLinks(path);
  // ENOTDIR passes, with Type still Missing, because the folder checks below can say more: for
  // file/x they answer that file is not a folder.
  if (target.Error != 0 && target.Error != ENOTDIR) {
    return "cannot be reached (" + SystemReason(target.Error) + ")";
  }
  switch (target.Type) {
    case OutputTarget::Kind::Folder:
      return "is a folder, not a file";
    case OutputTarget::Kind::InPlace:
      return WritableInPlace(target.Path);
    case OutputTarget::Kind::Regular:
      // Appending changes the file itself and needs write permission on it; replacing depends on
      // the folder, so it goes on to the checks below.
      if (use == OutputUse::Append) {
        return WritableInPlace(target.Path);
      }
      break;
    case OutputTarget::Kind::Missing:
      break;
  }
  const fs::path folder = target.Path.has_parent_path() ? target.Path.parent_path() : fs::path(".");
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!fs::exists(status)) {
    return "the folder " + folder.string() + " does not exist";
  }
  if (!fs::is_directory(status)) {
    return folder.string() + " is not a folder";
  }
  // A file of our own, as the replacing would make one, removed at once.
  const TemporaryFile probe(target.Path);
  if (!probe.IsOpen()) {
    return "cannot create a file in the folder " + folder.string() + " (" +
           SystemReason(probe.CreateError()) + ")";
  }
  return std::nullopt;
}

}  // namespace ardentis::platform
