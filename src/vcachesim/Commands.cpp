#include "vcachesim/Commands.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "model/StrategyIndexGenerator.h"
#include "model/VCacheSimulator.h"

namespace vcachesim {
namespace {

constexpr std::string_view kHelp =
    R"(Usage:
  vcachesim simulate --size N [--policy fifo|lru] [FILE]
  vcachesim streams --size N [--pool P]
  vcachesim --help

Runs Ardentis's model of a graphics adapter's post-transform vertex cache.

simulate  Reads vertex indices, three per triangle, separated by blanks or line
          breaks, from FILE (standard input when FILE is missing or '-'), feeds
          them in order to an empty cache of N entries and prints:
            accesses A   indices read
            hits H       accesses that found the index in the cache
            misses M     accesses that inserted it
            acmr R       average cache miss ratio: misses per triangle, with
                         three decimals (0.000 for an empty input)
          Indices are decimal integers from 0 to 4294967294; N is 1 to 65536.
          --policy fifo  (default) hits leave the cache as it is: the entry
                         inserted longest ago is evicted first
          --policy lru   a hit moves the entry to the front: the entry used
                         longest ago is evicted first

streams   Prints the three index streams of 3333 triangles that tell a FIFO
          cache of N entries from an LRU one, over a pool of P vertices
          (default 100), one line each, the 9999 indices in triangle order:
            probe:    an LRU cache misses about once per triangle on it, a
                      FIFO cache about twice
            simlru:   any cache of N entries misses on it exactly where an LRU
                      cache misses on the probe
            simfifo:  the same for a FIFO cache
          N must be at least 6 and 3 * (N div 3) + 6 must not exceed P, so
          N is 6 to 95 for the default pool; P is at most 65536.

Exit status: 0 on success; 2 on a bad command line or bad input, with a message
on standard error; 1 when the output cannot be written.
)";

// A bad command line: the message is followed by a pointer to --help.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Input that cannot be simulated.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view Text) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "'";
  quoted += Text.substr(0, kShown);
  if (Text.size() > kShown) {
    quoted += "...";
  }
  return quoted + "'";
}

// A decimal whole number between Min and Max, without sign or other decoration.
std::int64_t ParseNumber(std::string_view Option, std::string_view Text, std::int64_t Min,
                         std::int64_t Max) {
  std::uint64_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto [stop, error] = std::from_chars(Text.data(), end, value);
  const bool digitsOnly = !Text.empty() && Text.front() >= '0' && Text.front() <= '9';
  if (!digitsOnly || stop != end ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    throw UsageError(std::string(Option) + " expects a whole number, got " + Quoted(Text));
  }
  if (error == std::errc::result_out_of_range || value > static_cast<std::uint64_t>(Max)) {
    throw UsageError(std::string(Option) + " must be at most " + std::to_string(Max) + ", got " +
                     Quoted(Text));
  }
  if (static_cast<std::int64_t>(value) < Min) {
    throw UsageError(std::string(Option) + " must be at least " + std::to_string(Min) + ", got " +
                     Quoted(Text));
  }
  return static_cast<std::int64_t>(value);
}

struct Options {
  std::optional<std::string> size;
  std::optional<std::string> policy;
  std::optional<std::string> pool;
  std::optional<std::string> file;
  bool help = false;
};

