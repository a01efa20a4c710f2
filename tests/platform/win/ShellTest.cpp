// Opening web addresses: which addresses pass, what ShellExecuteA returns, and that the
// launching opener hands the address to the program as one argument without a shell.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/HeadlessBinding.h"
#include "platform/win/Shell.h"
#include "platform/win/WindowSystemBinding.h"

namespace {

using ardentis::platform::HeadlessBinding;
using ardentis::platform::RecordingUrlOpener;
using ardentis::platform::ShellExecuteResult;

// One address and the verdict expected for it. Url may be null, which is one of the cases and must
// be refused.
struct UrlCase {
  const char* Url;
  bool Openable;
};

class OpenableUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenableUrlTest, OnlyPlainHttpAndHttpsAddressesPass) {
  EXPECT_EQ(ardentis::platform::IsOpenableUrl(GetParam().Url), GetParam().Openable)
      << GetParam().Url;
}

// An address passes with http or https in any letter case, "://" and at least one character of
// host. Spaces, control characters, 0x7f and bytes beyond ASCII are refused wherever they stand.
// So is anything before the scheme: a leading "-" could be read as an option by the program
// started.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenableUrlTest,
    ::testing::Values(UrlCase{"http://www.quorvane.com/", true},
                      UrlCase{"https://quorvane.com/ardentis?x=1&y=2#top", true},
                      UrlCase{"HTTPS://QUORVANE.COM", true}, UrlCase{"HtTp://a", true},
                      UrlCase{"https://a/$(rm -rf)", false},   // the space
                      UrlCase{"https://a/;reboot`id`", true},  // harmless without a shell
                      UrlCase{"http://", false}, UrlCase{"https://", false},
                      UrlCase{"http:///etc/passwd", false}, UrlCase{"http:/a", false},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"/etc/passwd", false},
                      UrlCase{"ftp://a", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"mailto:a@b", false}, UrlCase{"httpx://a", false},
                      UrlCase{" https://a", false}, UrlCase{"-https://a", false},
                      UrlCase{"https://a b", false}, UrlCase{"https://a\tb", false},
                      UrlCase{"https://a\nb", false}, UrlCase{"https://a\rb", false},
                      UrlCase{"https://a\x7f", false}, UrlCase{"https://\xc3\xa9t\xc3\xa9", false},
                      UrlCase{"", false}, UrlCase{nullptr, false}));

// Installs a headless binding for each test, so an accepted address is recorded and no browser
// starts.
class ShellExecuteTest : public ::testing::Test {
 protected:
  // Passes on only the arguments the tests vary. As on Windows, a result above 32 means success
  // and a lower one is an error code.
  int Open(const char* verb, const char* file, const char* parameters = nullptr) {
    return ShellExecuteResult(
        ShellExecuteA(nullptr, verb, file, parameters, nullptr, SW_SHOWNORMAL));
  }

  // Must be declared before installed_: members are destroyed in reverse order, so the binding is
  // uninstalled while it still exists.
  HeadlessBinding binding_;
  ardentis::platform::ScopedWindowSystemBinding installed_{binding_};
};

TEST_F(ShellExecuteTest, OpensAnAddressThroughTheBindingsOpener) {
  EXPECT_GT(Open("open", "https://www.quorvane.com/"), 32);
  // A null verb asks for the default action, which here is to open.
  EXPECT_GT(Open(nullptr, "http://a/"), 32);
  // The verb is compared without regard to case, and an empty parameter string counts as none.
  EXPECT_GT(Open("OPEN", "http://b/", ""), 32);
  EXPECT_EQ(binding_.RecordedUrls().Urls(),
            (std::vector<std::string>{"https://www.quorvane.com/", "http://a/", "http://b/"}));
}

struct RefusalCase {
  const char* Name;
  const char* Verb;
  const char* File;
  const char* Parameters;
  // The exact code expected, not just a value of at most 32, so that the reasons for refusing stay
  // distinct.
  int Result;
};

class ShellExecuteRefusalTest : public ShellExecuteTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ShellExecuteRefusalTest, RefusesWithoutCallingTheOpener) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(Open(c.Verb, c.File, c.Parameters), c.Result);
  // The refusal has to come before the opener is reached. A correct code alone would not show
  // that.
  EXPECT_TRUE(binding_.RecordedUrls().Urls().empty());
}

