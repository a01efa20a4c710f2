#pragma once

// Work in a mount namespace of its own, for tests that need a full disk or device nodes: the
// body runs in a child process whose mounts (a small tmpfs, a tmpfs over /dev with nodes of
// the test's own) nobody else sees, and that go when it ends. Never the machine's own /dev.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ardentis::fakes {

struct PrivateMountsRun {
  std::optional<std::string> Unavailable;  // why no namespace could be made: skip
  std::string Output;                      // what the body returned
  int Status = 0;                          // the child's wait status
};

// Makes the calling process's mounts its own; false with the reason where that is not
// permitted (no CAP_SYS_ADMIN, a container that forbids it).
inline bool MakeMountsPrivate(std::string& reason) {
  if (::unshare(CLONE_NEWNS) != 0) {
    reason = std::string("no private mount namespace: ") + std::strerror(errno);
    return false;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    reason = std::string("mounts cannot be made private: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Mounts a tmpfs of `bytes` at folder (in private mounts only); false with the reason.
inline bool MountTmpfs(const std::filesystem::path& folder, std::size_t bytes,
                       std::string& reason) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason = std::string("no tmpfs: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// A tmpfs over /dev with the character devices null (1,3) and full (1,7) of our own.
inline bool MountOwnDevices(std::string& reason) {
  if (!MountTmpfs("/dev", 1 << 20, reason)) {
    return false;
  }
  for (const auto& [name, minor] : {std::pair{"/dev/null", 3}, std::pair{"/dev/full", 7}}) {
    if (::mknod(name, S_IFCHR | 0666, makedev(1, minor)) != 0) {
      reason = std::string("no device nodes: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Runs body in a child with private mounts. The body returns its findings as text (empty for
// none); an Unavailable reason it sets in `unavailable` skips the test.
inline PrivateMountsRun InPrivateMounts(
    const std::function<std::string(std::string& unavailable)>& body) {
  PrivateMountsRun run;
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    run.Unavailable = "no pipe";
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string unavailable;
    std::string output;
    if (MakeMountsPrivate(unavailable)) {
      output = body(unavailable);
    }
    const std::string message = unavailable.empty() ? "+" + output : "-" + unavailable;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  ::waitpid(child, &run.Status, 0);
  if (!message.empty() && message[0] == '-') {
    run.Unavailable = message.substr(1);
  } else if (!message.empty()) {
    run.Output = message.substr(1);
  }
  return run;
}

}  // namespace ardentis::fakes
