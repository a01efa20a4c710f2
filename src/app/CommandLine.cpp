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

    if (name == "-h") {
      name = "--help";
    }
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
    } else if (name == "--report") {
      std::string value;
      if (!takeValue(value) || value.empty()) {
        return fail("option --report needs a file name");
      }
      if (result.Options.ReportFile.has_value()) {
        return fail("option --report given twice");
      }
      result.Options.ReportFile = value;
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
      if (value != "-" && !IsPictureFileName(value)) {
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
  if (result.Options.ReportFile.has_value() && result.Options.Mode != TRunMode::Batch &&
      result.Options.Mode != TRunMode::Window) {
    return fail("option --report goes with the window or --batch");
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
  return "Usage: " + program + " [--batch] [OPTION]...\n" +  //
         "       " + program + " --list-adapters | --help | --version\n" +
         "\n"
         "Measures the post-transform vertex cache of a graphics adapter by timing\n"
         "draw calls, and shows it beside what the adapter's driver reports. Without\n"
         "--batch it opens the window and runs the detection there.\n"
         "\n"
         "Modes:\n"
         "  --batch           run the detection off screen until it is done, append\n"
         "                    the report to VCache_Report.txt and print it on\n"
         "                    standard output; message boxes go to standard error,\n"
         "                    one line each\n"
         "  --list-adapters   print one line per adapter: its number and its name\n"
         "  -h, --help        print this text\n"
         "  --version         print the program's version\n"
         "\n"
         "Options:\n"
         "  --adapter N       with --batch: measure adapter N of --list-adapters, as\n"
         "                    if chosen in the window's adapter list before the\n"
         "                    detection\n"
         "  --timeout S       with --batch: give up after S seconds of real time\n"
         "                    (default 600)\n"
         "  --report FILE     append reports to FILE instead of VCache_Report.txt\n"
         "                    beside the program (or, where that folder is not\n"
         "                    writable, in $XDG_DATA_HOME/ardentis/, by default\n"
         "                    ~/.local/share/ardentis/)\n"
         "  --json FILE       with --batch: also write the results as one JSON\n"
         "                    document (adapter, driver_report, settings, timed,\n"
         "                    counted) to FILE; - writes it to standard output,\n"
         "                    which then holds it alone\n"
         "  --plot FILE       with --batch: also draw the curves (the timed sweep,\n"
         "                    the counted fan sweep, the staircase) into FILE, a\n"
         "                    .png or .svg picture; - writes a PNG picture to\n"
         "                    standard output, which then holds it alone\n"
         "\n"
         "Environment:\n"
         "  ARDENTIS_ADAPTERS         the adapters offered: gl and software in a\n"
         "                            comma-separated list, in their order (default\n"
         "                            gl,software), or none\n"
         "  ARDENTIS_CLOCK            real (default), or modeled[:START_MS]: a\n"
         "                            virtual clock that the software adapter moves\n"
         "                            by the modeled cost of its work, from START_MS\n"
         "                            milliseconds (default 0)\n"
         "  ARDENTIS_SOFTWARE_VCACHE  the software adapter's vertex reuse: fifo:N or\n"
         "                            lru:N with N from 1 to 256, none, or\n"
         "                            batch:B[,distinct=D][,whole=W] (default\n"
         "                            fifo:16)\n"
         "  ARDENTIS_MEDIA_PATH       a folder whose Media/ folder holds the media\n"
         "                            files not found by their plain name (the logo,\n"
         "                            Logo.bmp)\n"
         "  QT_QPA_PLATFORM           Qt's platform; --batch uses offscreen unless it\n"
         "                            is set\n"
         "\n"
         "After the timed strategy test the program counts the vertices the\n"
         "adapter really shades on a few draws (the test fan by size, the repeated\n"
         "triangle 0,1,2,0,1,2,... by draw length, a distinct-vertex probe and the\n"
         "strategy probe stream) and classifies its vertex reuse: a post-transform\n"
         "cache of C entries, FIFO or LRU; batch reuse (batches of B indices, at most\n"
         "D distinct vertices, draws of up to W indices reused whole); no reuse; or\n"
         "counting not available. The window shows it on the \"Reuse analysis\" page.\n"
         "The software adapter counts the vertices it transforms, an OpenGL adapter\n"
         "with the driver's pipeline statistics (ARB_pipeline_statistics_query or\n"
         "OpenGL 4.6) where it has them, for the counted draws only.\n"
         "\n"
         "batch:B[,distinct=D][,whole=W] cuts a draw's index stream, in order, into\n"
         "batches of whole triangles of at most B indices (a multiple of 3, 3 to\n"
         "65535) and at most D distinct vertices; each distinct vertex is shaded once\n"
         "a batch, nothing is reused across batches or draws, and a draw of at most\n"
         "W indices is one batch. Its driver answers no vertex-cache request, as\n"
         "current drivers do, and the timing finds no cache.\n"
         "\n"
         "Exit status: 0 done, 1 a fatal error, 2 bad usage, 3 timed out.\n"
         "The manual page ardentis(1) tells more.\n";
}

}  // namespace ardentis::app
