#pragma once

// What Qt writes on standard error, as the program lets it through.
//
// Qt's note that XDG_RUNTIME_DIR is not set is left out: the program keeps nothing there, and
// batch runs from a service, a cron job or CI have no such directory.
//
// While the application object starts, Qt's messages are held back. When the platform
// cannot start (a display that cannot be reached, a platform plugin that does not exist),
// Qt would write several lines, the last one advising to reinstall, and abort with a core
// dump; instead the program writes one line that names the problem and exits with status 1.
// Once the application object stands, the held messages go out as Qt would have written
// them.

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace ardentis::app {

struct TQtMessage {
  QtMsgType Type = QtDebugMsg;
  std::string Category;  // e.g. "qt.qpa.xcb"; "default" for plain qWarning
  std::string Text;
};

// True for the messages that are left out.
bool IsQuietQtMessage(const TQtMessage& message);

// The one line (without "ardentis: " and without line feed) for a platform that could not
// start: from the messages held back before Qt's fatal one, and that fatal text. hint, when
// not empty, follows after "; ".
std::string PlatformFailureLine(const std::vector<TQtMessage>& held, const std::string& fatal,
                                const std::string& hint);

// Installs the program's message handler for the rest of the program and holds Qt's
// messages back until Started. hint is added to the line about a platform that failed.
class TQtStartupMessages {
 public:
  explicit TQtStartupMessages(std::string hint);
  ~TQtStartupMessages();
  TQtStartupMessages(const TQtStartupMessages&) = delete;
  TQtStartupMessages& operator=(const TQtStartupMessages&) = delete;

  // The application object stands: the held messages go out, and later ones pass at once.
  void Started();
};

}  // namespace ardentis::app
