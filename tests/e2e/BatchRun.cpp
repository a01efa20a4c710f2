/*
 * Runs the program under test in a throwaway directory tree and collects what it prints, its exit
 * status and its duration. The constructor builds the tree, Start forks and executes the program
 * there with its output on two pipes, and Wait drains the pipes and reaps the child. Run chains
 * the two, while separate calls let several runs overlap. A StartedProgram carries the pid and the
 * read ends from Start to Wait, so each one has to reach Wait once. The free functions at the end
 * split and convert the printed report for comparisons.
 */
#include "BatchRun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/win/ProgramPlaces.h"

#ifndef ARDENTIS_PROGRAM
#error "ARDENTIS_PROGRAM must name the program under test"
#endif
#ifndef ARDENTIS_LIBRARY_DIR
#error "ARDENTIS_LIBRARY_DIR must name the directory of the program's libraries"
#endif

namespace ardentis::e2e {

namespace fs = std::filesystem;

ProgramInstall::ProgramInstall(ProgramPlace place) {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
    const fs::path candidate =
        base / ("ardentis-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    // create_directory returns false when the name already exists, so only a directory made here
    // is adopted and later deleted; a real failure throws instead.
    if (fs::create_directory(candidate)) {
      root_ = candidate;
    }
  }
  if (root_.empty()) {
    throw std::runtime_error("no temporary directory for the program");
  }
  fs::create_directory(root_ / "bin");
  // Readable for the other user some runs are made as.
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  // Set explicitly because the mode given at creation is narrowed by the umask.
  fs::permissions(root_, open);
  fs::permissions(root_ / "bin", open);
  // /proc/self/exe names the link the program was started through, so a hard link keeps
  // its files here; a copy does where links cannot be made.
  std::error_code error;
  fs::create_hard_link(ARDENTIS_PROGRAM, Executable(), error);
  if (error) {
    fs::copy_file(ARDENTIS_PROGRAM, Executable());
  }
  fs::create_directory_symlink(ARDENTIS_LIBRARY_DIR, root_ / "lib");
  if (place == ProgramPlace::BuildFolder) {
    std::ofstream(root_ / "bin" / ardentis::platform::kBuildFolderMarker) << "build folder\n";
  }
}

ProgramInstall::~ProgramInstall() {
  std::error_code error;
  // remove_all deletes the lib link itself without following it, and the hard link is just one
  // name of the program, so the build's files survive. The error_code overload keeps a failed
  // cleanup from throwing out of the destructor.
  fs::remove_all(root_, error);
}

namespace {

// A steady clock, so that setting the system time cannot trip the guard or distort Seconds.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr uid_t kNobody = 65534;

}  // namespace

StartedProgram ProgramInstall::Start(const std::vector<std::string>& args,
                                     const Environment& environment, bool asNobody,
                                     const std::function<bool()>& inChild) const {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps the original descriptors out of the executed program. The copies dup2
  // makes in the child do not carry the flag, so its standard streams stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const std::string program = Executable().string();
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvText) {
    // These pointers refer into argvText, which must not change from here until execv.
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  StartedProgram started;
  started.StartSeconds = Now();
  const pid_t child = fork();
  if (child < 0) {
    throw std::system_error(errno, std::generic_category(), "fork");
  }
  if (child == 0) {
    // Never the machine's own settings.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("ARDENTIS_SYSTEM_SETTINGS", SystemSettingsFile().c_str(), 1);
    // Applied after the two defaults above, so a test can override or remove them; variables not
    // named here are inherited from the test process.
    for (const auto& [name, value] : environment) {
      if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(126);
    }
    if (inChild && !inChild()) {
      // _exit skips the exit handlers and stdio buffers copied from the test process. The codes
      // tell the stages apart: 126 for the user change, 125 for inChild, 127 for a failed execv.
      _exit(125);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never report end of file and Wait would not
  // finish.
  close(outPipe[1]);
  close(errPipe[1]);
  started.Pid = child;
  started.Out = outPipe[0];
  started.Err = errPipe[0];
  return started;
}

// Reads both pipes in one loop, since a program blocked on a full pipe would never exit if the
// other were drained first.
ProgramRun ProgramInstall::Wait(const StartedProgram& started, int guardSeconds) {
  ProgramRun run;
  std::array<pollfd, 2> fds{pollfd{started.Out, POLLIN, 0}, pollfd{started.Err, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.Out, &run.Err};
  int openPipes = 2;
  bool killed = false;
  while (openPipes > 0) {
    // The one-second poll timeout brings control back here even when the program is silent. After
    // the kill the loop goes on, to collect what is still in the pipes.
    if (!killed && Now() - started.StartSeconds > guardSeconds) {
      kill(started.Pid, SIGKILL);
      killed = true;
    }
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, so the other pipe can still be waited
        // on.
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  int status = 0;
  waitpid(started.Pid, &status, 0);
  run.Seconds = Now() - started.StartSeconds;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun ProgramInstall::Run(const std::vector<std::string>& args, const Environment& environment,
                               int guardSeconds) const {
  return Wait(Start(args, environment), guardSeconds);
}

ProgramRun ProgramInstall::RunWithReadOnlyBin(const std::vector<std::string>& args,
                                              const Environment& environment, int guardSeconds) {
  // Root is not stopped by permission bits, so removing write permission would have no effect; the
  // run changes user instead.
  if (geteuid() == 0) {
    CopyInForEveryone();
    return Wait(Start(args, environment, true), guardSeconds);
  }
  const fs::path bin = root_ / "bin";
  fs::permissions(bin, fs::perms::owner_write, fs::perm_options::remove);
  ProgramRun run = Run(args, environment, guardSeconds);
  // Write permission has to come back, or a non-root destructor could not delete the files in bin.
  fs::permissions(bin, fs::perms::owner_write, fs::perm_options::add);
  return run;
}

std::string ProgramInstall::ReadOnlyBinUnavailable() const {
  if (geteuid() != 0) {
    return {};
  }
  // Starts above root_, which the constructor has already opened to others. For /tmp/x it checks
  // /tmp, then /.
  for (fs::path folder = root_.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none) {
      return "the user nobody cannot enter " + folder.string() +
             ", above the temporary folder; set TMPDIR to a folder everyone may enter";
    }
    // The parent of the root path is the root path itself, so the loop needs this exit.
    if (folder == folder.root_path()) {
      break;
    }
  }
  return {};
}

void ProgramInstall::CopyInForEveryone() {
  const fs::perms forEveryone = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  const fs::path lib = root_ / "lib";
  // After the first call lib is a real directory, so a repeated run does not copy the libraries
  // again.
  if (fs::is_symlink(lib)) {
    fs::remove(lib);
    fs::create_directory(lib);
    fs::permissions(lib, forEveryone);
    // Only the shared libraries: the static ones of the build are large and never loaded.
    for (const fs::directory_entry& entry : fs::directory_iterator(ARDENTIS_LIBRARY_DIR)) {
      // Matches ".so" anywhere in the name, so versioned names such as libx.so.1 are kept too.
      if (entry.path().filename().string().find(".so") == std::string::npos) {
        continue;
      }
      const fs::path copy = lib / entry.path().filename();
      // Tested first because is_regular_file follows links. A relative link copied as a link then
      // resolves to the copy within lib.
      if (entry.is_symlink()) {
        fs::copy_symlink(entry.path(), copy);
      } else if (entry.is_regular_file()) {
        fs::copy_file(entry.path(), copy);
        fs::permissions(copy, forEveryone);
      }
    }
  }
  // The hard link shares the build's mode, which a strict umask leaves closed to others.
  if ((fs::status(Executable()).permissions() & fs::perms::others_exec) == fs::perms::none) {
    // The link is removed first because copy_file refuses an existing target, and because changing
    // the mode through a hard link would change the build's own file.
    fs::remove(Executable());
    fs::copy_file(ARDENTIS_PROGRAM, Executable());
    fs::permissions(Executable(), forEveryone);
  }
}

void ProgramInstall::WriteSettings(const std::string& text) const {
  std::ofstream out(SettingsFile(), std::ios::binary);
  out << text;
}

std::vector<std::string> BlockLines(const std::string& block) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty line: "a\n" gives {"a"}, while "a\n\n" gives {"a", ""}.
  while (start < block.size()) {
    const std::size_t end = block.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(block.substr(start));
      break;
    }
    lines.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string WithCrLf(const std::string& printed) {
  std::string text;
  for (char c : printed) {
    // Expects LF input; text already holding CR LF would end up with CR CR LF.
    if (c == '\n') {
      text += '\r';
    }
    text += c;
  }
  return text;
}

std::vector<std::string> SectionLines(const std::vector<std::string>& lines,
                                      const std::string& heading) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : lines) {
    if (!inside) {
      // The whole line must equal the heading, which is itself left out. A missing heading and an
      // empty section both give an empty result.
      inside = line == heading;
      continue;
    }
    if (line.empty() || line == "--> Debug output <--") {
      break;
    }
    section.push_back(line);
  }
  return section;
}

}  // namespace ardentis::e2e
