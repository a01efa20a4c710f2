#pragma once

// Opening a web address in the user's browser. Only http and https addresses are opened,
// and never through a shell: the opener hands the address to a program as one argument.

#include <string>
#include <utility>
#include <vector>

#include "platform/win/Resource.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// ShellExecuteA results: above 32 is success.
constexpr int SE_SUCCESS = 42;
constexpr int SE_ERR_FNF = 2;           // no address given, or the opener could not be started
constexpr int SE_ERR_ACCESSDENIED = 5;  // the address is not one we open
constexpr int SE_ERR_NOASSOC = 31;      // a verb other than "open", or parameters given

// Opens file, which must be an http:// or https:// address (see IsOpenableUrl), with the
// verb "open" in any case (nullptr or empty means "open") and no parameters; directory and
// show are ignored. Does not wait for the browser. The result is a number cast to the handle
// type, as the window system returns it: > 32 success, <= 32 failure (see SE_*).
HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* directory, int show);

namespace ardentis::platform {

// True for "http://" or "https://" (scheme in any case) followed by at least one character,
// the first not '/', and only printable ASCII: no control character, space, DEL or byte of
// 128 and up.
bool IsOpenableUrl(const char* url);

// The result of ShellExecuteA as a number.
int ShellExecuteResult(HINSTANCE result);

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Called only with addresses that passed IsOpenableUrl; true when it was handed on.
  virtual bool Open(const std::string& url) = 0;
};

// Starts a program (xdg-open by default, looked up on PATH) with the address as its only
// argument: no shell, standard input, output and error on /dev/null, not waited for (the
// child is reaped in the background so it leaves no zombie). False when the program could
// not be started.
class LaunchingUrlOpener : public UrlOpener {
 public:
  explicit LaunchingUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool Open(const std::string& url) override;

 private:
  std::string program_;
};

// Keeps the addresses and answers with a set result (true by default).
class RecordingUrlOpener : public UrlOpener {
 public:
  bool Open(const std::string& url) override {
    urls_.push_back(url);
    return result_;
  }
  const std::vector<std::string>& Urls() const { return urls_; }
  void SetResult(bool result) { result_ = result; }

 private:
  std::vector<std::string> urls_;
  bool result_ = true;
};

// The opener that ShellExecuteA uses instead of the binding's; nullptr goes back to the
// binding's. Returns the one installed before. Not owned.
UrlOpener* InstallUrlOpener(UrlOpener* opener);

class ScopedUrlOpener {
 public:
  explicit ScopedUrlOpener(UrlOpener& opener) : previous_(InstallUrlOpener(&opener)) {}
  ~ScopedUrlOpener() { InstallUrlOpener(previous_); }
  ScopedUrlOpener(const ScopedUrlOpener&) = delete;
  ScopedUrlOpener& operator=(const ScopedUrlOpener&) = delete;

 private:
  UrlOpener* previous_;
};

}  // namespace ardentis::platform
