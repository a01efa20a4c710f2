/*
 * Runs the vcachesim command line: arguments become one or two vertex reuse models, indices are
 * fed to them, and the counts are printed. Run hands the arguments to Dispatch, which checks the
 * command, has ParseOptions collect the option texts, and calls Simulate, Streams or Tune.
 * Simulate streams an index list in chunks but reads a mesh file whole; both ways feed
 * StreamSimulation objects and end in WriteRuns. Tune only fills a request and leaves the work to
 * TuneMeshFile. Errors travel up as exceptions, and Run turns those that reach it into a message
 * and an exit status.
 */
#include "vcachesim/Commands.h"

#include <charconv>
#include <exception>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "meshes/IndexList.h"
#include "meshes/MeshFile.h"
#include "model/StrategyIndexGenerator.h"
#include "platform/d3d8/ReuseProfile.h"
#include "platform/win/FileReader.h"
#include "vcachesim/Messages.h"
#include "vcachesim/Simulation.h"
#include "vcachesim/TuneCommand.h"

namespace vcachesim {
namespace {

using ardentis::meshes::ByteSource;
using ardentis::platform::FileReader;
using ardentis::platform::FileReadError;

// A C++ stream (the tests' input).
class StreamInput : public ByteSource {
 public:
  // Keeps a reference only, so the stream must outlive this object.
  explicit StreamInput(std::istream& In) : in_(In) {}
  // A last, short read leaves the stream in a failed state but still returns the bytes it got; the
  // next call then sees the failed state and returns 0, the end of input.
  std::size_t Read(char* Buffer, std::size_t Size) override {
    if (!in_) {
      return 0;
    }
    in_.read(Buffer, static_cast<std::streamsize>(Size));
    // Only bad() is an error here: fail() is also set by a read that merely reached the end, which
    // is how input normally finishes.
    if (in_.bad()) {
      throw InputError("cannot read standard input");
    }
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

// The limits and defaults in this text are written by hand, not taken from the code that enforces
// them, so a change to a limit, a default or an option has to be made here as well.
constexpr std::string_view kHelp =
    R"(Usage:
  vcachesim simulate --size N [--policy fifo|lru] [FILE]
  vcachesim simulate --policy fifo:N|lru:N|none [FILE]
  vcachesim simulate --policy batch:B[,distinct=D][,whole=W] [FILE]
  vcachesim simulate --profile PROFILE.json [--layout own|shared] [FILE]
  vcachesim tune [--size N] [--policy P] [--layout own|shared] MESH -o OUT
                 [--json FILE]
  vcachesim tune --profile PROFILE.json [--layout own|shared] MESH -o OUT
                 [--json FILE]
  vcachesim streams --size N [--pool P]
  vcachesim --help | --version

Runs Ardentis's models of how a graphics adapter reuses transformed vertices.

simulate  Reads vertex indices, three per triangle, and feeds them in order to
          the model. FILE is a list of decimal indices from 0 to 4294967294
          separated by blanks or line breaks (standard input when FILE is
          missing or '-'), or, by its extension, a mesh file: Wavefront OBJ
          (.obj) or glTF 2.0 (.gltf, .glb), whose meshes are simulated one by
          one, the results of each after a line: mesh I 'NAME'. A mesh is a
          triangle list as the file stores it: an OBJ polygon is cut into a
          fan from its first corner, and OBJ corners are one vertex where
          their position, texture coordinate and normal numbers agree; a
          glTF primitive keeps its own indices (0, 1, 2, ... when it has
          none). Points and lines are named and left out, strips and fans
          refused, and so is any index past the mesh's vertices. Lines
          'note: ...' say what was triangulated, left out or unindexed.
          It prints:
            accesses A   indices read
            hits H       accesses that found the index in the cache
            misses M     accesses that inserted it (vertices shaded)
            distinct V   distinct vertex indices
            acmr R       average cache miss ratio: shaded vertices per
                         triangle, with three decimals (0.000 when empty)
            atvr T       average transformed vertex ratio: shaded vertices per
                         distinct vertex (1.000 is the least possible)
          --size N       the cache's entries, 1 to 16777216
          --policy fifo  (default) hits leave the cache as it is: the entry
                         inserted longest ago is evicted first
          --policy lru   a hit moves the entry to the front: the entry used
                         longest ago is evicted first
          --policy fifo:N, --policy lru:N
                         the same with N entries, in place of --size N
          --policy none  no reuse: every index is shaded
          --policy batch:B[,distinct=D][,whole=W]
                         no cache of entries: the stream, as one draw, is cut
                         in order into batches of whole triangles; a batch
                         takes the next triangle while it stays within B
                         indices (a multiple of 3 from 3 to 65535) and, with
                         distinct=D, within D distinct vertices (3 to 65535);
                         inside a batch each vertex is shaded once. With
                         whole=W (3 to 16777215) a draw of at most W indices
                         is one batch. Takes no --size, and prints 'reused'
                         and 'shaded' for hits and misses, and 'batches B'.
          --profile PROFILE.json
                         a measured adapter's model, from the JSON document
                         'ardentis --json' wrote (its counted.layouts.own and
                         .shared models, or counted.model), in place of
                         --size and --policy. Without --layout the counts of
                         both layouts are printed, each after a line
                         'layout own' or 'layout shared'.
          --layout own|shared  the draw's index buffer: own (default) holds
                         just the draw, shared goes on past it; picks that
                         layout's model of a profile or of
                         own=MODEL;shared=MODEL

tune      Orders the triangles of each mesh of MESH (an index list, .obj,
          .gltf or .glb) for the model of --size and --policy (as simulate
          takes them; fifo by default), and writes OUT in MESH's format with
          only the order of triangles changed. For each mesh it prints every
          candidate order with its shaded vertices, acmr, atvr and the
          seconds it took, '*' before the one chosen: the input's order,
          meshoptimizer's orders, and one of its own for batch models. The
          fewest shaded wins, so OUT is never worse than MESH. Each triangle
          keeps its winding; an OBJ face keeps its line and its group and
          material, only the face lines change places; glTF index bytes are
          rewritten where they live (a .glb file, a data: URI, or a buffer
          file written beside OUT, which must then be in another folder than
          MESH). A file that cannot be tuned so (an unindexed or sparse glTF
          primitive, primitives sharing index bytes in different orders, a
          buffer file that would replace MESH's own) is named with the
          reason and nothing is written.
          --profile PROFILE.json  tunes for a measured adapter, as simulate
                         takes it
          --layout own|shared  the index buffer's layout tuned for; without it
                         a profile or a model own=...;shared=... tunes for
                         both layouts, their shaded vertices added, and any
                         other model for own
          -o OUT, --output OUT the tuned file, replaced in one step
          --json FILE    the same table as a JSON document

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

--version prints the version.

Exit status: 0 on success; 2 on a bad command line or bad input, with a message
on standard error; 1 when the output cannot be written.
)";

// A decimal whole number between Min and Max, without sign or other decoration.
std::int64_t ParseNumber(std::string_view Option, std::string_view Text, std::int64_t Min,
                         std::int64_t Max) {
  // Unsigned 64 bits, wider than any Max, so that a number just past the limit still parses and
  // gets the "at most" message rather than "expects a whole number".
  std::uint64_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto [stop, error] = std::from_chars(Text.data(), end, value);
  const bool digitsOnly = !Text.empty() && Text.front() >= '0' && Text.front() <= '9';
  // An overflow is let through here, since from_chars still moves stop past all the digits:
  // "99999999999999999999" goes on to the "at most" message, while "12x" stops at the x and "-5"
  // fails on its first character, so both are refused as no whole number.
  if (!digitsOnly || stop != end ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    throw UsageError(std::string(Option) + " expects a whole number, got " + Quoted(Text));
  }
  // The overflow test is needed beside the comparison because from_chars leaves value at 0 when
  // the number does not fit.
  if (error == std::errc::result_out_of_range || value > static_cast<std::uint64_t>(Max)) {
    throw UsageError(std::string(Option) + " must be at most " + std::to_string(Max) + ", got " +
                     Quoted(Text));
  }
  // The cast cannot change the number: value is at most Max by now, and Max is an int64.
  if (static_cast<std::int64_t>(value) < Min) {
    throw UsageError(std::string(Option) + " must be at least " + std::to_string(Min) + ", got " +
                     Quoted(Text));
  }
  return static_cast<std::int64_t>(value);
}

// The option values as typed, not yet parsed. An absent option differs from an empty one:
// "--size=" stores an empty string, which counts as given and fails later, when it is parsed as a
// number.
struct Options {
  std::optional<std::string> size;
  std::optional<std::string> policy;
  std::optional<std::string> profile;
  std::optional<std::string> pool;
  std::optional<std::string> layout;
  std::optional<std::string> output;
  std::optional<std::string> json;
  std::optional<std::string> file;
  bool help = false;
};

// Reads the options of Command from Args[1...]. Options take their value as the next
// argument or after '='; "--" ends the options.
Options ParseOptions(const std::string& Command, const std::vector<std::string>& Args) {
  // Dispatch has already refused other commands, so whatever is neither simulate nor tune is
  // treated as streams below.
  const bool simulate = Command == "simulate";
  const bool tune = Command == "tune";
  const bool takesFile = simulate || tune;
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // Help ends the parsing at once, so mistakes in later arguments go unreported; a mistake in an
    // earlier argument has already thrown.
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      options.help = true;
      return options;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" and an empty argument count as file names, and so does everything after "--",
    // which is how a file whose name starts with a dash can be given.
    if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
      if (!takesFile) {
        throw UsageError("streams takes no file or other argument, got " + Quoted(arg));
      }
      if (options.file) {
        throw UsageError(Command + " reads one file, got a second one: " + QuotedPath(arg));
      }
      options.file = arg;
      continue;
    }
    // Splits at the first '=' only, as values may hold more of them:
    // "--policy=batch:96,distinct=32" gives the name "--policy" and the value
    // "batch:96,distinct=32". Without '=', find returns npos and substr yields the whole argument.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // Points at the member of options the value goes into, so that the check for repeats and the
    // reading of the value are written once for all options.
    std::optional<std::string>* slot = nullptr;
    // The one option that all three commands take; each of the others is tied to its commands, so
    // that a misplaced one is reported as unknown instead of being ignored.
    if (name == "--size") {
      slot = &options.size;
    } else if (name == "--policy" && takesFile) {
      slot = &options.policy;
    } else if (name == "--profile" && takesFile) {
      slot = &options.profile;
    } else if (name == "--layout" && takesFile) {
      slot = &options.layout;
    } else if ((name == "-o" || name == "--output") && tune) {
      slot = &options.output;
    } else if (name == "--json" && tune) {
      slot = &options.json;
    } else if (name == "--pool" && !takesFile) {
      slot = &options.pool;
    } else {
      throw UsageError("unknown option " + Quoted(name) + " for " + Command);
    }
    // A repeat is refused even when both values agree, so neither silently wins.
    if (slot->has_value()) {
      throw UsageError(name + " is given more than once");
    }
    // A value after '=' may be empty. Otherwise the next argument is taken whatever it looks like,
    // even "--help" or "--", and the index moves past it so that the loop does not read it again
    // as an option.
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

// Max must fit in 32 bits, because the result is narrowed after the range check. The least size
// accepted here is 1; a command with a higher minimum has to check that itself.
std::int32_t RequireSize(const Options& Parsed, const std::string& Command, std::int64_t Max) {
  if (!Parsed.size) {
    throw UsageError(Command + " needs --size N, the number of cache entries");
  }
  return static_cast<std::int32_t>(ParseNumber("--size", *Parsed.size, 1, Max));
}

// One draw of the stream as a model sees it: the model and the index buffer's layout.
struct LayoutRun {
  // Decides the flag SimulationsOf passes to the simulation and the name WriteRuns prints.
  ardentis::d3d8::ProfileLayout layout = ardentis::d3d8::ProfileLayout::Own;
  ardentis::reuse::ReuseModel model;
};

// What simulate and tune count: one run, or with a profile and no --layout, both layouts.
struct Runs {
  std::vector<LayoutRun> runs;
  bool labelled = false;  // each run's counts follow a line "layout NAME"
};

void WriteCounts(std::ostream& Out, const Counts& Result) {
  const bool batch = Result.batches.has_value();
  Out << "accesses " << Result.accesses << '\n'
      << (batch ? "reused " : "hits ") << Result.reused << '\n'
      << (batch ? "shaded " : "misses ") << Result.shaded << '\n';
  if (batch) {
    Out << "batches " << *Result.batches << '\n';
  }
  Out << "distinct " << Result.distinct << '\n'
      << "acmr " << FormatAcmr(Result.shaded, Result.accesses / 3) << '\n'
      << "atvr " << FormatRatio(Result.shaded, Result.distinct) << '\n';
}

// Zero indices pass, so an empty list is valid input and gives zero counts.
void RequireTriangles(const std::string& Name, std::uint64_t Indices) {
  if (Indices % 3 != 0) {
    throw InputError(Name + " holds " + std::to_string(Indices) +
                     " indices, which is not a multiple of 3 (three per triangle)");
  }
}

// Builds one new simulation per run, in the order of the runs; WriteRuns pairs the two lists by
// position.
std::vector<StreamSimulation> SimulationsOf(const Runs& Chosen) {
  std::vector<StreamSimulation> simulations;
  for (const LayoutRun& run : Chosen.runs) {
    simulations.emplace_back(run.model, run.layout == ardentis::d3d8::ProfileLayout::Own);
  }
  return simulations;
}

// Simulations must come from SimulationsOf for the same Chosen and have been fed all their
// indices, since Finish is called here to obtain the counts.
void WriteRuns(std::ostream& Out, const Runs& Chosen, std::vector<StreamSimulation>& Simulations) {
  for (std::size_t r = 0; r < Chosen.runs.size(); ++r) {
    if (Chosen.labelled) {
      Out << "layout " << ardentis::reuse::IndexLayoutName(Chosen.runs[r].layout) << '\n';
    }
    WriteCounts(Out, Simulations[r].Finish());
  }
}

// Feeds every model in a single pass, because standard input or a pipe cannot be read a second
// time. Nothing is printed until the whole list has been read and checked, so bad input leaves no
// partial counts on Out.
void SimulateList(ByteSource& Source, const std::string& Name, const Runs& Chosen,
                  std::ostream& Out) {
  std::vector<StreamSimulation> simulations = SimulationsOf(Chosen);
  std::uint64_t read = 0;
  try {
    // Each chunk goes to all simulations before the next is read, so a long list need not be held
    // in memory here. Chunks may end inside a triangle as far as this code is concerned; only the
    // total is checked below.
    read = ardentis::meshes::ReadIndices(Source, [&](std::span<const std::uint32_t> Chunk) {
      for (StreamSimulation& simulation : simulations) {
        simulation.Feed(Chunk);
      }
    });
  } catch (const ardentis::meshes::IndexListError& error) {
    throw InputError(Name + ", line " + std::to_string(error.Line()) + ": " +
                     (error.TooLarge() ? "index " + Quoted(error.Token()) +
                                             " is too large (at most 4294967294; 4294967295 "
                                             "marks an empty slot)"
                                       : Quoted(error.Token()) + " is not a non-negative integer"));
  } catch (const FileReadError& error) {
    throw InputError("cannot read " + Name + ": " + error.Reason());
  }
  // Has to wait for the end of the input, where the total is first known, and has to come before
  // WriteRuns, which divides that total by 3.
  RequireTriangles(Name, read);
  WriteRuns(Out, Chosen, simulations);
}

void WriteNotes(std::ostream& Out, const ardentis::meshes::Mesh& Mesh) {
  if (Mesh.polygonsTriangulated != 0) {
    Out << "note: " << Mesh.polygonsTriangulated
        << (Mesh.polygonsTriangulated == 1 ? " polygon" : " polygons")
        << " cut into triangles as a fan from the first corner\n";
  }
  // One line covers both counts, so a mesh with 3 lines and no points reads "3 lines and 0 points
  // left out".
  if (Mesh.linesLeftOut != 0 || Mesh.pointsLeftOut != 0) {
    Out << "note: " << Mesh.linesLeftOut << " lines and " << Mesh.pointsLeftOut
        << " points left out\n";
  }
  if (Mesh.unindexed) {
    Out << "note: unindexed, read as the indices 0, 1, 2, ...\n";
  }
}

// Reads and checks the whole file before the first line is printed, so a file that is refused
// produces an error and no counts.
int SimulateMeshes(const std::string& Path, ardentis::meshes::MeshFormat Format, const Runs& Chosen,
                   std::ostream& Out) {
  ardentis::meshes::MeshFile file;
  try {
    file = ardentis::meshes::ReadMeshFile(Path, Format);
  } catch (const ardentis::meshes::MeshError& error) {
    throw InputError(DescribeMeshError(error));
  }
  // An error rather than empty output; when the file did hold something that was left out, the
  // message says how many such entries there were.
  if (file.meshes.empty()) {
    throw InputError(
        QuotedPath(Path) + " holds no triangle mesh" +
        (file.leftOut.empty()
             ? std::string()
             : ", only points or lines (" + std::to_string(file.leftOut.size()) + " left out)"));
  }
  // Every mesh in the file's order, those left out in their place.
  std::size_t measured = 0;
  // Next entry of file.leftOut, as measured is for file.meshes. The loop merges the two lists by
  // number, which needs each of them in ascending order: meshes 1 and 3 with entry 2 left out are
  // printed as 1, 2, 3.
  std::size_t leftOut = 0;
  bool first = true;
  while (measured < file.meshes.size() || leftOut < file.leftOut.size()) {
    // Puts a blank line between entries, with none before the first or after the last.
    Out << (first ? "" : "\n");
    first = false;
    // The test for exhausted meshes must come first, as the comparison after it would otherwise
    // read past the end of file.meshes. When only meshes remain, the bounds check on leftOut makes
    // the condition false.
    if (measured == file.meshes.size() ||
        (leftOut < file.leftOut.size() &&
         file.leftOut[leftOut].number < file.meshes[measured].number)) {
      const ardentis::meshes::LeftOut& skipped = file.leftOut[leftOut++];
      Out << "mesh " << skipped.number << ' ' << Quoted(skipped.name, 200) << '\n'
          << "note: " << skipped.what << ", left out\n";
      continue;
    }
    const ardentis::meshes::Mesh& mesh = file.meshes[measured++];
    // New simulations for each mesh, so that no vertex cached by one mesh counts as a hit in the
    // next.
    std::vector<StreamSimulation> simulations = SimulationsOf(Chosen);
    for (StreamSimulation& simulation : simulations) {
      simulation.Feed(mesh.indices);
    }
    Out << "mesh " << mesh.number << ' ' << Quoted(mesh.name, 200) << '\n';
    WriteNotes(Out, mesh);
    WriteRuns(Out, Chosen, simulations);
  }
  return kExitOk;
}

// The model of --policy (FIFO by default). A cache named without its number of entries
// ("fifo", "lru") takes it from --size; any other model carries its settings in its text.
ardentis::reuse::ReuseModel ChooseModel(const Options& Parsed, const std::string& Command) {
  // Without --policy the text is "fifo", which needs a size, so a bare "vcachesim simulate" fails
  // asking for --size.
  const std::string text = Parsed.policy.value_or("fifo");
  // Finds a cache name that lacks its entries by trying it: "fifo" does not parse alone but
  // "fifo:1" does, so --size is needed. "none" parses alone, "fifo:16" already has its colon, and
  // a misspelt name fails both ways; these go to ParsePolicy as typed, so a wrong name is not
  // answered with a request for --size.
  const bool sizeNeeded = text.find(':') == std::string::npos &&
                          !ardentis::reuse::ParseReuseModel(text).model &&
                          ardentis::reuse::ParseReuseModel(text + ":1").model;
  if (sizeNeeded) {
    const std::int32_t size = RequireSize(Parsed, Command, kMaxSimulatedCacheSize);
    // Rebuilds the full form, so that "--policy lru --size 16" and "--policy lru:16" take the same
    // path through ParsePolicy.
    return ParsePolicy(text + ":" + std::to_string(size));
  }
  const ardentis::reuse::ReuseModel model = ParsePolicy(text);
  // Refused instead of ignored, since "--policy fifo:16 --size 32" would leave it unclear which
  // number counts.
  if (Parsed.size) {
    throw UsageError("--size does not apply to the policy " + Quoted(text) +
                     ": its settings are in its text");
  }
  return model;
}

// Accepts the exact lower-case words only; an empty value or another spelling is a usage error.
ardentis::d3d8::ProfileLayout ParseLayout(const std::string& Text) {
  if (Text != "own" && Text != "shared") {
    throw UsageError("--layout is own or shared, got " + Quoted(Text));
  }
  return Text == "own" ? ardentis::d3d8::ProfileLayout::Own : ardentis::d3d8::ProfileLayout::Shared;
}

// The runs of --profile, or of --policy and --size, in the layout of --layout (own by default
// for a model; both for a profile).
Runs ChooseRuns(const Options& Parsed, const std::string& Command) {
  // Stays empty when --layout is missing, because the default depends on the source of the model:
  // own alone for a policy, both layouts for a profile.
  std::optional<ardentis::d3d8::ProfileLayout> layout;
  if (Parsed.layout) {
    layout = ParseLayout(*Parsed.layout);
  }
  if (!Parsed.profile) {
    return Runs{{LayoutRun{layout.value_or(ardentis::d3d8::ProfileLayout::Own),
                           ChooseModel(Parsed, Command)}},
                false};
  }
  // The profile already fixes the model. When both options are present, the message names --size
  // only.
  if (Parsed.size || Parsed.policy) {
    throw UsageError(std::string("--profile gives the model; it takes no ") +
                     (Parsed.size ? "--size" : "--policy"));
  }
  ardentis::d3d8::ReuseProfile profile;
  try {
    profile = ardentis::d3d8::ReadReuseProfile(*Parsed.profile);
  } catch (const ardentis::d3d8::ReuseProfileError& error) {
    throw InputError("cannot use the profile " + QuotedPath(*Parsed.profile) + ": " +
                     error.Reason());
  }
  // Captures the profile by reference, so it must not be called after this function returns; the
  // LayoutRun it makes holds the model itself.
  const auto run = [&](ardentis::d3d8::ProfileLayout Layout) {
    return LayoutRun{Layout, profile.ModelFor(Layout)};
  };
  if (layout) {
    return Runs{{run(*layout)}, false};
  }
  // Two runs need labels, or their counts could not be told apart. Own comes first, which is also
  // the order of the output.
  return Runs{{run(ardentis::d3d8::ProfileLayout::Own), run(ardentis::d3d8::ProfileLayout::Shared)},
              true};
}

int Simulate(const Options& Parsed, ByteSource& In, std::ostream& Out) {
  // Comes before any input is opened or read, so a wrong option is reported at once instead of
  // after waiting on standard input.
  const Runs runs = ChooseRuns(Parsed, "simulate");

  if (!Parsed.file || *Parsed.file == "-") {
    SimulateList(In, "standard input", runs, Out);
    return kExitOk;
  }
  const std::string& path = *Parsed.file;
  // The format is decided from the path, before the file is opened; only an index list goes on to
  // the streaming code below.
  const ardentis::meshes::MeshFormat format = ardentis::meshes::MeshFormatOf(path);
  if (format != ardentis::meshes::MeshFormat::IndexList) {
    return SimulateMeshes(path, format, runs, Out);
  }
  // An optional lets the open sit inside the try block while the reader lives on for the source
  // below, which uses it until SimulateList returns.
  std::optional<FileReader> file;
  try {
    // An index list is read once from front to back, so a pipe serves as well as a regular file.
    file.emplace(FileReader::Open(path, FileReader::Accept::RegularFileOrPipe));
  } catch (const FileReadError& error) {
    throw InputError("cannot read " + QuotedPath(path) + ": " + error.Reason());
  }
  ardentis::meshes::FileByteSource source(*file);
  SimulateList(source, QuotedPath(path), runs, Out);
  return kExitOk;
}

// Builds the whole line in memory and writes it once. Label brings its own trailing blank, so
// blanks are added only between indices.
void WriteStream(std::ostream& Out, std::string_view Label,
                 const TCacheStrategyIndexGenerator::TIndexStream& Stream) {
  std::string line(Label);
  // Six characters per index: the help text limits the pool to 65536 vertices, so an index has at
  // most five digits, plus one blank or the final line break.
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
  // The limit is only what the type holds; the rule linking size and pool is left to the
  // generator. For a pool of 100, size 95 gives 3 * 31 + 6 = 99 and fits, while 96 gives 3 * 32 +
  // 6 = 102 and does not.
  const std::int32_t size = RequireSize(Parsed, "streams", INT32_MAX);
  const std::int32_t pool =
      Parsed.pool ? static_cast<std::int32_t>(ParseNumber("--pool", *Parsed.pool, 0, INT32_MAX))
                  : 100;
  using G = TCacheStrategyIndexGenerator;
  std::unique_ptr<G> generator;
  try {
    generator = std::make_unique<G>(size, pool);  // refuses a bad size before building
  } catch (const std::invalid_argument& error) {
    // A size or pool the generator refuses is a mistake on the command line, so its text is passed
    // on as a usage error; uncaught here, Run would report it as an internal error.
    throw UsageError(error.what());
  }
  WriteStream(Out, "probe: ", generator->StreamIndices(G::StreamProbe));
  WriteStream(Out, "simlru: ", generator->StreamIndices(G::StreamSimulLRU));
  WriteStream(Out, "simfifo: ", generator->StreamIndices(G::StreamSimulFIFO));
  return kExitOk;
}

// Checks the arguments and settles the target before TuneMeshFile is called, so a wrong option is
// reported before that call does any work.
int Tune(const Options& Parsed, std::ostream& Out, std::ostream& Err) {
  TuneRequest request;
  if (!Parsed.file) {
    throw UsageError("tune needs a mesh file");
  }
  if (!Parsed.output) {
    throw UsageError("tune needs -o OUT, the file to write the tuned mesh to");
  }
  if (Parsed.profile) {
    // With a profile and no --layout, the shaded vertices of both layouts are added.
    for (const LayoutRun& run : ChooseRuns(Parsed, "tune").runs) {
      // Only layout and model are carried over; the labelled flag matters to the output of
      // simulate alone.
      request.target.layouts.push_back({run.layout, run.model});
    }
  } else {
    // Passed on empty when --layout is missing, not defaulted to own as in ChooseRuns: a policy
    // written own=...;shared=... is then tuned for both layouts, which TargetFor can tell only if
    // it knows that no layout was asked for.
    std::optional<ardentis::reuse::IndexLayout> layout;
    if (Parsed.layout) {
      layout = ParseLayout(*Parsed.layout);
    }
    request.target = ardentis::tune::TargetFor(ChooseModel(Parsed, "tune"), layout);
  }
  request.mesh = *Parsed.file;
  request.output = *Parsed.output;
  request.json = Parsed.json;
  return TuneMeshFile(request, Out, Err);
}

int Dispatch(const std::vector<std::string>& Args, ByteSource& In, std::ostream& Out,
             std::ostream& Err) {
  if (Args.empty()) {
    throw UsageError("no command given");
  }
  const std::string& command = Args[0];
  // Help and version are answered before any options are parsed, so further arguments after them
  // are ignored.
  if (command == "--help" || command == "-h" || command == "help") {
    Out << kHelp;
    return kExitOk;
  }
  if (command == "--version") {
    Out << "vcachesim " << VCACHESIM_VERSION << '\n';
    return kExitOk;
  }
  // Must come before ParseOptions, which takes any command it does not recognise for streams.
  if (command != "simulate" && command != "streams" && command != "tune") {
    throw UsageError((command.starts_with("-") ? "unknown option " : "unknown command ") +
                     Quoted(command));
  }
  const Options options = ParseOptions(command, Args);
  if (options.help) {
    Out << kHelp;
    return kExitOk;
  }
  if (command == "tune") {
    return Tune(options, Out, Err);
  }
  return command == "simulate" ? Simulate(options, In, Out) : Streams(options, Out);
}

}  // namespace

// The view refers to a constant with static lifetime, so callers may keep it.
std::string_view HelpText() {
  return kHelp;
}

std::string FormatAcmr(std::uint64_t Misses, std::uint64_t Triangles) {
  return FormatRatio(Misses, Triangles);
}

// Adding half the divisor before dividing does the rounding. For 2 / 3 that is (4000 + 3) / 6 =
// 667, giving "0.667"; for 1 / 2000 it is (2000 + 2000) / 4000 = 1, so an exact half goes up to
// "0.001". A zero denominator gives "0.000" whatever the numerator.
std::string FormatRatio(std::uint64_t Numerator, std::uint64_t Denominator) {
  if (Denominator == 0) {
    return "0.000";
  }
  // Thousandths, rounded half up, in integers: no locale and no binary fraction involved.
  // 128-bit, so that no count overflows.
  const auto thousandths =
      static_cast<std::uint64_t>((static_cast<unsigned __int128>(Numerator) * 2000 + Denominator) /
                                 (2 * static_cast<unsigned __int128>(Denominator)));
  std::string fraction = std::to_string(thousandths % 1000);
  // Restores the leading zeros that to_string drops: 201 / 200 gives 1005 thousandths, whose
  // remainder "5" must become "005" to print "1.005" and not "1.5". The remainder has at most
  // three digits, so the count of zeros cannot go below 0.
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(thousandths / 1000) + "." + fraction;
}

// The wrapper lives on this stack frame, which is enough because the other overload finishes with
// it before returning.
int Run(const std::vector<std::string>& Args, std::istream& In, std::ostream& Out,
        std::ostream& Err) {
  StreamInput input(In);
  return Run(Args, input, Out, Err);
}

// Throws on the first read and not earlier, so commands that never touch standard input, such as
// streams or simulate with a file, still work when it is closed.
std::size_t ClosedInput::Read(char*, std::size_t) {
  throw InputError("cannot read standard input: it is closed");
}

// Bad usage and bad input give kExitBadInput; memory, internal and output failures give
// kExitFailure. The handler for std::exception has to stay last, as it would otherwise catch
// std::bad_alloc and report it as an internal error.
int Run(const std::vector<std::string>& Args, ByteSource& In, std::ostream& Out,
        std::ostream& Err) {
  int status = kExitOk;
  try {
    status = Dispatch(Args, In, Out, Err);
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
  // Flushes before testing, because a full disk or closed pipe may show only when buffered text is
  // written out. The stream keeps its error state, so this one test also covers every earlier
  // write, and a failure here replaces the status the command returned.
  Out.flush();
  if (!Out) {
    Err << "vcachesim: cannot write the output\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace vcachesim
