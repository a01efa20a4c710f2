/*
 * Turns the argument list into a TCommandLine, or into the first error met, and writes the help
 * text. Both work from one table, kOptions: the parser looks a name up there and hands the value
 * to the row's Take function, and UsageText prints the same rows, so an option added to the table
 * is parsed and documented together. Whether an option suits the run mode is checked only after
 * the last argument, since the mode may be named later than the options that depend on it.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <cstdlib>
#include <set>
#include <string_view>

#include "common/EchoedValue.h"

namespace ardentis::app {

namespace {

// A decimal number of digits only, within [minimum, maximum].
bool ParseNumber(std::string_view text, int minimum, int maximum, int& value) {
  if (text.empty()) {
    return false;
  }
  // The digit check is needed because from_chars accepts a leading minus sign: "-0" would
  // otherwise pass as adapter 0.
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  long long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // A number too large for long long sets error. One that fits is compared before it is narrowed,
  // so 4294967296 is refused as above the maximum instead of becoming 0 in the cast. On failure
  // value keeps what it held.
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum ||
      parsed > maximum) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

std::string Quoted(std::string_view value) {
  return "'" + EchoedValue(value) + "'";
}

// A set of run modes.
using TModes = unsigned;
// One bit per mode, so sets are joined with | and tested with &. The enum value is the bit's
// position: a mode with value 2 gives 1u << 2, which is 4.
constexpr TModes Modes(TRunMode mode) {
  return 1u << static_cast<unsigned>(mode);
}
constexpr TModes kWindowAndBatch = Modes(TRunMode::Window) | Modes(TRunMode::Batch);

// Takes an option's value into the command line; the reason it is bad usage, or empty.
using TTakeValue = std::string (*)(const std::string& value, TCommandLine& line);

// A row is one of three kinds: a mode when Selects is set, a switch when both Selects and Argument
// are empty, and otherwise an option with a value. The parser calls Take without a null check for
// the last two kinds, so those rows must set it. Mode rows need neither Take nor GoesWith.
struct TOption {
  std::string_view Name = {};
  std::string_view Alias = {};     // a short name, or empty
  std::string_view Argument = {};  // the value's name, empty for a switch without one
  // A mode option selects a mode; an option with a value goes with the modes named here.
  std::optional<TRunMode> Selects = {};
  TModes GoesWith = 0;
  // The error for a missing value; an empty value counts as missing too where it names a file.
  std::string_view MissingValue = {};
  // Where this is false, an empty value goes on to Take: "--adapter=" is refused by TakeAdapter as
  // not a number, not by the parser as missing.
  bool EmptyIsMissing = false;
  bool Repeatable = false;  // each value is taken, in order
  TTakeValue Take = nullptr;
  std::string_view Help = {};
};

// Only the form and range of the number are checked here. Whether an adapter has that number is
// settled in TBatchRun::ChooseAdapter, once the adapters are known.
std::string TakeAdapter(const std::string& value, TCommandLine& line) {
  int adapter = 0;
  if (!ParseNumber(value, 0, 1000000, adapter)) {
    return "option --adapter needs an adapter number (0, 1, ...), not " + Quoted(value);
  }
  line.Adapter = adapter;
  return {};
}

std::string TakeTimeout(const std::string& value, TCommandLine& line) {
  int seconds = 0;
  // TBatchRun::Start multiplies the seconds by 1000 in int arithmetic, so kMaxBatchTimeoutSeconds
  // must not go above 2147483.
  if (!ParseNumber(value, 1, kMaxBatchTimeoutSeconds, seconds)) {
    return "option --timeout needs whole seconds from 1 to " +
           std::to_string(kMaxBatchTimeoutSeconds) + ", not " + Quoted(value);
  }
  line.TimeoutSeconds = seconds;
  return {};
}

std::string TakeReport(const std::string& value, TCommandLine& line) {
  line.ReportFile = value;
  return {};
}

std::string TakeJson(const std::string& value, TCommandLine& line) {
  line.JsonPath = value;
  return {};
}

std::string TakePlot(const std::string& value, TCommandLine& line) {
  // The dash stands for standard output and has no suffix to check. Any other name must show its
  // picture format by its suffix, and refusing it here reports the mistake before a detection is
  // run.
  if (value != "-" && !IsPictureFileName(value)) {
    return "option --plot needs a .png or .svg file name, not " + Quoted(value);
  }
  line.PlotFile = value;
  return {};
}

std::string TakeSettings(const std::string& value, TCommandLine& line) {
  line.SettingsFile = value;
  return {};
}

std::string TakeMesh(const std::string& value, TCommandLine& line) {
  // Appended, not assigned, because the option is repeatable: "--mesh a.obj --mesh b.obj" keeps
  // both names in that order.
  line.MeshFiles.push_back(value);
  return {};
}

std::string TakeTune(const std::string&, TCommandLine& line) {
  line.Tune = true;
  return {};
}

// UsageText compares GoesWith with this value for equality to decide on the "with --batch: "
// prefix, so a row that allows a second mode loses the prefix.
constexpr TModes kBatchOnly = Modes(TRunMode::Batch);

// Modes first, then the options, each in the order the help lists it.
const TOption kOptions[] = {
    {.Name = "--batch",
     .Selects = TRunMode::Batch,
     .Help = "run the detection off screen until it is done, append the report to "
             "VCache_Report.txt and print it on standard output; message boxes go to standard "
             "error, one line each"},
    {.Name = "--list-adapters",
     .Selects = TRunMode::ListAdapters,
     .Help = "print one line per adapter: its number and its name"},
    {.Name = "--print-settings",
     .Selects = TRunMode::PrintSettings,
     .Help = "print the detection settings in force in the settings file's form, with the file "
             "they came from"},
    {.Name = "--help", .Alias = "-h", .Selects = TRunMode::Help, .Help = "print this text"},
    {.Name = "--version", .Selects = TRunMode::Version, .Help = "print the program's version"},
    {.Name = "--adapter",
     .Argument = "N",
     .GoesWith = kBatchOnly,
     .MissingValue = "needs a number",
     .Take = TakeAdapter,
     .Help = "measure adapter N of --list-adapters, as if chosen in the window's adapter list "
             "before the detection"},
    {.Name = "--timeout",
     .Argument = "S",
     .GoesWith = kBatchOnly,
     .MissingValue = "needs a number of seconds",
     .Take = TakeTimeout,
     .Help = "give up after S seconds of real time (default 600)"},
    {.Name = "--settings",
     .Argument = "FILE",
     .GoesWith = kWindowAndBatch | Modes(TRunMode::PrintSettings),
     .MissingValue = "needs a file name",
     .EmptyIsMissing = true,
     .Take = TakeSettings,
     .Help = "read the detection settings from FILE alone; one that cannot be read is bad usage"},
    {.Name = "--report",
     .Argument = "FILE",
     .GoesWith = kWindowAndBatch,
     .MissingValue = "needs a file name",
     .EmptyIsMissing = true,
     .Take = TakeReport,
     .Help = "append reports to FILE instead of VCache_Report.txt (beside the program in its "
             "build folder where that is writable; else, and when installed, in "
             "$XDG_DATA_HOME/ardentis/, by default ~/.local/share/ardentis/)"},
    {.Name = "--json",
     .Argument = "FILE",
     .GoesWith = kBatchOnly,
     .MissingValue = "needs a file name",
     .EmptyIsMissing = true,
     .Take = TakeJson,
     .Help = "also write the results as one JSON document (adapter, driver_report, settings, "
             "timed, counted) to FILE; - writes it to standard output, which then holds it alone"},
    {.Name = "--plot",
     .Argument = "FILE",
     .GoesWith = kBatchOnly,
     .MissingValue = "needs a file name",
     .EmptyIsMissing = true,
     .Take = TakePlot,
     .Help = "also draw the curves (the timed sweep, the counted fan sweep, the staircase) into "
             "FILE, a .png or .svg picture; - writes a PNG picture to standard output, which then "
             "holds it alone"},
    {.Name = "--mesh",
     .Argument = "FILE",
     .GoesWith = kBatchOnly,
     .MissingValue = "needs a file name",
     .EmptyIsMissing = true,
     .Repeatable = true,
     .Take = TakeMesh,
     .Help = "after the counted analysis, draw each mesh of FILE (an index list, .obj, .gltf or "
             ".glb) once in each index-buffer layout and print the vertices shaded beside the "
             "profile's prediction; may be given again"},
    {.Name = "--tune",
     .GoesWith = kBatchOnly,
     .Take = TakeTune,
     .Help = "with --mesh: also order each mesh for the profile just measured and count the "
             "tuned order"},
};

// What a mode is called in messages.
std::string_view ModeName(TRunMode mode) {
  for (const TOption& option : kOptions) {
    // Selects is an optional, and an unset one never equals a mode, so rows that are not modes are
    // passed over. Window has no row and falls through to the text below.
    if (option.Selects == mode) {
      return option.Name;
    }
  }
  return "the window";
}

// "the window or --batch", "--batch".
std::string ModesText(TModes modes) {
  std::vector<std::string_view> names;
  // This list sets the order of the names in the message. A mode added to TRunMode must be added
  // here too, or messages leave it out.
  for (TRunMode mode : {TRunMode::Window, TRunMode::Batch, TRunMode::ListAdapters,
                        TRunMode::PrintSettings, TRunMode::Help, TRunMode::Version}) {
    if ((modes & Modes(mode)) != 0) {
      names.push_back(ModeName(mode));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "the window, --batch or --print-settings". The test for the first
    // name comes before the test for the last, so a single name gets no " or ".
    text += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The pointer leads into kOptions, which lives as long as the program. A name and its alias give
// the same pointer, so callers can use it as the option's identity.
const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    // Without the test for an empty alias, an empty argument would match the first row that has
    // none.
    if (option.Name == name || (!option.Alias.empty() && option.Alias == name)) {
      return &option;
    }
  }
  return nullptr;
}

struct TEnvironmentVariable {
  const char* Name;
  std::string_view Help;  // its lines without their indent, the default among them
};

// These texts carry their own line breaks and are not passed through Wrapped. At an indent of 28
// in a width of 80, a line has room for 52 characters.
const TEnvironmentVariable kEnvironment[] = {
    {"ARDENTIS_ADAPTERS",
     "the adapters offered: gl and software in a\n"
     "comma-separated list, in their order (default\n"
     "gl,software), or none"},
    {"ARDENTIS_CLOCK",
     "real (default), or modeled[:START_MS]: a\n"
     "virtual clock that the software adapter moves\n"
     "by the modeled cost of its work, from START_MS\n"
     "milliseconds (default 0)"},
    {"ARDENTIS_SOFTWARE_VCACHE",
     "the software adapter's vertex reuse: fifo:N or\n"
     "lru:N with N from 1 to 256, none, or\n"
     "batch:B[,distinct=D][,whole=W][,cache=fifo:M|\n"
     "lru:M|direct:M][,range[=from0]], or own=MODEL;\n"
     "shared=MODEL, a model per index-buffer layout,\n"
     "or profile:FILE.json, the profile of the\n"
     "adapter measured into that JSON document\n"
     "(default fifo:16)"},
    {"ARDENTIS_MEDIA_PATH",
     "a folder whose Media/ folder holds the media\n"
     "files not found by their plain name (the logo,\n"
     "Logo.bmp)"},
    {"QT_QPA_PLATFORM",
     "Qt's platform; --batch uses offscreen unless it\n"
     "is set"},
};

constexpr std::size_t kHelpWidth = 80;

// Appends the help lines, the first after head padded to the indent, the others indented.
void AppendHelp(std::string& text, std::string head, std::string_view help, std::size_t indent) {
  // At least one space must separate head and help. With an indent of 20, a head of 19 characters
  // shares the first help line, and one of 20 gets a line to itself.
  if (head.size() + 1 > indent) {
    text += head + "\n";
    head.clear();
  }
  // Pads a short head to the column, or makes a blank indent of one just cleared. Nothing is cut
  // off, since longer heads were cleared above.
  head.resize(indent, ' ');
  while (!help.empty()) {
    const std::size_t end = help.find('\n');
    text += head;
    text += help.substr(0, end);
    text += '\n';
    // The last line has no break after it, so end is npos. Adding 1 to that would wrap to 0,
    // remove nothing and keep the loop going forever.
    help.remove_prefix(end == std::string_view::npos ? help.size() : end + 1);
    head.assign(indent, ' ');
  }
}

// The words of text in lines that fit the help's width after the indent.
std::string Wrapped(std::string_view text, std::size_t indent) {
  std::string lines;
  std::size_t lineLength = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // With an indent of 20, a line of 55 characters still takes a word of 4 (20 + 55 + 1 + 4 =
    // 80), while a word of 5 starts the next line. A word too long for any line is put on one
    // whole, because an empty line is never broken. The indent is only counted here; AppendHelp
    // writes it.
    if (lineLength > 0 && indent + lineLength + 1 + word.size() > kHelpWidth) {
      lines += '\n';
      lineLength = 0;
    } else if (lineLength > 0) {
      lines += ' ';
      ++lineLength;
    }
    lines += word;
    lineLength += word.size();
  }
  return lines;
}

}  // namespace

bool IsPictureFileName(const std::string& path) {
  // Only the part after the last slash is searched, so the dot in "plots.v2/curves" is not taken
  // for the start of a suffix.
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".png", counts as having no suffix.
  if (dot == std::string::npos || dot == 0) {
    return false;
  }
  std::string suffix = name.substr(dot + 1);
  for (char& c : suffix) {
    // Lowers ASCII letters alone, whatever the locale, so "Curves.PNG" is accepted.
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return suffix == "png" || suffix == "svg";
}

// Stops at the first error. The result then still carries the values taken before it, so Options
// is meaningful only when Ok is true.
TCommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLineResult result;
  std::optional<TRunMode> mode;
  // Holds the options seen so far, by their row in kOptions, for the checks on repeats and on the
  // mode. Mode options are tracked in mode instead.
  std::set<const TOption*> given;

  auto fail = [&](std::string message) {
    result.Ok = false;
    result.Error = std::move(message);
    return result;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only arguments with two dashes are split, and at the first equals sign: "--report=a=b.txt"
    // gives the value "a=b.txt", while "-h=x" is looked up whole and is unknown.
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        inlineValue = arg.substr(equals + 1);
      }
    }
    const TOption* option = FindOption(name);
    if (option == nullptr) {
      // A lone "-" is reported as an unexpected argument, not as an option.
      return fail(arg.rfind("-", 0) == 0 && arg.size() > 1 ? "unknown option " + Quoted(arg)
                                                           : "unexpected argument " + Quoted(arg));
    }
    const std::string optionName(option->Name);
    if (option->Selects.has_value()) {
      if (inlineValue.has_value()) {
        return fail("option " + optionName + " takes no value");
      }
      // Naming the same mode twice is refused as well, as in "--batch --batch".
      if (mode.has_value()) {
        return fail("option " + optionName + " cannot be combined with another mode");
      }
      mode = option->Selects;
      continue;
    }
    if (option->Argument.empty()) {
      if (inlineValue.has_value()) {
        return fail("option " + optionName + " takes no value");
      }
      if (!given.insert(option).second) {
        return fail("option " + optionName + " given twice");
      }
      // A switch's Take gets an empty string, and its result is not looked at, so it has no way to
      // refuse.
      option->Take({}, result.Options);
      continue;
    }
    std::optional<std::string> value = inlineValue;
    if (!value.has_value() && i + 1 < args.size()) {
      // The increment keeps the loop from reading the value again as an option. The value may
      // begin with a dash, as in "--json -".
      value = args[++i];
    }
    // An inline value counts as given even when empty, so "--report=" does not take the next
    // argument as its file name; it is refused here.
    if (!value.has_value() || (option->EmptyIsMissing && value->empty())) {
      return fail("option " + optionName + " " + std::string(option->MissingValue));
    }
    // The insert has to be the left operand. If Repeatable were tested first, --mesh would never
    // enter given, and the mode check after the loop would let it pass in every mode.
    if (!given.insert(option).second && !option->Repeatable) {
      return fail("option " + optionName + " given twice");
    }
    if (std::string error = option->Take(*value, result.Options); !error.empty()) {
      return fail(std::move(error));
    }
  }

  result.Options.Mode = mode.value_or(TRunMode::Window);
  for (const TOption& option : kOptions) {
    // For "--timeout 5" alone the mode is Window, which is not in the option's set, so the error
    // reads "option --timeout goes with --batch". With several misplaced options, the first in the
    // table is the one named.
    if (given.contains(&option) && (option.GoesWith & Modes(result.Options.Mode)) == 0) {
      return fail("option " + std::string(option.Name) + " goes with " +
                  ModesText(option.GoesWith));
    }
  }
  // This rule ties two options together, which GoesWith cannot express. Checked at the end, it
  // lets --tune stand before or after --mesh.
  if (result.Options.Tune && result.Options.MeshFiles.empty()) {
    return fail("option --tune goes with --mesh");
  }
  result.Ok = true;
  return result;
}

// Fills in only the environment lookup. The settings and report file names are left for the caller
// to set; while they are empty, UsageText reports the built-in settings and leaves out the report
// file.
THelpFacts ProcessHelpFacts() {
  THelpFacts facts;
  facts.Environment = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer. Returning nothing also keeps an unset
    // variable apart from one set to an empty value, which the help shows as in force.
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  };
  return facts;
}

std::string UsageText(const std::string& program, const THelpFacts& facts) {
  constexpr std::size_t kOptionIndent = 20;
  constexpr std::size_t kVariableIndent = 28;
  std::string text = "Usage: " + program + " [--batch] [OPTION]...\n" +  //
                     "       " + program + " --print-settings [--settings FILE]\n" + "       " +
                     program + " --list-adapters | --help | --version\n" +
                     "\n"
                     "Measures the post-transform vertex cache of a graphics adapter by timing\n"
                     "draw calls, and shows it beside what the adapter's driver reports. Without\n"
                     "--batch it opens the window and runs the detection there.\n";
  // Two passes over the same table: the first prints the rows that select a mode, the second the
  // rest.
  for (const bool modes : {true, false}) {
    text += modes ? "\nModes:\n" : "\nOptions:\n";
    for (const TOption& option : kOptions) {
      if (option.Selects.has_value() != modes) {
        continue;
      }
      std::string head = "  ";
      if (!option.Alias.empty()) {
        head += std::string(option.Alias) + ", ";
      }
      head += option.Name;
      if (!option.Argument.empty()) {
        head += " " + std::string(option.Argument);
      }
      // An option of one mode says which.
      const std::string help =
          (option.GoesWith == kBatchOnly ? "with --batch: " : "") + std::string(option.Help);
      // Both calls need the same indent: Wrapped leaves room for it and AppendHelp writes it. "
      // --timeout S" is 13 characters, so 7 spaces follow it.
      AppendHelp(text, head, Wrapped(help, kOptionIndent), kOptionIndent);
    }
  }

  text += "\nEnvironment (each with what is in force now):\n";
  for (const TEnvironmentVariable& variable : kEnvironment) {
    AppendHelp(text, std::string("  ") + variable.Name, variable.Help, kVariableIndent);
    // Calling an empty std::function throws, so without a lookup each variable is shown as not
    // set.
    const std::optional<std::string> value =
        facts.Environment ? facts.Environment(variable.Name) : std::nullopt;
    // The empty head puts this line in the help column, under the variable's description.
    AppendHelp(
        text, "",
        value.has_value() ? "in force: " + Quoted(*value) : "in force: the default (not set)",
        kVariableIndent);
  }

  text +=
      "\n"
      "Files:\n"
      "  The detection settings come from the first of: --settings FILE,\n"
      "  $XDG_CONFIG_HOME/ardentis/ardentis.ini (by default ~/.config/ardentis/),\n"
      "  /etc/ardentis.ini, ardentis.ini beside the program. Only that file is read;\n"
      "  --print-settings shows its values, and ardentis(1) every key and range.\n";
  if (!facts.SettingsFile.empty()) {
    // The head is 11 characters, so an indent of 12 leaves one space and the file name follows on
    // the same line.
    AppendHelp(text, "  in force:", EchoedValue(facts.SettingsFile), 12);
  } else {
    text += "  in force: none, the built-in settings\n";
  }
  if (!facts.ReportFile.empty()) {
    text += "  Reports are appended to:\n";
    AppendHelp(text, "", EchoedValue(facts.ReportFile), 4);
  }

  text +=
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
      "W indices is one batch. cache=fifo:M, lru:M or direct:M (slot = index mod M)\n"
      "reuses a vertex of the batch only while that cache, emptied at each batch,\n"
      "holds it. range: a draw of at most W indices whose index range holds no\n"
      "more vertices than it has indices shades that range once; others are cut\n"
      "into batches. own=MODEL;shared=MODEL: the first for a draw that ends at its\n"
      "index buffer's last index, the second for one that ends before. Its driver\n"
      "answers no vertex-cache request, as current drivers do, and the timing\n"
      "finds no cache.\n"
      "\n"
      "Exit status: 0 done, 1 a fatal error, 2 bad usage, 3 timed out.\n"
      "The manual page ardentis(1) tells more.\n";
  return text;
}

}  // namespace ardentis::app
