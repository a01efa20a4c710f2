#include "platform/win/HostInfo.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ardentis::platform {

namespace {

// The model name is in the first processor's block, well within this.
constexpr std::size_t kCpuinfoLimit = 64 * 1024;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<std::string> NonEmpty(std::string_view text) {
  text = Trimmed(text);
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::optional<std::string> CpuModelFromCpuinfo(std::string_view cpuinfo) {
  while (!cpuinfo.empty()) {
    const std::size_t end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    cpuinfo = end == std::string_view::npos ? std::string_view() : cpuinfo.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == "model name") {
      return NonEmpty(line.substr(colon + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReadFileStart(const char* path, std::size_t limit) {
  // Non-blocking, so that a FIFO in the file's place ends the read instead of hanging it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  bool failed = false;
  while (text.size() < limit) {
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      failed = errno != EAGAIN;
      break;
    }
    if (got == 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return failed ? std::nullopt : std::optional<std::string>(std::move(text));
}

HostInfo ProbeHost() {
  HostInfo host;
  struct utsname names {};
  if (::uname(&names) == 0) {
    host.kernel = NonEmpty(std::string(names.sysname) + " " + names.release);
    host.machine = NonEmpty(names.machine);
  }
  if (const std::optional<std::string> cpuinfo = ReadFileStart("/proc/cpuinfo", kCpuinfoLimit)) {
    host.cpuModel = CpuModelFromCpuinfo(*cpuinfo);
  }
  return host;
}

}  // namespace ardentis::platform
