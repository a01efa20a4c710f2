/*
 * Holds back Qt's messages while the application starts, so that a fatal platform failure comes
 * out as one line on standard error. All messages go through one handler and one shared state,
 * which outlives the object that begins the holding. A fatal message during that time is condensed
 * with the held ones and ends the process; a successful start hands the held ones to the earlier
 * handler in their order. The handler stays installed afterwards and still drops the quiet
 * messages.
 */
#include "app/QtMessages.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace ardentis::app {

namespace {

// Qt's own texts, as its platform start-up writes them.
constexpr std::string_view kNoRuntimeDirectory = "QStandardPaths: XDG_RUNTIME_DIR not set";
constexpr std::string_view kPluginNotFound = "Could not find the Qt platform plugin \"";
constexpr std::string_view kPluginNotLoaded = "Could not load the Qt platform plugin \"";
constexpr std::string_view kAvailablePlugins = "Available platform plugins are: ";
constexpr std::string_view kPlatformCategory = "qt.qpa.";
constexpr std::string_view kPluginCategory = "qt.qpa.plugin";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Text without a newline is taken whole, as substr accepts npos as its length; trailing blanks and
// carriage returns are cut.
std::string FirstLine(std::string_view text) {
  const std::size_t end = text.find('\n');
  std::string line(text.substr(0, end));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

// The quoted name after prefix ("xcb" of 'Could not load the Qt platform plugin "xcb" ...').
std::string QuotedAfter(std::string_view text, std::string_view prefix) {
  const std::string_view rest = text.substr(prefix.size());
  return std::string(rest.substr(0, rest.find('"')));
}

// Lock guards Held and Hint. Holding is atomic so that, once start-up is over, messages pass
// without taking the lock.
struct THandlerState {
  QtMessageHandler QtHandler = nullptr;
  std::atomic<bool> Holding{false};
  std::mutex Lock;
  std::vector<TQtMessage> Held;
  std::string Hint;
};

THandlerState& State() {
  static THandlerState state;
  return state;
}

// Only type, category and text were kept, so the rebuilt context has no file, line or function.
void PassOn(const TQtMessage& message) {
  const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
  State().QtHandler(message.Type, context, QString::fromStdString(message.Text));
}

void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The message is copied because the context and its category pointer need not outlive this call.
  const TQtMessage message{type, context.category != nullptr ? context.category : "default",
                           text.toStdString()};
  if (IsQuietQtMessage(message)) {
    return;
  }
  THandlerState& state = State();
  if (state.Holding) {
    const std::lock_guard<std::mutex> lock(state.Lock);
    // Checked again under the lock: Started may have emptied the list since the first look, and a
    // message added now would not be passed on.
    if (state.Holding) {
      if (type == QtFatalMsg) {
        const std::string line =
            "ardentis: " + PlatformFailureLine(state.Held, message.Text, state.Hint) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, and it need not flush streams, hence the
        // explicit fflush. Returning from a fatal message would let Qt abort the process instead.
        std::_Exit(EXIT_FAILURE);
      }
      state.Held.push_back(message);
      return;
    }
  }
  state.QtHandler(type, context, text);
}

}  // namespace

bool IsQuietQtMessage(const TQtMessage& message) {
  return message.Type == QtWarningMsg && StartsWith(message.Text, kNoRuntimeDirectory);
}

std::string PlatformFailureLine(const std::vector<TQtMessage>& held, const std::string& fatal,
                                const std::string& hint) {
  std::string problem;  // what the platform itself said
  std::string plugin;
  bool pluginMissing = false;
  // A plugin that was not found takes precedence over one that could not be loaded, whichever is
  // seen first; of several load failures the first one names the plugin.
  auto lookAtPlugin = [&](std::string_view text) {
    if (StartsWith(text, kPluginNotFound)) {
      plugin = QuotedAfter(text, kPluginNotFound);
      pluginMissing = true;
    } else if (StartsWith(text, kPluginNotLoaded) && plugin.empty()) {
      plugin = QuotedAfter(text, kPluginNotLoaded);
    }
  };
  for (const TQtMessage& message : held) {
    if (message.Type == QtDebugMsg || message.Type == QtInfoMsg) {
      continue;
    }
    // The plugin category also begins with "qt.qpa.", so it has to be tested first, or its text
    // would be taken for the platform's own problem.
    if (message.Category == kPluginCategory) {
      lookAtPlugin(message.Text);
    } else if (StartsWith(message.Category, kPlatformCategory) && problem.empty()) {
      problem = FirstLine(message.Text);
    }
  }
  lookAtPlugin(fatal);

  // The most specific cause wins: a missing plugin, then the platform's own words, then a plugin
  // that failed to start, then the fatal text. A held "could not connect to display" in a platform
  // category is thus preferred to the load failure that follows it.
  std::string line;
  if (pluginMissing) {
    line = "there is no Qt platform plugin \"" + plugin + "\"";
  } else if (!problem.empty()) {
    line = problem;
  } else if (!plugin.empty()) {
    line = "the Qt platform plugin \"" + plugin + "\" could not be started";
  } else {
    line = FirstLine(fatal);
  }
  // The list of plugins is left out where the platform itself gave the reason. A fatal text with
  // "Available platform plugins are: minimal, xcb." adds " (available: minimal, xcb)", without the
  // closing full stop.
  if (pluginMissing || problem.empty()) {
    const std::size_t available = fatal.find(kAvailablePlugins);
    if (available != std::string::npos) {
      std::string names =
          FirstLine(std::string_view(fatal).substr(available + kAvailablePlugins.size()));
      if (!names.empty() && names.back() == '.') {
        names.pop_back();
      }
      line += " (available: " + names + ")";
    }
  }
  if (!hint.empty()) {
    line += "; " + hint;
  }
  return line;
}

TQtStartupMessages::TQtStartupMessages(std::string hint) {
  THandlerState& state = State();
  {
    const std::lock_guard<std::mutex> lock(state.Lock);
    state.Hint = std::move(hint);
    state.Held.clear();
  }
  // Set before the handler is installed, so that a message arriving before QtHandler is stored is
  // held and not sent through a null pointer.
  state.Holding = true;
  const QtMessageHandler previous = qInstallMessageHandler(Handle);
  // When Handle was already installed, storing it as QtHandler would make it call itself without
  // end.
  if (previous != Handle) {
    state.QtHandler = previous;
  }
}

TQtStartupMessages::~TQtStartupMessages() {
  // After an explicit Started the list is normally empty, so this passes nothing on twice.
  Started();
}

void TQtStartupMessages::Started() {
  THandlerState& state = State();
  std::vector<TQtMessage> held;
  {
    const std::lock_guard<std::mutex> lock(state.Lock);
    // Taking the list and ending the holding under one lock leaves no gap in which a message could
    // be added and lost. The earlier handler is then called without the lock.
    held.swap(state.Held);
    state.Holding = false;
  }
  for (const TQtMessage& message : held) {
    PassOn(message);
  }
}

}  // namespace ardentis::app
