#pragma once

// Reading files that a user names, which may be anything: a folder, a FIFO with no writer, a
// device, a file another program is rewriting, or a name meant to lead outside the folder a
// model lives in. A FileReader holds one read-only descriptor; opening never blocks on a FIFO
// or takes a terminal, and every failure names the file and the system's reason.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace ardentis::platform {

// A file that cannot be opened or read. Path() is the name as given, Reason() what is wrong
// ("No such file or directory", "it is not a regular file", ...); what() joins the two.
class FileReadError : public std::runtime_error {
 public:
  enum class Kind {
    System,         // the system's error SystemError() (no such file, no permission, ...)
    Directory,      // a folder where a file was wanted
    NotRegular,     // a FIFO, a device or a socket
    TooLarge,       // over the limit of the read
    Changed,        // written, truncated or replaced while it was read
    OutsideFolder,  // a name that leads out of the folder it is opened in
  };

  FileReadError(std::string path, std::string reason, Kind kind, int systemError = 0);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }
  Kind ErrorKind() const { return kind_; }
  int SystemError() const { return systemError_; }

 private:
  std::string path_;
  std::string reason_;
  Kind kind_;
  int systemError_;
};

class FileReader {
 public:
  enum class Accept {
    RegularFile,        // anything else is refused before a byte is read
    RegularFileOrPipe,  // a FIFO or pipe too (read to its end, which may block)
  };

  // Opens Path for reading; refuses what Kinds does not accept, and folders, by the name's
  // kind before opening it (opening a device may do something) and again on what was opened
  // (the name may have changed meanwhile).
  static FileReader Open(const std::string& path, Accept kinds = Accept::RegularFile);
  // The folder Path, to open files inside it with OpenInside.
  static FileReader OpenFolder(const std::string& path);
  // Opens Relative inside this folder: a regular file reached without leaving the folder,
  // neither by ".." nor through a symbolic link that points out of it. Absolute names are
  // refused. Messages name the file as Relative.
  FileReader OpenInside(const std::string& relative) const;
  // Standard input, not owned (closing the reader leaves it open); read as a pipe.
  static FileReader StandardInput();

  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  const std::string& Path() const { return path_; }
  // The size when opened (0 for a pipe).
  std::uint64_t Size() const { return size_; }

  // Reads the whole file. A regular file larger than Limit is refused before anything is
  // allocated, and one whose size or modification time differs after the read from before
  // it (written, truncated or replaced in place meanwhile) is refused as changed; a pipe is
  // read to its end and refused once it passes Limit. Progress, when given, is called after
  // each block with the bytes read so far.
  std::string ReadAll(std::uint64_t limit,
                      const std::function<void(std::uint64_t)>& progress = {}) const;
  // Reads from the start to the end of the file or to Limit bytes, whichever comes first,
  // without trusting the size the file reports: a file of the proc file system reads 0 bytes
  // long and holds more. A longer file is no error; its first Limit bytes are the answer.
  std::string ReadStart(std::size_t limit) const;
  // Reads up to Size bytes at the current position; 0 at the end.
  std::size_t Read(char* buffer, std::size_t size) const;

 private:
  FileReader(int descriptor, std::string path, bool owned);
  [[noreturn]] void Fail(const std::string& reason, FileReadError::Kind kind) const;
  [[noreturn]] void FailWithSystemError() const;

  int descriptor_ = -1;
  bool owned_ = true;
  bool regular_ = false;
  bool folder_ = false;
  std::uint64_t size_ = 0;
  std::int64_t modifiedSeconds_ = 0;
  std::int64_t modifiedNanoseconds_ = 0;
  std::string path_;
};

// A program started with its standard input closed must not have the next file it opens
// take descriptor 0 and be read as that input. Returns whether standard input was closed,
// after putting /dev/null in its place.
bool ReserveClosedStandardInput();

}  // namespace ardentis::platform
