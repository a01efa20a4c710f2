#pragma once

// Files a program writes whole (a document, a picture) or adds to (a log), the way a Unix
// tool writes them: symbolic links are followed, and the file they lead to is what is
// written; a regular file is replaced in one step (readers see the old file or the new one,
// never a part, and a failed write leaves the old one as it was); a device, a FIFO or a
// socket is written where it is, never replaced; a name reached through /proc (/dev/stdout,
// /proc/self/fd/N) is written through, added to the end of what it leads to.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ardentis::platform {

// What a name leads to once its links are followed.
struct OutputTarget {
  enum class Kind {
    Missing,  // nothing there yet (or a folder on the way is missing)
    Regular,  // a regular file
    Folder,
    InPlace,  // a device, FIFO or socket, or a name reached through /proc
  };
  std::filesystem::path Path;  // the name at the end of the links
  Kind Type = Kind::Missing;
  bool ThroughProc = false;  // Path is a link of /proc's, written through
  int Error = 0;             // the links could not be followed (ELOOP, EACCES, ENOTDIR)
};
OutputTarget FollowOutputLinks(const std::filesystem::path& path);

// Writes bytes as the whole content of path. Empty on success, else a message that names
// path (and the file its links lead to) and the system's reason. onWaitingForReader is
// called once before waiting for a FIFO's reader.
std::string WriteOutputFile(const std::filesystem::path& path, std::string_view bytes,
                            const std::function<void()>& onWaitingForReader = {});

enum class OutputUse {
  Replace,  // written whole, as WriteOutputFile does
  Append,   // added to, as FileWriter::OpenForAppending does
};

// Why path cannot be written so, in words that follow the name ("is a folder, not a file",
// "the folder /x does not exist"); nothing when it can. Changes nothing: an existing file is
// neither opened for writing nor truncated (a FIFO's reader sees no end), and a missing one
// is not created; a file of its own is created and removed in the folder where the answer
// takes one (a read-only file system, a folder such as /proc, which permissions alone do not
// tell).
std::optional<std::string> OutputFileProblem(const std::filesystem::path& path, OutputUse use);

}  // namespace ardentis::platform
