#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

namespace ardentis::app {

namespace {

// A decimal number of digits only, within [minimum, maximum].
bool ParseNumber(std::string_view text, int minimum, int maximum, int& value) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  long long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum ||
      parsed > maximum) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

bool IsPictureFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return false;
  }
  std::string suffix = name.substr(dot + 1);
  for (char& c : suffix) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return suffix == "png" || suffix == "svg";
}

TCommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLineResult result;
  std::optional<TRunMode> mode;
  bool timeoutGiven = false;

  auto fail = [&](std::string message) {
    result.Ok = false;
    result.Error = std::move(message);
    return result;
  };
  auto setMode = [&](TRunMode wanted) {
    if (mode.has_value()) {
      return false;
    }
    mode = wanted;
    return true;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        inlineValue = arg.substr(equals + 1);
      }
    }
    auto takeValue = [&](std::string& value) {
      if (inlineValue.has_value()) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 < args.size()) {
        value = args[++i];
        return true;
      }
      return false;
    };

    if (name == "--batch" || name == "--list-adapters" || name == "--help" || name == "--version") {
      if (inlineValue.has_value()) {
        return fail("option " + name + " takes no value");
      }
      const TRunMode wanted = name == "--batch"           ? TRunMode::Batch
                              : name == "--list-adapters" ? TRunMode::ListAdapters
                              : name == "--help"          ? TRunMode::Help
                                                          : TRunMode::Version;
      if (!setMode(wanted)) {
        return fail("option " + name + " cannot be combined with another mode");
      }
    } else if (name == "--adapter") {
      std::string value;
      if (!takeValue(value)) {
        return fail("option --adapter needs a number");
      }
      if (result.Options.Adapter.has_value()) {
        return fail("option --adapter given twice");
      }
      int adapter = 0;
      if (!ParseNumber(value, 0, 1000000, adapter)) {
        return fail("option --adapter needs an adapter number (0, 1, ...), not '" + value + "'");
      }
      result.Options.Adapter = adapter;
    } else if (name == "--timeout") {
      std::string value;
      if (!takeValue(value)) {
        return fail("option --timeout needs a number of seconds");
      }
      if (timeoutGiven) {
        return fail("option --timeout given twice");
      }
      int seconds = 0;
      if (!ParseNumber(value, 1, kMaxBatchTimeoutSeconds, seconds)) {
        return fail("option --timeout needs whole seconds from 1 to " +
                    std::to_string(kMaxBatchTimeoutSeconds) + ", not '" + value + "'");
      }
      result.Options.TimeoutSeconds = seconds;
      timeoutGiven = true;
    } else if (name == "--json") {
      std::string value;
      if (!takeValue(value) || value.empty()) {
        return fail("option --json needs a file name");
      }
      if (result.Options.JsonPath.has_value()) {
        return fail("option --json given twice");
      }
      result.Options.JsonPath = value;
    } else if (name == "--plot") {
      std::string value;
      if (!takeValue(value) || value.empty()) {
        return fail("option --plot needs a file name");
      }
      if (result.Options.PlotFile.has_value()) {
        return fail("option --plot given twice");
      }
      if (!IsPictureFileName(value)) {
        return fail("option --plot needs a .png or .svg file name, not '" + value + "'");
      }
      result.Options.PlotFile = value;
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      return fail("unknown option '" + arg + "'");
    } else {
      return fail("unexpected argument '" + arg + "'");
    }
  }

  result.Options.Mode = mode.value_or(TRunMode::Window);
  if ((result.Options.Adapter.has_value() || timeoutGiven) &&
      result.Options.Mode != TRunMode::Batch) {
    return fail("options --adapter and --timeout go with --batch");
  }
  if (result.Options.JsonPath.has_value() && result.Options.Mode != TRunMode::Batch) {
    return fail("option --json goes with --batch");
  }
  if (result.Options.PlotFile.has_value() && result.Options.Mode != TRunMode::Batch) {
    return fail("option --plot goes with --batch");
  }
  result.Ok = true;
  return result;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program +
         " [--batch [--adapter N] [--timeout S] [--json FILE] [--plot FILE]] |\n"
         "       --list-adapters | --help | --version\n"
         "\n"
         "Measures the post-transform vertex cache of a graphics adapter and shows it beside\n"
         "what the adapter's driver reports.\n"
         "\n"
         "  (no option)       open the window and run the detection\n"
         "  --batch           run the detection off screen until it is done, append the\n"
         "                    report to VCache_Report.txt and print it on standard output;\n"
         "                    message boxes go to standard error\n"
         "  --adapter N       with --batch: measure adapter N of --list-adapters, as if\n"
         "                    chosen in the window's adapter list before the detection\n"
         "  --timeout S       with --batch: give up after S seconds (default 600)\n"
         "  --json FILE       with --batch: also write the results as one JSON document\n"
         "                    (adapter, driver_report, settings, timed, counted) to FILE\n"
         "  --plot FILE       with --batch: also draw the curves (the timed sweep, the\n"
         "                    counted fan sweep, the staircase) into FILE, a .png or .svg\n"
         "  --list-adapters   print one line per adapter: its number and its name\n"
         "  --help            print this text\n"
         "  --version         print the program's version\n"
         "\n"
         "After the timed strategy test the program counts the vertices the adapter really\n"
         "shades on a few draws (the test fan by size, the repeated triangle 0,1,2,0,1,2,...\n"
         "by draw length, a distinct-vertex probe and the strategy probe stream) and\n"
         "classifies its vertex reuse: a post-transform cache of C entries, FIFO or LRU;\n"
         "batch reuse (batches of B indices, at most D distinct vertices, draws of up to W\n"
         "indices reused whole); no reuse; or counting not available. The window shows it\n"
         "on the \"Reuse analysis\" page, with whether the timing agrees.\n"
         "\n"
         "ARDENTIS_SOFTWARE_VCACHE sets the software adapter's reuse: fifo:N or lru:N (N from\n"
         "1 to 256), none, or batch:B[,distinct=D][,whole=W] - the index stream of a draw cut,\n"
         "in order, into batches of whole triangles of at most B indices (a multiple of 3, 3\n"
         "to 65535) and at most D distinct vertices; each distinct vertex shaded once a batch,\n"
         "nothing reused across batches or draws; a draw of at most W indices one batch.\n"
         "\n"
         "Exit status: 0 done, 1 a fatal error, 2 bad usage, 3 timed out.\n";
}

}  // namespace ardentis::app
