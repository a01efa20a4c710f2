#pragma once

// A file written beside its target under a name of its own, then renamed over the target in
// one step, so that readers see the old file or the new one and never a part. The name is
// unique and made anew (nothing at it, a link included, is ever written through); the file is
// removed when it is not committed, also when the process ends on SIGINT, SIGTERM or SIGHUP
// meanwhile.

#include <filesystem>

#include "platform/win/FileWriter.h"

namespace ardentis::platform {

class TemporaryFile {
 public:
  // A new file in target's folder, named after target (".NAME.XXXXXX"), readable and
  // writable by its owner only until committed.
  explicit TemporaryFile(const std::filesystem::path& target);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // Why it could not be created.
  int CreateError() const { return createError_; }
  const std::filesystem::path& Path() const { return path_; }
  FileWriter& File() { return file_; }

  // Ends the writing: gives the file its final owner and permissions (an earlier target's,
  // or those of a new file), makes it durable and closes it. 0, or the error (the temporary
  // file is then gone).
  int Complete();
  // Completes the file if that is still to do, and renames it over the target. 0, or the
  // error; the temporary file is gone either way.
  int Commit();

 private:
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path path_;
  FileWriter file_;
  int createError_ = 0;
  int slot_ = -1;  // where the signal handlers find the name
};

}  // namespace ardentis::platform
