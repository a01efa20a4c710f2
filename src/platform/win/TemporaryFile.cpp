#include "platform/win/TemporaryFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

namespace ardentis::platform {

namespace {

// The names of the temporary files in the making, where a signal handler can reach them
// without taking a lock or allocating.
constexpr int kSlots = 32;
constexpr std::size_t kNameSize = 4096;
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};  // the name is whole
  char name[kNameSize];
};
std::array<Slot, kSlots> slots;

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, kSignals.size()> previousActions;
std::mutex handlersMutex;
int handlerUsers = 0;

extern "C" void RemoveTemporaryFilesAndEnd(int signal) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    if (slot.ready.load()) {
      ::unlink(slot.name);
    }
  }
  // The signal then does what it did before: ends the process, or runs the handler that
  // was there.
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal) {
      ::sigaction(signal, &previousActions[i], nullptr);
    }
  }
  errno = savedErrno;
  ::raise(signal);
}

void InstallHandlers() {
  const std::lock_guard<std::mutex> guard(handlersMutex);
  if (handlerUsers++ > 0) {
    return;
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], nullptr, &previousActions[i]);
    // A signal the program ignores (nohup) stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFilesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

void RemoveHandlers() {
  const std::lock_guard<std::mutex> guard(handlersMutex);
  if (--handlerUsers > 0) {
    return;
  }
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction current {};
    ::sigaction(kSignals[i], nullptr, &current);
    if (current.sa_handler == RemoveTemporaryFilesAndEnd) {
      ::sigaction(kSignals[i], &previousActions[i], nullptr);
    }
  }
}

int TakeSlot(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.size() >= kNameSize) {
    return -1;
  }
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    // Claimed, filled, then made ready: a handler never reads a name half written.
    if (slots[i].claimed.compare_exchange_strong(expected, true)) {
      std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
      slots[i].ready.store(true);
      return i;
    }
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot >= 0) {
    slots[slot].ready.store(false);
    slots[slot].claimed.store(false);
  }
}

// ".NAME." and six random letters or digits, within the longest name a folder takes.
std::filesystem::path CandidateName(const std::filesystem::path& target) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "." + target.filename().string().substr(0, 200) + ".";
  std::random_device random;
  for (int i = 0; i < 6; ++i) {
    name += kLetters[random() % (sizeof kLetters - 1)];
  }
  return target.parent_path() / name;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& target) : target_(target) {
  // A new target gets the permissions a new file gets (the umask's); a target that exists
  // keeps its own at the end, and until then only its owner reads what is being written.
  struct stat existing {};
  const unsigned permissions = ::stat(target.c_str(), &existing) == 0 ? 0600 : 0666;
  InstallHandlers();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = CandidateName(target);
    // Taken before the file exists, so that no moment passes in which a signal leaves it.
    slot_ = TakeSlot(path_);
    file_ = FileWriter::CreateNew(path_, permissions);
    if (file_.IsOpen()) {
      return;
    }
    ReleaseSlot(slot_);
    slot_ = -1;
    createError_ = file_.OpenError();
    if (createError_ != EEXIST) {
      break;
    }
  }
  path_.clear();
  RemoveHandlers();
}

TemporaryFile::~TemporaryFile() {
  Discard();
}

int TemporaryFile::Complete() {
  if (!IsOpen()) {
    return path_.empty() ? (createError_ != 0 ? createError_ : EBADF) : 0;
  }
  const int owned = file_.TakeOwnerAndPermissionsOf(target_);
  int error = owned == ENOENT ? 0 : owned;
  if (error == 0) {
    error = file_.Sync();
  }
  if (const int closed = file_.Close(); error == 0) {
    error = closed;
  }
  if (error != 0) {
    Discard();
  }
  return error;
}

int TemporaryFile::Commit() {
  if (const int error = Complete(); error != 0) {
    return error;
  }
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    return error;
  }
  ReleaseSlot(slot_);
  slot_ = -1;
  path_.clear();
  RemoveHandlers();
  return 0;
}

void TemporaryFile::Discard() {
  if (path_.empty()) {
    return;
  }
  file_.Close();
  ::unlink(path_.c_str());
  ReleaseSlot(slot_);
  slot_ = -1;
  path_.clear();
  RemoveHandlers();
}

}  // namespace ardentis::platform
