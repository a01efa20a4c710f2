// What the program makes of Qt's messages: the one line for a platform that cannot start,
// built from what Qt says while it fails, and the messages it leaves out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/QtMessages.h"

namespace {

using ardentis::app::IsQuietQtMessage;
using ardentis::app::PlatformFailureLine;
using ardentis::app::TQtMessage;

// Qt's fatal message when no platform plugin could be started, as Qt 6 writes it.
const std::string kNoPluginStarted =
    "This application failed to start because no Qt platform plugin could be initialized. "
    "Reinstalling the application may fix this problem.\n\n"
    "Available platform plugins are: minimal, offscreen, xcb.\n";

// One row of the failure test: the messages Qt gave before the fatal one, the fatal text itself,
// the hint, and the line expected from the three. Name also becomes the suffix of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct FailureCase {
  const char* Name;
  std::vector<TQtMessage> Held;
  std::string Fatal;
  const char* Hint;
  const char* Line;
};

// gtest finds this through argument-dependent lookup and shows the name beside a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.Name;
}

class PlatformFailureLineTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PlatformFailureLineTest, NamesTheProblemOnOneLine) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(PlatformFailureLine(c.Held, c.Fatal, c.Hint), c.Line);
}

// In UnreachableDisplay the platform's own warning gives the reason, so the plugin warning and the
// list of plugins are dropped. In PluginThatFailedSilently the xcb message is a debug one and
// gives no reason, so the line is made from the plugin name in the warning and the list in the
// fatal text. AnyOtherFatalMessage keeps the first line of the fatal text, and the held warning of
// the default category plays no part.
INSTANTIATE_TEST_SUITE_P(
    QtTexts, PlatformFailureLineTest,
    ::testing::Values(
        FailureCase{"UnreachableDisplay",
                    {{QtWarningMsg, "qt.qpa.xcb", "could not connect to display :987"},
                     {QtWarningMsg, "qt.qpa.plugin",
                      "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was "
                      "found."}},
                    kNoPluginStarted,
                    "--batch runs without a display",
                    "could not connect to display :987; --batch runs without a display"},
        FailureCase{"MissingPlugin",
                    {{QtWarningMsg, "qt.qpa.plugin",
                      "Could not find the Qt platform plugin \"nonesuch\" in \"\""}},
                    kNoPluginStarted,
                    "QT_QPA_PLATFORM chose it",
                    "there is no Qt platform plugin \"nonesuch\" (available: minimal, offscreen, "
                    "xcb); QT_QPA_PLATFORM chose it"},
        // Older Qt said it in the fatal message itself.
        FailureCase{"MissingPluginInTheFatalText",
                    {},
                    "Could not find the Qt platform plugin \"nonesuch\" in \"\"\n"
                    "Available platform plugins are: offscreen.\n",
                    "",
                    "there is no Qt platform plugin \"nonesuch\" (available: offscreen)"},
        FailureCase{"PluginThatFailedSilently",
                    {{QtDebugMsg, "qt.qpa.xcb", "trying"},
                     {QtWarningMsg, "qt.qpa.plugin",
                      "Could not load the Qt platform plugin \"eglfs\" in \"\" even though it was "
                      "found."}},
                    kNoPluginStarted,
                    "",
                    "the Qt platform plugin \"eglfs\" could not be started (available: minimal, "
                    "offscreen, xcb)"},
        FailureCase{"AnyOtherFatalMessage",
                    {{QtWarningMsg, "default", "something else"}},
                    "QApplication: invalid style override passed\nmore\n",
                    "",
                    "QApplication: invalid style override passed"}),
    [](const ::testing::TestParamInfo<FailureCase>& testInfo) { return testInfo.param.Name; });

TEST(QtMessagesTest, LeavesOutOnlyTheNoteAboutAMissingRuntimeDirectory) {
  EXPECT_TRUE(IsQuietQtMessage(
      {QtWarningMsg, "default",
       "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'"}));
  // A runtime directory that is there but wrong is worth saying.
  EXPECT_FALSE(IsQuietQtMessage(
      {QtWarningMsg, "default",
       "QStandardPaths: wrong permissions on runtime directory /run/user/0, 0755 instead of "
       "0700"}));
  // The UnreachableDisplay case above takes its reason from a warning like this one, so it has to
  // stay visible.
  EXPECT_FALSE(IsQuietQtMessage({QtWarningMsg, "qt.qpa.xcb", "could not connect to display"}));
  // Naming the variable is not enough to be left out: this message is critical and does not say
  // that the variable is not set.
  EXPECT_FALSE(IsQuietQtMessage({QtCriticalMsg, "default", "QStandardPaths: XDG_RUNTIME_DIR"}));
}

}  // namespace
