#include "meshes/IndexList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/win/FileReader.h"

namespace ardentis::meshes {

namespace {

bool IsBlank(char C) {
  // Space, \t, \n, \v, \f and \r.
  return C == ' ' || static_cast<unsigned char>(C - '\t') < 5;
}

}  // namespace

std::size_t FileByteSource::Read(char* buffer, std::size_t size) {
  return reader_.Read(buffer, size);
}

std::uint64_t ReadIndices(ByteSource& source,
                          const std::function<void(std::span<const std::uint32_t>)>& sink) {
  // A token cut by the end of a block moves to the front of the buffer and is read on with
  // the next block, so a token is always parsed whole; one that fills the whole buffer is
  // far too long to be an index. A blank after the block's last byte ends every scan without
  // a bounds check; lines are counted only for a message.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kBlock + 1]);
  std::vector<std::uint32_t> chunk(kBlock / 2 + 1);
  std::uint64_t linesBefore = 1;  // the line the buffer's first byte is on
  std::uint64_t count = 0;
  std::size_t carried = 0;

  const auto fail = [&](const char* Begin, const char* End) {
    const std::string_view token(Begin, static_cast<std::size_t>(End - Begin));
    const bool digits =
        std::all_of(token.begin(), token.end(), [](char C) { return C >= '0' && C <= '9'; });
    const std::uint64_t line =
        linesBefore +
        static_cast<std::uint64_t>(std::count(static_cast<const char*>(buffer.get()), Begin, '\n'));
    throw IndexListError(line, std::string(token), digits);
  };

  for (;;) {
    const std::size_t got = source.Read(buffer.get() + carried, kBlock - carried);
    const bool atEnd = got == 0;
    const char* p = buffer.get();
    const char* const end = p + carried + got;
    buffer[carried + got] = '\n';
    const char* cut = end;  // where an unfinished token begins, if any
    std::uint32_t* out = chunk.data();
    for (;;) {
      while (IsBlank(*p)) {
        ++p;
      }
      if (p >= end) {
        break;
      }
      const char* const start = p;
      std::uint64_t value = 0;
      while (static_cast<unsigned char>(*p - '0') < 10) {
        // Saturates past the largest index: leading zeros are fine, any larger value is not.
        value = value > kLargestIndex ? value : value * 10 + static_cast<unsigned>(*p - '0');
        ++p;
      }
      if (p == end && !atEnd) {
        cut = start;
        break;
      }
      if (!IsBlank(*p) || value > kLargestIndex) {
        const char* tokenEnd = p;
        while (!IsBlank(*tokenEnd)) {
          ++tokenEnd;
        }
        if (tokenEnd == end && !atEnd) {
          cut = start;  // read the rest of it for the message
          break;
        }
        fail(start, tokenEnd);
      }
      *out++ = static_cast<std::uint32_t>(value);
    }
    const std::size_t parsed = static_cast<std::size_t>(out - chunk.data());
    if (parsed != 0) {
      count += parsed;
      sink(std::span<const std::uint32_t>(chunk.data(), parsed));
    }
    if (atEnd) {
      return count;
    }
    carried = static_cast<std::size_t>(end - cut);
    if (carried == kBlock) {
      fail(cut, end);
    }
    linesBefore +=
        static_cast<std::uint64_t>(std::count(static_cast<const char*>(buffer.get()), cut, '\n'));
    std::memmove(buffer.get(), cut, carried);
  }
}

}  // namespace ardentis::meshes
