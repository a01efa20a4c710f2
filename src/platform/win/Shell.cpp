/*
 * Turns a request to open a web address into a started program and a result number. ShellExecuteA
 * checks verb, parameters and address in that order, then hands the address to the opener
 * installed through InstallUrlOpener, or to the window system binding's opener when none is
 * installed. LaunchingUrlOpener spawns its program and leaves the reaping to a detached thread, so
 * the caller is not held up while the program runs.
 */
#include "platform/win/Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/win/WindowSystemBinding.h"

extern char** environ;

namespace ardentis::platform {
namespace {

std::atomic<UrlOpener*>& InstalledOpener() {
  static std::atomic<UrlOpener*> opener{nullptr};
  return opener;
}

// The prefix must be in lower case, since only text is folded. A text shorter than the prefix
// fails at its terminator, so nothing past its end is read.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != *prefix) {
      return false;
    }
  }
  return true;
}

HINSTANCE AsResult(int value) {
  return reinterpret_cast<HINSTANCE>(std::intptr_t{value});
}

}  // namespace

bool IsOpenableUrl(const char* url) {
  if (url == nullptr) {
    return false;
  }
  std::size_t schemeLength = 0;
  if (StartsWithIgnoringCase(url, "http://")) {
    schemeLength = 7;
  } else if (StartsWithIgnoringCase(url, "https://")) {
    schemeLength = 8;
  } else {
    return false;
  }
  const char* rest = url + schemeLength;
  if (*rest == '\0' || *rest == '/') {
    return false;
  }
  for (const char* p = url; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c <= 0x20 || c >= 0x7F) {
      return false;
    }
  }
  return true;
}

int ShellExecuteResult(HINSTANCE result) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(result));
}

bool LaunchingUrlOpener::Open(const std::string& url) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return false;
  }
  bool ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  pid_t child = -1;
  if (ready) {
    std::string program = program_;
    std::string argument = url;
    // argv takes pointers to writable characters, hence the local copies of both strings.
    char* argv[] = {program.data(), argument.data(), nullptr};
    // posix_spawnp returns the error number itself, so 0 means started and errno is not consulted.
    ready = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (!ready) {
    return false;
  }
  // Not waited for here; reaped when it ends so that it leaves no zombie behind. Should no
  // thread be available, the program is still on its way and the zombie the lesser harm.
  try {
    // The thread outlives this call, so it takes the process id by value and touches nothing of
    // the opener.
    std::thread([child] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return true;
}

UrlOpener* InstallUrlOpener(UrlOpener* opener) {
  return InstalledOpener().exchange(opener);
}

}  // namespace ardentis::platform

HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int show) {
  using namespace ardentis::platform;
  (void)owner;
  (void)directory;
  (void)show;
  // The order of the checks decides the result when several fail: verb "print" with no file gives
  // SE_ERR_NOASSOC (31), not SE_ERR_FNF (2).
  const bool defaultVerb = verb == nullptr || verb[0] == '\0';
  // verb[4] is read only after four characters matched, so it is at worst the terminator; "OPEN"
  // passes and "opened" does not.
  if (!defaultVerb && !(StartsWithIgnoringCase(verb, "open") && verb[4] == '\0')) {
    return AsResult(SE_ERR_NOASSOC);
  }
  if (parameters != nullptr && parameters[0] != '\0') {
    return AsResult(SE_ERR_NOASSOC);
  }
  if (file == nullptr || file[0] == '\0') {
    return AsResult(SE_ERR_FNF);
  }
  if (!IsOpenableUrl(file)) {
    return AsResult(SE_ERR_ACCESSDENIED);
  }
  // Read once, so the null test and the call below see the same pointer even if another thread
  // installs an opener in between.
  UrlOpener* opener = InstalledOpener().load();
  if (opener == nullptr) {
    opener = &CurrentWindowSystemBinding().Urls();
  }
  return AsResult(opener->Open(file) ? SE_SUCCESS : SE_ERR_FNF);
}