// A target that is no openable address gives SE_ERR_ACCESSDENIED, a null or empty one SE_ERR_FNF,
// and another verb or any parameters SE_ERR_NOASSOC. "opener" begins with "open", so it catches a
// comparison of only the first letters.
INSTANTIATE_TEST_SUITE_P(
    Calls, ShellExecuteRefusalTest,
    ::testing::Values(
        RefusalCase{"FilePath", "open", "/usr/bin/xterm", nullptr, SE_ERR_ACCESSDENIED},
        RefusalCase{"FileScheme", "open", "file:///etc/passwd", nullptr, SE_ERR_ACCESSDENIED},
        RefusalCase{"OtherScheme", "open", "smb://host/share", nullptr, SE_ERR_ACCESSDENIED},
        RefusalCase{"Space", "open", "https://a/ --help", nullptr, SE_ERR_ACCESSDENIED},
        RefusalCase{"ControlCharacter", "open", "https://a/\x1b[0m", nullptr, SE_ERR_ACCESSDENIED},
        RefusalCase{"NoFile", "open", nullptr, nullptr, SE_ERR_FNF},
        RefusalCase{"EmptyFile", "open", "", nullptr, SE_ERR_FNF},
        RefusalCase{"OtherVerb", "print", "https://a/", nullptr, SE_ERR_NOASSOC},
        RefusalCase{"VerbPrefix", "opener", "https://a/", nullptr, SE_ERR_NOASSOC},
        RefusalCase{"Parameters", "open", "https://a/", "--new-window", SE_ERR_NOASSOC}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(ShellExecuteTest, AnInstalledOpenerWinsAndItsFailureIsReported) {
  RecordingUrlOpener own;
  // Makes the opener report failure, which ShellExecuteA must turn into a result of at most 32.
  own.SetResult(false);
  {
    ardentis::platform::ScopedUrlOpener installed(own);
    EXPECT_LE(Open("open", "https://a/"), 32);
  }
  // The address did reach the installed opener, so the failure is the opener's own and not an
  // earlier refusal.
  EXPECT_EQ(own.Urls(), std::vector<std::string>{"https://a/"});
  EXPECT_TRUE(binding_.RecordedUrls().Urls().empty());
}

// A stand-in for xdg-open that writes what it got into a file.
class LaunchingOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    directory_ =
        std::filesystem::temp_directory_path() / ("win_shell_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    program_ = directory_ / "fake-open";
    output_ = directory_ / "arguments";
    std::ofstream script(program_);
    // The script notes where its output and error streams lead before redirecting anything. $$
    // stays the script's own id inside $(...), so the links read are not those of the
    // substitution's pipe. It then writes to a .part file and renames it, so the final name
    // appears only with complete content.
    script << "#!/bin/sh\n"
           << "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
           << "{ echo \"$#\"; printf '%s\\n' \"$1\" \"$out\" \"$err\"; } > '" << output_.string()
           << ".part'\n"
           << "mv '" << output_.string() << ".part' '" << output_.string() << "'\n";
    // Closing flushes the text, and Linux refuses to run a file that is still open for writing.
    script.close();
    chmod(program_.c_str(), 0755);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The program is not waited for, so its output is awaited here (a bound, not a speed).
  std::string AwaitOutput() {
    // At most 1000 waits of 10 ms, about ten seconds. If the file never appears the result is an
    // empty string, and the caller's comparison fails.
    for (int i = 0; i < 1000 && !std::filesystem::exists(output_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(output_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::filesystem::path directory_;
  std::filesystem::path program_;
  std::filesystem::path output_;
};

TEST_F(LaunchingOpenerTest, PassesTheAddressAsTheOnlyArgumentWithoutAShell) {
  // Full of characters a shell would act on but without a space, since a space would be refused as
  // an address. In a shell, ${IFS} would turn into one.
  const std::string url = "https://a/;touch${IFS}x&y=`id`$(id)|z";
  ASSERT_TRUE(ardentis::platform::IsOpenableUrl(url.c_str()));
  ardentis::platform::LaunchingUrlOpener opener(program_.string());
  ASSERT_TRUE(opener.Open(url));
  // One argument, the address unchanged, and both streams on /dev/null, so the program cannot
  // print into the caller's output.
  EXPECT_EQ(AwaitOutput(), "1\n" + url + "\n/dev/null\n/dev/null\n");
}

TEST_F(LaunchingOpenerTest, AMissingProgramIsAFailure) {
  ardentis::platform::LaunchingUrlOpener opener((directory_ / "no-such-program").string());
  // The program is started without waiting for it to end, yet a failed start must still reach the
  // caller.
  EXPECT_FALSE(opener.Open("https://a/"));
}

}  // namespace
