/*
 * Runs the vcachesim command line in process and checks its exit status, standard output and
 * standard error. The suites hold tables of arguments and input text, which go through RunTool and
 * come back as a Result to compare, with successful reports compared whole. Expected figures come
 * from hand-worked cases, from a small reference cache written here, or from the library the tool
 * is built on. The last tests close the loop by feeding the output of one command into the other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "model/StrategyIndexGenerator.h"
#include "reuse/ModelRun.h"
#include "vcachesim/Commands.h"

using testing::HasSubstr;
using testing::StartsWith;

namespace {

using vcachesim::tests::Join;
using vcachesim::tests::Result;
using vcachesim::tests::RunTool;

// Builds the full text of a fifo, lru or none report, so a changed label, order or line break
// fails the comparison. The two ratios are passed as text and not computed here: 5 misses over 6
// accesses (2 triangles) and 4 distinct indices must be given as "2.500" and "1.250". Batch
// policies print other labels, so their cases spell the report out.
std::string Report(std::uint64_t Accesses, std::uint64_t Hits, std::uint64_t Misses,
                   std::uint64_t Distinct, const std::string& Acmr, const std::string& Atvr) {
  return "accesses " + std::to_string(Accesses) + "\nhits " + std::to_string(Hits) + "\nmisses " +
         std::to_string(Misses) + "\ndistinct " + std::to_string(Distinct) + "\nacmr " + Acmr +
         "\natvr " + Atvr + "\n";
}

// --- bad command lines and bad input -----------------------------------------------------

struct BadCase {
  // Becomes part of the test's name through the lambda of the instantiation, so it must be unique
  // in the suite and hold only letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  // Given to the tool as standard input; empty in the cases where the arguments alone are refused.
  std::string input;
  const char* message;  // part of what standard error must say
};

class BadInputTest : public testing::TestWithParam<BadCase> {};

// Standard output must stay empty, so a caller that pipes it never takes part of a report for a
// result. Only a piece of the message is compared, which leaves the rest of its wording free.
TEST_P(BadInputTest, IsRefusedWithAMessageAndStatus2) {
  const BadCase& c = GetParam();
  const Result r = RunTool(c.args, c.input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("vcachesim: "));
  EXPECT_THAT(r.err, HasSubstr(c.message));
}

// A command line that lacks nothing but its indices, so a case built on it fails for the fault it
// adds and not for a missing size.
const std::vector<std::string> kSim = {"simulate", "--size", "3"};

// Appends to a copy, leaving kSim as it is for the other cases. Since the size is already there,
// adding "--size 4" gives the option twice, which is how SizeTwice is made.
std::vector<std::string> Sim(std::vector<std::string> More) {
  std::vector<std::string> args = kSim;
  args.insert(args.end(), More.begin(), More.end());
  return args;
}

// Many cases sit just outside a limit: 4294967295 is the first index refused, while SimulateTest
// accepts 4294967294. The 20-digit size and the 30-digit index exceed even 64 bits, so they must
// be reported as too large and not wrap round to a small number. BatchWhole writes the policy in
// capitals and must still fail on "whole=", which shows that the policy's name was recognised. A
// size may stand in the policy or in --size, but not in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        BadCase{"NoCommand", {}, "", "no command given"},
        BadCase{"UnknownCommand", {"simulat"}, "", "unknown command 'simulat'"},
        BadCase{"UnknownTopOption", {"--verbose"}, "", "unknown option '--verbose'"},
        BadCase{"UnknownOption", Sim({"--pool", "100"}), "", "unknown option '--pool'"},
        BadCase{"UnknownStreamsOption",
                {"streams", "--size", "16", "--policy", "lru"},
                "",
                "unknown option '--policy'"},
        BadCase{"UnknownPolicy", Sim({"--policy", "mru"}), "", "unknown policy 'mru'"},
        BadCase{"MissingSize", {"simulate"}, "", "needs --size"},
        BadCase{"MissingSizeValue", {"simulate", "--size"}, "", "--size needs a value"},
        BadCase{"NonNumericSize", {"simulate", "--size", "16k"}, "", "got '16k'"},
        BadCase{"NegativeSize", {"simulate", "--size=-1"}, "", "got '-1'"},
        BadCase{"SizeZero", {"simulate", "--size", "0"}, "", "at least 1, got '0'"},
        BadCase{"HugeSize", {"simulate", "--size", "99999999999999999999"}, "", "at most 16777216"},
        BadCase{"SizeTwice", Sim({"--size", "4"}), "", "more than once"},
        BadCase{"StreamsSizeZero", {"streams", "--size", "0"}, "", "at least 1, got '0'"},
        BadCase{"StreamsSize5", {"streams", "--size", "5"}, "", "6 to 95"},
        BadCase{"StreamsSize96", {"streams", "--size", "96"}, "", "cache size 96"},
        BadCase{"StreamsSmallPool", {"streams", "--size", "16", "--pool", "20"}, "", "6 to 14"},
        BadCase{"StreamsTinyPool", {"streams", "--size", "6", "--pool", "11"}, "", "at least 12"},
        BadCase{"StreamsHugePool", {"streams", "--size", "16", "--pool", "65537"}, "", "16-bit"},
        BadCase{"StreamsArgument", {"streams", "--size", "16", "file"}, "", "'file'"},
        BadCase{"SecondFile", Sim({"a", "b"}), "", "second one: 'b'"},
        BadCase{"Word", kSim, "1 2 x", "line 1: 'x' is not a non-negative integer"},
        BadCase{"Negative", kSim, "1 2\n-3", "line 2: '-3' is not a non-negative integer"},
        BadCase{"Signed", kSim, "+1 2 3", "'+1' is not"},
        BadCase{"Fraction", kSim, "1 2 3.5", "'3.5' is not"},
        BadCase{"Hex", kSim, "1 2 0x10", "'0x10' is not"},
        BadCase{"EmptyMarker", kSim, "1 2 4294967295", "index '4294967295' is too large"},
        BadCase{"AboveMarker", kSim, "1 2 4294967296", "index '4294967296' is too large"},
        BadCase{"FarAbove", kSim, "1 2 " + std::string(30, '9'), "is too large"},
        BadCase{"NotTriangles", kSim, "1 2 3 4", "4 indices, which is not a multiple of 3"},
        BadCase{"MissingFile", Sim({"/nonexistent/indices.txt"}), "",
                "cannot read '/nonexistent/indices.txt': No such file or directory"},
        BadCase{"BatchNotMultipleOf3", {"simulate", "--policy", "batch:95"}, "", "multiple of 3"},
        BadCase{"BatchTooLong", {"simulate", "--policy", "batch:65538"}, "", "3 to 65535"},
        BadCase{"BatchEmpty", {"simulate", "--policy", "batch:"}, "", "multiple of 3"},
        BadCase{"BatchDistinct", {"simulate", "--policy", "batch:96,distinct=2"}, "", "distinct="},
        BadCase{"BatchWhole", {"simulate", "--policy", "BATCH:96,whole=x"}, "", "whole="},
        BadCase{
            "BatchUnknownOption", {"simulate", "--policy", "batch:96,size=3"}, "", "at most once"},
        BadCase{"BatchWithSize",
                {"simulate", "--policy", "batch:96", "--size", "16"},
                "",
                "--size does not apply"},
        BadCase{"SizeTwiceOver",
                {"simulate", "--policy", "fifo:16", "--size", "16"},
                "",
                "--size does not apply"},
        BadCase{"NoReuseWithSize",
                {"simulate", "--policy", "none", "--size", "3"},
                "",
                "--size does not apply"},
        BadCase{"LruWithoutSize", {"simulate", "--policy", "lru"}, "", "needs --size"},
        BadCase{"PolicySizeZero", {"simulate", "--policy", "fifo:0"}, "", "from 1 to 16777216"},
        BadCase{"NoReuseSettings", {"simulate", "--policy", "none:3"}, "", "takes no settings"},
        BadCase{"LongToken", kSim, "1 2 " + std::string(5000, 'x'),
                "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' is not"},
        BadCase{"Directory", Sim({"/"}), "", "cannot read '/'"}),
    [](const testing::TestParamInfo<BadCase>& testInfo) { return testInfo.param.name; });

// The message shows the first 40 bytes of the token, counted before escaping: the 12 bytes of raw
// and then 28 of the 100 y's. Escapes make the printed text longer without using up that
// allowance.
TEST(VcachesimTest, ABadTokenIsShownEscapedAndShort) {
  // A NUL, an escape sequence, a byte above ASCII and a quote: nothing reaches the terminal
  // raw, and the token is not cut at the NUL.
  const char raw[] = "7\0x\x1b[31m\xC3\x9B'\\";
  // The length is given because a plain conversion from char* would stop at the NUL inside raw;
  // the 1 taken off is the terminating NUL of the literal.
  const std::string token = std::string(raw, sizeof raw - 1) + std::string(100, 'y');
  const Result r = RunTool(kSim, "1 2 3\n4 5 " + token + "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vcachesim: standard input, line 2: '7\\0x\\x1b[31m\\xc3\\x9b\\'\\\\" +
                       std::string(28, 'y') + "...' is not a non-negative integer\n");
}

// Calls Run directly because the output stream has to be broken before the command writes to it.
// The input is valid, so the status 1 can only come from the output, and it stays distinct from
// the 2 of a refused command line or input.
TEST(VcachesimTest, UnwritableOutputFailsWithStatus1) {
  std::istringstream in("1 2 3");
  std::ostringstream out;
  std::ostringstream err;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(vcachesim::Run(kSim, in, out, err), 1);
  EXPECT_THAT(err.str(), HasSubstr("cannot write"));
}

// --- help ---------------------------------------------------------------------------------

class HelpTest : public testing::TestWithParam<std::vector<std::string>> {};

// The parameter is the whole command line. Help goes to standard output with status 0, as a result
// that was asked for and not an error.
TEST_P(HelpTest, PrintsTheHelpAndSucceeds) {
  const Result r = RunTool(GetParam());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, vcachesim::HelpText());
}

// MatchesRegex has to match the whole output, so nothing may stand before or after the one line.
// It fixes the form of the version, three numbers, and not its value, so a new release needs no
// change here.
TEST(VcachesimTest, VersionIsTheProgramsVersion) {
  const Result r = RunTool({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, testing::MatchesRegex("vcachesim [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_THAT(std::string(vcachesim::HelpText()), HasSubstr("--version"));
}

// The last spelling has a size of 2, which streams would refuse as below 6: a request for help
// wins over a bad value elsewhere on the line.
INSTANTIATE_TEST_SUITE_P(Spellings, HelpTest,
                         testing::Values(std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-h"},
                                         std::vector<std::string>{"help"},
                                         std::vector<std::string>{"simulate", "--help"},
                                         std::vector<std::string>{"streams", "--size", "2", "-h"}));

TEST(VcachesimTest, HelpExplainsBothCommands) {
  const std::string help(vcachesim::HelpText());
  EXPECT_THAT(help, HasSubstr("vcachesim simulate --size N [--policy fifo|lru] [FILE]"));
  EXPECT_THAT(help, HasSubstr("vcachesim streams --size N [--pool P]"));
  for (const char* word : {"accesses", "hits", "misses", "acmr", "probe:", "simlru:", "simfifo:"}) {
    EXPECT_THAT(help, HasSubstr(word));
  }
}

// --- simulate -----------------------------------------------------------------------------

struct SimulateCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  // The complete standard output expected, down to the last line break.
  std::string report;
};

class SimulateTest : public testing::TestWithParam<SimulateCase> {};

TEST_P(SimulateTest, Reports) {
  const Result r = RunTool(GetParam().args, GetParam().input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, GetParam().report);
}

// With three entries, 1 2 3 miss and 1 hits. FIFO leaves 1 the oldest, so 4 evicts it and the last
// 1 misses: 5 misses over 2 triangles is 2.500, and over 4 distinct indices 1.250. LRU renews 1 on
// the hit, 4 evicts 2, and the last 1 hits: 4 misses. For batches, batch:6 cuts nine indices into
// 6 and 3, each shading its 3 vertices anew, 6 in all. The whole= limit is inclusive: nine indices
// under whole=9 are one batch, under whole=6 three batches of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulateTest,
    testing::Values(
        // The hit on 1 decides whether 4 evicts 1 (FIFO) or 2 (LRU); the last access tells which.
        SimulateCase{"Fifo",
                     {"simulate", "--size", "3"},
                     "1 2 3\n1 4 1\n",
                     Report(6, 1, 5, 4, "2.500", "1.250")},
        SimulateCase{"Lru",
                     {"simulate", "--size=3", "--policy", "lru"},
                     "1 2 3\n1 4 1\n",
                     Report(6, 2, 4, 4, "2.000", "1.000")},
        SimulateCase{"PolicyCase",
                     {"simulate", "--policy=LRU", "--size", "3"},
                     "1 2 3 1 4 1",
                     Report(6, 2, 4, 4, "2.000", "1.000")},
        SimulateCase{"ExplicitFifo",
                     {"simulate", "--size", "3", "--policy", "fifo"},
                     "1 2 3 1 4 1",
                     Report(6, 1, 5, 4, "2.500", "1.250")},
        // The cache's entries in the policy's text, as the software adapter's setting has them.
        SimulateCase{"SizeInPolicy",
                     {"simulate", "--policy", "lru:3"},
                     "1 2 3 1 4 1",
                     Report(6, 2, 4, 4, "2.000", "1.000")},
        SimulateCase{"NoReuse",
                     {"simulate", "--policy", "none"},
                     "1 2 3 1 4 1",
                     Report(6, 0, 6, 4, "3.000", "1.500")},
        SimulateCase{"StdinDash",
                     {"simulate", "--size", "3", "-"},
                     "0 1 2",
                     Report(3, 0, 3, 3, "3.000", "1.000")},
        SimulateCase{"Blanks",
                     {"simulate", "--size", "3"},
                     " \t0\r\n\v1\f 002 \n",
                     Report(3, 0, 3, 3, "3.000", "1.000")},
        SimulateCase{"LargestIndex",
                     {"simulate", "--size", "1"},
                     "4294967294 4294967294 0",
                     Report(3, 1, 2, 2, "2.000", "1.000")},
        SimulateCase{
            "Empty", {"simulate", "--size", "16"}, "", Report(0, 0, 0, 0, "0.000", "0.000")},
        // The repeated triangle: shaded once per batch, or once for a draw reused whole.
        SimulateCase{"Batch",
                     {"simulate", "--policy", "batch:3"},
                     "0 1 2 0 1 2",
                     "accesses 6\nreused 0\nshaded 6\nbatches 2\ndistinct 3\nacmr 3.000\n"
                     "atvr 2.000\n"},
        SimulateCase{"BatchOfTwo",
                     {"simulate", "--policy", "batch:6"},
                     "0 1 2 0 1 2 0 1 2",
                     "accesses 9\nreused 3\nshaded 6\nbatches 2\ndistinct 3\nacmr 2.000\n"
                     "atvr 2.000\n"},
        SimulateCase{"BatchWhole",
                     {"simulate", "--policy", "batch:3,whole=9"},
                     "0 1 2 0 1 2 0 1 2",
                     "accesses 9\nreused 6\nshaded 3\nbatches 1\ndistinct 3\nacmr 1.000\n"
                     "atvr 1.000\n"},
        SimulateCase{"BatchPastWhole",
                     {"simulate", "--policy", "batch:3,whole=6"},
                     "0 1 2 0 1 2 0 1 2",
                     "accesses 9\nreused 0\nshaded 9\nbatches 3\ndistinct 3\nacmr 3.000\n"
                     "atvr 3.000\n"},
        SimulateCase{"OnlyBlanks",
                     {"simulate", "--size", "16"},
                     " \n\n ",
                     Report(0, 0, 0, 0, "0.000", "0.000")}),
    [](const testing::TestParamInfo<SimulateCase>& testInfo) { return testInfo.param.name; });

struct AcmrCase {
  std::uint64_t misses;
  std::uint64_t triangles;
  const char* text;
};

class AcmrTest : public testing::TestWithParam<AcmrCase> {};

// Zero triangles must give "0.000" and not a division by zero. The tie 0.0625 has to go up to
// 0.063, where rounding half to even would give 0.062, and large values must be written without an
// exponent. The pairs over 3333 triangles are the miss counts that the probe streams give at the
// end.
TEST_P(AcmrTest, Formats) {
  EXPECT_EQ(vcachesim::FormatAcmr(GetParam().misses, GetParam().triangles), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, AcmrTest,
                         testing::Values(AcmrCase{0, 0, "0.000"}, AcmrCase{0, 5, "0.000"},
                                         AcmrCase{1, 3, "0.333"}, AcmrCase{2, 3, "0.667"},
                                         AcmrCase{1, 16, "0.063"},  // 0.0625 rounds up
                                         AcmrCase{3, 1, "3.000"}, AcmrCase{6672, 3333, "2.002"},
                                         AcmrCase{3348, 3333, "1.005"},
                                         AcmrCase{1000000007, 1, "1000000007.000"}));

// Standard input holds a word that would be refused as an index, so success shows that it is not
// read when a file is named. With four entries under FIFO, 9 evicts 5 and the last 5 misses again:
// 6 misses, 5 distinct, hence 1.200.
TEST(VcachesimTest, ReadsAFile) {
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / "vcachesim_indices.txt";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the tool opens it.
  std::ofstream(path) << "5 6 7\n8 9 5\n";
  const Result r = RunTool({"simulate", "--size", "4", path.string()}, "ignored 1 2");
  std::filesystem::remove(path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Report(6, 0, 6, 5, "3.000", "1.200"));
}

// An independent cache: a double-ended queue, front most recent.
std::uint64_t ReferenceMisses(const std::vector<std::uint32_t>& Indices, std::size_t Size,
                              bool Lru) {
  // Under FIFO a hit moves nothing, so the order is that of insertion; under LRU it is that of
  // last use. In both the entry to evict is at the back.
  std::deque<std::uint32_t> cache;
  std::uint64_t misses = 0;
  for (std::uint32_t index : Indices) {
    const auto found = std::find(cache.begin(), cache.end(), index);
    if (found == cache.end()) {
      ++misses;
      cache.push_front(index);
      // Checked after the insertion, so the queue holds Size + 1 entries for a moment and never
      // more than Size between accesses.
      if (cache.size() > Size) {
        cache.pop_back();
      }
    } else if (Lru) {
      // The erase must come before the push, because push_front invalidates the deque's iterators,
      // found among them.
      cache.erase(found);
      cache.push_front(index);
    }
  }
  return misses;
}

// The standard fixes the sequence of mt19937 for a seed, so the indices are the same on each
// platform, which a distribution would not ensure. Range must not be 0. A Range of 4294967295
// gives indices up to 4294967294, the largest that the tool accepts. The count is a multiple of 3,
// as simulate demands.
std::vector<std::uint32_t> RandomIndices(std::uint32_t Seed, std::uint32_t Range) {
  std::mt19937 random(Seed);
  std::vector<std::uint32_t> indices(3 * 2000);
  for (std::uint32_t& index : indices) {
    index = random() % Range;
  }
  return indices;
}

// A fan of Vertices vertices as a triangle list, drawn Repeats times.
std::vector<std::uint32_t> FanIndices(std::uint32_t Vertices, int Repeats) {
  std::vector<std::uint32_t> indices;
  for (int r = 0; r < Repeats; ++r) {
    // Each triangle joins vertex 0 to two neighbours on the rim, so 20 vertices give 18 triangles.
    // Writing i + 1 < Vertices keeps a Vertices of 0 from wrapping round, as Vertices - 1 would.
    for (std::uint32_t i = 1; i + 1 < Vertices; ++i) {
      indices.insert(indices.end(), {0, i, i + 1});
    }
  }
  return indices;
}

// A regular grid of Width x Width vertices, two triangles per cell, row by row.
std::vector<std::uint32_t> GridIndices(std::uint32_t Width) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t y = 0; y + 1 < Width; ++y) {
    for (std::uint32_t x = 0; x + 1 < Width; ++x) {
      const std::uint32_t v = y * Width + x;
      // v is the cell's corner in the current row and v + Width the one in the next. The two
      // triangles share the edge from v + 1 to v + Width. A Width of 12 gives 11 x 11 cells, so
      // 242 triangles.
      indices.insert(indices.end(), {v, v + Width, v + 1, v + 1, v + Width, v + Width + 1});
    }
  }
  return indices;
}

struct AgreementCase {
  const char* name;
  std::vector<std::uint32_t> indices;
};

class ReferenceAgreementTest : public testing::TestWithParam<AgreementCase> {};

// Hits are derived as accesses less misses, so the reference needs to count only misses. Sizes 1
// and 2 are smaller than a triangle, and the larger ones hold some of the streams entirely.
// FormatAcmr and FormatRatio are the tool's own, so this checks the counts, while AcmrTest checks
// the rounding.
TEST_P(ReferenceAgreementTest, CountsMatchAnIndependentSimulation) {
  const std::vector<std::uint32_t>& indices = GetParam().indices;
  const std::string input = Join(indices);
  const std::uint64_t triangles = indices.size() / 3;
  const std::uint64_t distinct = std::set<std::uint32_t>(indices.begin(), indices.end()).size();
  for (bool lru : {false, true}) {
    for (std::size_t size : {1, 2, 3, 8, 16, 24, 32}) {
      const std::uint64_t misses = ReferenceMisses(indices, size, lru);
      const Result r = RunTool(
          {"simulate", "--size", std::to_string(size), "--policy", lru ? "lru" : "fifo"}, input);
      EXPECT_EQ(r.out, Report(indices.size(), indices.size() - misses, misses, distinct,
                              vcachesim::FormatAcmr(misses, triangles),
                              vcachesim::FormatRatio(misses, distinct)))
          << (lru ? "lru" : "fifo") << " size " << size;
    }
  }
}

// The streams fall on both sides of the sizes tried: 12 distinct indices fit in 16 entries and the
// 20 of Fan20 in 24, while the 40 of Fan40 do not fit even in 32. RandomHuge spreads over nearly
// the full 32-bit range, where indices hardly repeat.
INSTANTIATE_TEST_SUITE_P(Streams, ReferenceAgreementTest,
                         testing::Values(AgreementCase{"RandomNarrow", RandomIndices(1, 12)},
                                         AgreementCase{"RandomWide", RandomIndices(2, 40)},
                                         AgreementCase{"RandomHuge", RandomIndices(3, 4294967295u)},
                                         AgreementCase{"Fan20", FanIndices(20, 3)},
                                         AgreementCase{"Fan40", FanIndices(40, 2)},
                                         AgreementCase{"Grid", GridIndices(12)}),
                         [](const testing::TestParamInfo<AgreementCase>& testInfo) {
                           return testInfo.param.name;
                         });

// Inputs of several megabytes: tokens and line breaks cut by the reader's blocks, and a
// batch model that holds back the first indices of a draw reused whole.
TEST(VcachesimTest, LongInputsCountAsTheirIndices) {
  std::mt19937 random(4);
  std::vector<std::uint32_t> indices(3 * 400000);
  std::string text;
  for (std::uint32_t& index : indices) {
    // About a third of the indices are spread over 32 bits and so vary in their number of digits;
    // the others are below 100, so that a cache of 50 entries still gets hits.
    index = random() % 3 == 0 ? random() : random() % 100;
    text += std::to_string(index);
    text += random() % 5 == 0 ? "\r\n" : " ";
  }
  // Guards the premise of the test: with less than 3 MiB of text, the input might no longer span
  // several blocks of the reader.
  ASSERT_GT(text.size(), 3u << 20);
  const std::uint64_t distinct = std::set<std::uint32_t>(indices.begin(), indices.end()).size();
  const std::uint64_t misses = ReferenceMisses(indices, 50, false);
  EXPECT_EQ(RunTool({"simulate", "--size", "50"}, text).out,
            Report(indices.size(), indices.size() - misses, misses, distinct,
                   vcachesim::FormatAcmr(misses, indices.size() / 3),
                   vcachesim::FormatRatio(misses, distinct)));
  // There are 1200000 indices, so the first limit just takes in the whole draw and the second is
  // one triangle short of it. In the second case the tool learns only near the end of the input
  // that the draw is cut into batches after all, and must still count the indices it held back.
  for (const char* policy : {"batch:96,whole=1200000", "batch:96,whole=1199997", "batch:384"}) {
    const auto parsed = ardentis::reuse::ParseReuseModel(policy);
    ASSERT_TRUE(parsed.model);
    // CountDraw gets all the indices at once, while the tool gets them as text, so the two must
    // agree however the text is split up.
    const std::uint64_t shaded = ardentis::reuse::CountDraw(*parsed.model, indices).shaded;
    EXPECT_THAT(RunTool({"simulate", "--policy", policy}, text).out,
                HasSubstr("\nshaded " + std::to_string(shaded) + "\n"))
        << policy;
  }
  // A bad token past the first blocks is reported on its own line.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // The text has as many line breaks as lines says, so its end lies on line lines + 1. The two
  // breaks added end that line and an empty one, which puts x3 on line lines + 3. A "\r\n" counts
  // as one break.
  const Result bad = RunTool({"simulate", "--size", "50"}, text + "\n\n1 2 x3\n");
  EXPECT_THAT(bad.err, HasSubstr("line " + std::to_string(lines + 3) + ": 'x3'"));
}

// --- streams ------------------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  // A final line break adds no empty line at the end, so the result is the same with or without
  // one.
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Puts one space between indices and none at the end, so a stray blank in the tool's output fails
// the comparison.
std::string Expected(const TCacheStrategyIndexGenerator::TIndexStream& Stream) {
  std::string text;
  for (std::size_t i = 0; i < Stream.size(); ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += std::to_string(Stream[i]);
  }
  return text;
}

// The size and pool are what args should come to mean, defaults included; the test builds its own
// generator from them.
struct StreamsCase {
  std::int32_t size;
  std::int32_t pool;
  std::vector<std::string> args;
};

class StreamsTest : public testing::TestWithParam<StreamsCase> {};

// Compares with the generator itself, so it checks the arguments' way into it and the printing,
// not whether the streams are good ones. ElementsAre asks for exactly these three lines in this
// order.
TEST_P(StreamsTest, PrintsTheGeneratorsThreeStreams) {
  const StreamsCase& c = GetParam();
  const Result r = RunTool(c.args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const TCacheStrategyIndexGenerator generator(c.size, c.pool);
  using G = TCacheStrategyIndexGenerator;
  EXPECT_THAT(
      Lines(r.out),
      testing::ElementsAre("probe: " + Expected(generator.StreamIndices(G::StreamProbe)),
                           "simlru: " + Expected(generator.StreamIndices(G::StreamSimulLRU)),
                           "simfifo: " + Expected(generator.StreamIndices(G::StreamSimulFIFO))));
  // Checked apart because Lines gives the same result when the last line break is missing.
  EXPECT_EQ(r.out.back(), '\n');
}

// The cases without --pool expect 100, which fixes the default. Size 6 and pool 12 are the
// smallest accepted, since BadInputTest has 5 and 11 refused, and 95 is the largest size with the
// default pool.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamsTest,
    testing::Values(StreamsCase{16, 100, {"streams", "--size", "16"}},
                    StreamsCase{95, 100, {"streams", "--size=95"}},
                    StreamsCase{6, 12, {"streams", "--pool", "12", "--size", "6"}},
                    StreamsCase{40, 300, {"streams", "--size", "40", "--pool=300"}}));

// The streams fed back through simulate give the model's miss counts.
TEST(VcachesimTest, ProbeStreamThroughSimulateGivesTheModelsMisses) {
  const std::vector<std::string> lines = Lines(RunTool({"streams", "--size", "16"}).out);
  // Has to stop the test on failure, since the cases below index lines up to 2.
  ASSERT_EQ(lines.size(), 3u);
  // The probe stream tells the policies apart: 3348 misses under LRU, about one for each of its
  // 3333 triangles, against 6672 under FIFO, about two. The other two streams give the same count
  // under either policy, simlru that of the probe under LRU and simfifo that of the probe under
  // FIFO.
  struct {
    std::size_t line;
    const char* label;
    const char* policy;
    const char* misses;
  } const cases[] = {
      {0, "probe: ", "lru", "misses 3348\n"},   {0, "probe: ", "fifo", "misses 6672\n"},
      {1, "simlru: ", "fifo", "misses 3348\n"}, {1, "simlru: ", "lru", "misses 3348\n"},
      {2, "simfifo: ", "lru", "misses 6672\n"}, {2, "simfifo: ", "fifo", "misses 6672\n"}};
  for (const auto& c : cases) {
    // The label has to go first, because simulate would refuse it as a word that is not an index.
    const std::string indices = lines[c.line].substr(std::string(c.label).size());
    const Result r = RunTool({"simulate", "--size", "16", "--policy", c.policy}, indices);
    EXPECT_THAT(r.out, HasSubstr("accesses 9999\n")) << c.label << c.policy;
    EXPECT_THAT(r.out, HasSubstr(c.misses)) << c.label << c.policy;
  }
}

}  // namespace
