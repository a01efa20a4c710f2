#pragma once

// Index lists: decimal vertex indices separated by blanks, three per triangle, read from a
// file, a pipe or a stream. The bytes are read in large blocks and parsed in place, and the
// indices are handed on in chunks, without building a string per number, so a list of any
// length needs memory for one block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace ardentis::platform {
class FileReader;
}

namespace ardentis::meshes {

// Where the bytes come from. Read returns the bytes it put into Buffer, 0 at the end; it
// throws when the input cannot be read.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// A file, pipe or standard input opened through the platform layer.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(const platform::FileReader& reader) : reader_(reader) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  const platform::FileReader& reader_;
};

// The largest index accepted: 4294967295 marks an empty slot in the documented cache model.
constexpr std::uint32_t kLargestIndex = 4294967294u;

// A token that is not an index: its line, its text (the whole token, however long it is up
// to a block), and whether it is a number too large to be an index.
class IndexListError : public std::runtime_error {
 public:
  IndexListError(std::uint64_t line, std::string token, bool tooLarge)
      : std::runtime_error("not an index"),
        line_(line),
        token_(std::move(token)),
        tooLarge_(tooLarge) {}
  std::uint64_t Line() const { return line_; }
  const std::string& Token() const { return token_; }
  bool TooLarge() const { return tooLarge_; }

 private:
  std::uint64_t line_;
  std::string token_;
  bool tooLarge_;
};

// Reads every index of Source, in order, and hands them to Sink a chunk at a time. Returns
// the number of indices read; throws IndexListError on a token that is not an index.
std::uint64_t ReadIndices(ByteSource& source,
                          const std::function<void(std::span<const std::uint32_t>)>& sink);

}  // namespace ardentis::meshes
