#pragma once

// Reading vertex indices, decimal numbers separated by blanks, from a file, a pipe or a
// stream: the bytes are read in large blocks and parsed in place, and the indices are handed
// on in chunks, without building a string per number.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>

namespace vcachesim {

// Where indices come from. Read returns the bytes it put into Buffer, 0 at the end of the
// input; it throws InputError when the input cannot be read.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual std::size_t Read(char* Buffer, std::size_t Size) = 0;
};

// A file descriptor, read with read(2); -1 stands for a closed one (a closed standard input).
class DescriptorInput : public InputSource {
 public:
  DescriptorInput(int Descriptor, std::string Name) : fd_(Descriptor), name_(std::move(Name)) {}
  std::size_t Read(char* Buffer, std::size_t Size) override;

 private:
  int fd_;
  std::string name_;
};

// A file opened by its path; throws InputError when it cannot be opened.
class FileInput : public InputSource {
 public:
  explicit FileInput(const std::string& Path);
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  std::size_t Read(char* Buffer, std::size_t Size) override;

 private:
  int fd_;
  std::string name_;
};

// A C++ stream (the tests' input).
class StreamInput : public InputSource {
 public:
  StreamInput(std::istream& In, std::string Name) : in_(In), name_(std::move(Name)) {}
  std::size_t Read(char* Buffer, std::size_t Size) override;

 private:
  std::istream& in_;
  std::string name_;
};

// The largest index accepted: 4294967295 marks an empty slot in the documented cache model.
constexpr std::uint32_t kLargestIndex = 4294967294u;

// Reads every index of Source, in order, and hands them to Sink a chunk at a time. Name is
// how messages call the input. Throws InputError on a token that is not an index (with its
// line) and when the input cannot be read. Returns the number of indices read.
std::uint64_t ReadIndices(InputSource& Source, const std::string& Name,
                          const std::function<void(std::span<const std::uint32_t>)>& Sink);

}  // namespace vcachesim