// Reads the options of Command from Args[1...]. Options take their value as the next
// argument or after '='; "--" ends the options.
Options ParseOptions(const std::string& Command, const std::vector<std::string>& Args) {
  const bool simulate = Command == "simulate";
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      options.help = true;
      return options;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
      if (!simulate) {
        throw UsageError("streams takes no file or other argument, got " + Quoted(arg));
      }
      if (options.file) {
        throw UsageError("simulate reads one file, got a second one: " + Quoted(arg));
      }
      options.file = arg;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string>* slot = nullptr;
    if (name == "--size") {
      slot = &options.size;
    } else if (name == "--policy" && simulate) {
      slot = &options.policy;
    } else if (name == "--pool" && !simulate) {
      slot = &options.pool;
    } else {
      throw UsageError("unknown option " + Quoted(name) + " for " + Command);
    }
    if (slot->has_value()) {
      throw UsageError(name + " is given more than once");
    }
    if (equals != std::string::npos) {
      *slot = arg.substr(equals + 1);
    } else if (i + 1 < Args.size()) {
      *slot = Args[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  return options;
}

std::int32_t RequireSize(const Options& Parsed, const std::string& Command, std::int64_t Max) {
  if (!Parsed.size) {
    throw UsageError(Command + " needs --size N, the number of cache entries");
  }
  return static_cast<std::int32_t>(ParseNumber("--size", *Parsed.size, 1, Max));
}

struct Counts {
  std::uint64_t accesses = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f';
}

// Feeds every index of In to Cache. The totals are kept in 64 bits, so that very long
// inputs are counted right even though the model's own counters are 32-bit.
Counts Feed(std::istream& In, const std::string& Name, TBasicVCache& Cache) {
  constexpr std::uint64_t kEmptyMarker = TBasicVCache::EmptySlot;
  Counts counts;
  std::uint64_t line = 1;
  std::uint64_t value = 0;
  std::string token;  // the token being read, kept only for messages
  bool inToken = false;
  bool isNumber = true;

  auto finishToken = [&] {
    if (!isNumber) {
      throw InputError(Name + ", line " + std::to_string(line) + ": " + Quoted(token) +
                       " is not a non-negative integer");
    }
    if (value >= kEmptyMarker) {
      throw InputError(Name + ", line " + std::to_string(line) + ": index " + Quoted(token) +
                       " is too large (at most 4294967294; 4294967295 marks an empty slot)");
    }
    const std::int32_t missesBefore = Cache.MissCount();
    Cache.Access(static_cast<std::uint32_t>(value));
    ++counts.accesses;
    if (Cache.MissCount() != missesBefore) {
      ++counts.misses;
    } else {
      ++counts.hits;
    }
    inToken = false;
    isNumber = true;
    value = 0;
    token.clear();
  };

  char buffer[1 << 16];
  while (In) {
    In.read(buffer, sizeof buffer);
    const std::streamsize got = In.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (IsBlank(c)) {
        if (inToken) {
          finishToken();
        }
        if (c == '\n') {
          ++line;
        }
        continue;
      }
      inToken = true;
      if (token.size() <= 64) {
        token += c;
      }
      if (c >= '0' && c <= '9') {
        // Saturate: anything above the marker is refused whatever its value.
        value = value > kEmptyMarker ? value : value * 10 + static_cast<std::uint64_t>(c - '0');
      } else {
        isNumber = false;
      }
    }
  }
  if (In.bad()) {
    throw InputError("cannot read " + Name);
  }
  if (inToken) {
    finishToken();
  }
  if (counts.accesses % 3 != 0) {
    throw InputError(Name + " holds " + std::to_string(counts.accesses) +
                     " indices, which is not a multiple of 3 (three per triangle)");
  }
  return counts;
}

int Simulate(const Options& Parsed, std::istream& In, std::ostream& Out) {
  const std::int32_t size = RequireSize(Parsed, "simulate", kMaxSimulatedCacheSize);
  bool lru = false;
  if (Parsed.policy) {
    std::string policy = *Parsed.policy;
    for (char& c : policy) {
      c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (policy != "fifo" && policy != "lru") {
      throw UsageError("unknown policy " + Quoted(*Parsed.policy) + " (use fifo or lru)");
    }
    lru = policy == "lru";
  }

  TBasicVCache cache(size);
  cache.IsLRU = lru;
  Counts counts;
  if (!Parsed.file || *Parsed.file == "-") {
    counts = Feed(In, "standard input", cache);
  } else {
    const std::string& path = *Parsed.file;
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
      throw InputError("cannot read " + Quoted(path) + ": it is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      throw InputError("cannot open " + Quoted(path) + ": " + std::strerror(errno));
    }
    counts = Feed(file, Quoted(path), cache);
  }

  Out << "accesses " << counts.accesses << '\n'
      << "hits " << counts.hits << '\n'
      << "misses " << counts.misses << '\n'
      << "acmr " << FormatAcmr(counts.misses, counts.accesses / 3) << '\n';
  return kExitOk;
}

void WriteStream(std::ostream& Out, std::string_view Label,
                 const TCacheStrategyIndexGenerator::TIndexStream& Stream) {
  std::string line(Label);
  line.reserve(Label.size() + 6 * Stream.size());
  char digits[8];
  for (std::size_t i = 0; i < Stream.size(); ++i) {
    if (i > 0) {
      line += ' ';
    }
    const auto result = std::to_chars(digits, digits + sizeof digits, Stream[i]);
    line.append(digits, result.ptr);
  }
  line += '\n';
  Out << line;
}

int Streams(const Options& Parsed, std::ostream& Out) {
  const std::int32_t size = RequireSize(Parsed, "streams", INT32_MAX);
  const std::int32_t pool =
      Parsed.pool ? static_cast<std::int32_t>(ParseNumber("--pool", *Parsed.pool, 0, INT32_MAX))
                  : 100;
  using G = TCacheStrategyIndexGenerator;
  std::unique_ptr<G> generator;
  try {
    generator = std::make_unique<G>(size, pool);  // refuses a bad size before building
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  WriteStream(Out, "probe: ", generator->StreamIndices(G::StreamProbe));
  WriteStream(Out, "simlru: ", generator->StreamIndices(G::StreamSimulLRU));
  WriteStream(Out, "simfifo: ", generator->StreamIndices(G::StreamSimulFIFO));
  return kExitOk;
}

int Dispatch(const std::vector<std::string>& Args, std::istream& In, std::ostream& Out) {
  if (Args.empty()) {
    throw UsageError("no command given");
  }
  const std::string& command = Args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    Out << kHelp;
    return kExitOk;
  }
  if (command != "simulate" && command != "streams") {
    throw UsageError((command.starts_with("-") ? "unknown option " : "unknown command ") +
                     Quoted(command));
  }
  const Options options = ParseOptions(command, Args);
  if (options.help) {
    Out << kHelp;
    return kExitOk;
  }
  return command == "simulate" ? Simulate(options, In, Out) : Streams(options, Out);
}

}  // namespace

std::string_view HelpText() {
  return kHelp;
}

std::string FormatAcmr(std::uint64_t Misses, std::uint64_t Triangles) {
  if (Triangles == 0) {
    return "0.000";
  }
  // Thousandths, rounded half up, in integers: no locale and no binary fraction involved.
  const std::uint64_t thousandths = (Misses * 2000 + Triangles) / (2 * Triangles);
  std::string fraction = std::to_string(thousandths % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(thousandths / 1000) + "." + fraction;
}

int Run(const std::vector<std::string>& Args, std::istream& In, std::ostream& Out,
        std::ostream& Err) {
  int status = kExitOk;
  try {
    status = Dispatch(Args, In, Out);
  } catch (const UsageError& error) {
    Err << "vcachesim: " << error.what() << "\nTry 'vcachesim --help' for more information.\n";
    return kExitBadInput;
  } catch (const InputError& error) {
    Err << "vcachesim: " << error.what() << '\n';
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    Err << "vcachesim: out of memory\n";
    return kExitFailure;
  } catch (const std::exception& error) {
    Err << "vcachesim: internal error: " << error.what() << '\n';
    return kExitFailure;
  }
  Out.flush();
  if (!Out) {
    Err << "vcachesim: cannot write the output\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace vcachesim
