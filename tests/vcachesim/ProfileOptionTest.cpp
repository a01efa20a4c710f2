// vcachesim with a measured adapter's profile: `simulate --profile` counts each layout with
// the profile's model for it, `tune --profile` tunes for them, and a profile that cannot be
// used, or one given beside --size or --policy, is refused with status 2.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "reuse/ModelRun.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;
using vcachesim::tests::Join;
using vcachesim::tests::Result;
using vcachesim::tests::RunTool;

// The two models differ only in the settings after the batch length. A draw of 2400 indices is cut
// into 1023 + 1023 + 354, three batches, with this one, and stays one batch with kShared, as the
// first test below expects.
const std::string kOwn = "batch:1023,cache=direct:256";
const std::string kShared = "batch:1023,whole=4095,range,cache=direct:256";

// The text a document gives for a model: its settings in their own order.
std::string Written(const std::string& Model) {
  // Parsing and formatting again gives the spelling the tool writes, whose settings may stand in
  // another order than in the constants. The model is taken without a check, so the text has to be
  // a valid one.
  return ardentis::reuse::FormatReuseModel(*ardentis::reuse::ParseReuseModel(Model).model);
}

// A grid of w x h quads in row order, two triangles each; shuffled by triangle when seed is
// not 0.
std::vector<std::uint32_t> Grid(std::uint32_t w, std::uint32_t h, unsigned seed = 0) {
  // Whole triangles are collected first so that a shuffle changes their order but keeps the three
  // corners of each together.
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // A row has w + 1 vertices, so with w = 20 the first quad of the second row starts at 21.
      // The grid has (w + 1) * (h + 1) vertices and w * h * 6 indices.
      const std::uint32_t a = y * (w + 1) + x;
      triangles.push_back({a, a + w + 1, a + 1});
      triangles.push_back({a + 1, a + w + 1, a + w + 2});
    }
  }
  if (seed != 0) {
    // A fixed seed repeats the same order on each run, but how std::shuffle draws from it is up to
    // the standard library. Tests on shuffled grids therefore compare with a second count and not
    // with a number written down.
    std::mt19937 random(seed);
    std::shuffle(triangles.begin(), triangles.end(), random);
  }
  std::vector<std::uint32_t> indices;
  for (const auto& t : triangles) {
    indices.insert(indices.end(), t.begin(), t.end());
  }
  return indices;
}

// A closed band of `rings` x `segments` quads whose last column joins the first, as a
// sphere's rings are.
std::vector<std::uint32_t> Band(std::uint32_t rings, std::uint32_t segments) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t r = 0; r < rings; ++r) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      // The modulo joins the last column to the first: with 24 segments, column 23 of ring 0 has a
      // = 23 and b = 0. Those quads use indices almost a whole ring apart, which a grid's quads do
      // not.
      const std::uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
      const std::uint32_t c = a + segments, d = b + segments;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  }
  return indices;
}

// The number after "Key " on the lines after the first line "From", or -1.
long long Value(const std::string& Out, const std::string& From, const std::string& Key) {
  // Reads a count out of the tool's text. An empty From starts at the top, for output without
  // layout headings. The search does not stop at the next heading, so Key has to be one that the
  // wanted part prints.
  std::istringstream in(Out);
  bool started = From.empty();
  for (std::string line; std::getline(in, line);) {
    if (!started) {
      started = line == From;
      continue;
    }
    // The space after the key keeps a longer name that begins the same way from matching.
    if (line.starts_with(Key + " ")) {
      // stoll stops at the first character that is not a digit, so this suits whole counts; a
      // ratio such as 0.605 would come back as 0.
      return std::stoll(line.substr(Key.size() + 1));
    }
  }
  // No count is negative, so -1 stands apart from a true count of 0.
  return -1;
}

class ProfileOptionTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("vcachesim_profile_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The profile needs the folder to exist, so it is written last. Tests share its path but each
    // has its own copy.
    llvmpipe_ = Write("llvmpipe.json", Profile(kOwn, kShared));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    const fs::path path = dir_ / Name;
    std::ofstream(path, std::ios::binary) << Bytes;
    return path.string();
  }

  // A JSON document as ardentis writes it, reduced to what a profile reader looks at.
  static std::string Profile(const std::string& Own, const std::string& Shared) {
    // The nested pairs become JSON objects because each begins with a string, and nullptr becomes
    // null, which here stands for a layout that has a model and so no reason for lacking one.
    const nlohmann::json document = {
        {"schema_version", 1},
        {"counted",
         {{"model", Shared},
          {"layouts",
           {{"own", {{"model", Own}, {"unavailable_reason", nullptr}}},
            {"shared", {{"model", Shared}, {"unavailable_reason", nullptr}}}}}}}};
    return document.dump(2);
  }

  fs::path dir_;
  std::string llvmpipe_;
};

// The expected figures follow from the grid: 20 * 20 * 2 triangles are 2400 indices, over 21 * 21
// = 441 vertices. Reused is 2400 - 484 = 1916, acmr is 484 / 800 = 0.605 and atvr is 484 / 441 =
// 1.098.
TEST_F(ProfileOptionTest, SimulateShowsBothLayoutsOrTheOneAsked) {
  // Rows of a 20 x 20 grid: llvmpipe shades 484 where the draw fills its buffer, 441 (every
  // vertex once) where the buffer goes on past it.
  const std::string grid = Write("grid.txt", Join(Grid(20, 20)));
  const Result both = RunTool({"simulate", "--profile", llvmpipe_, grid});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.out,
            "layout own\naccesses 2400\nreused 1916\nshaded 484\nbatches 3\ndistinct 441\n"
            "acmr 0.605\natvr 1.098\n"
            "layout shared\naccesses 2400\nreused 1959\nshaded 441\nbatches 1\ndistinct 441\n"
            "acmr 0.551\natvr 1.000\n");
  const Result own = RunTool({"simulate", "--profile", llvmpipe_, "--layout", "own", grid});
  EXPECT_EQ(own.status, 0) << own.err;
  // With one layout asked for, the output has no layout heading and equals that of the same model
  // given by hand.
  EXPECT_EQ(own.out, RunTool({"simulate", "--policy", kOwn, grid}).out);
  // The options are joined with = here and given as separate arguments above, so both spellings
  // are covered.
  const Result shared = RunTool({"simulate", "--profile=" + llvmpipe_, "--layout=shared", grid});
  EXPECT_EQ(shared.out, RunTool({"simulate", "--policy", kShared, grid}).out);
  // Standard input, both layouts from one read.
  EXPECT_EQ(RunTool({"simulate", "--profile", llvmpipe_}, Join(Grid(20, 20))).out, both.out);
}

TEST_F(ProfileOptionTest, EachLayoutCountsWithItsOwnModelOnGridsAndBands) {
  struct Mesh {
    const char* name;
    std::vector<std::uint32_t> indices;
  };
  // Row order, shuffled order and a closed band reuse their vertices at different distances. A
  // mix-up of the two models that one mesh happens to hide can still show on another.
  const Mesh meshes[] = {
      {"grid 20x20 rows", Grid(20, 20)},
      {"grid 20x20 shuffled", Grid(20, 20, 7)},
      {"grid 30x30 shuffled", Grid(30, 30, 3)},
      {"grid 64x64 rows", Grid(64, 64)},
      {"band 16x24", Band(16, 24)},
  };
  const auto model = [](const std::string& Text) {
    return *ardentis::reuse::ParseReuseModel(Text).model;
  };
  for (const Mesh& mesh : meshes) {
    SCOPED_TRACE(mesh.name);
    const Result r = RunTool({"simulate", "--profile", llvmpipe_}, Join(mesh.indices));
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected number comes straight from the library on the same indices, past the tool's
    // option handling and printing. The cast brings it to the signed type Value returns.
    EXPECT_EQ(Value(r.out, "layout own", "shaded"),
              static_cast<long long>(ardentis::reuse::CountDraw(model(kOwn), mesh.indices).shaded));
    EXPECT_EQ(
        Value(r.out, "layout shared", "shaded"),
        static_cast<long long>(ardentis::reuse::CountDraw(model(kShared), mesh.indices).shaded));
  }
}

TEST_F(ProfileOptionTest, ALayoutPicksItsModelOfAModelPerLayoutToo) {
  const std::string grid = Write("grid.txt", Join(Grid(8, 8)));
  const std::string perLayout = "own=none;shared=fifo:8";
  // A plain FIFO model prints its count as misses, while a model per layout prints it as shaded,
  // so the two keys differ though the numbers have to agree.
  EXPECT_EQ(Value(RunTool({"simulate", "--policy", perLayout, "--layout", "shared", grid}).out, "",
                  "shaded"),
            Value(RunTool({"simulate", "--policy", "fifo:8", grid}).out, "", "misses"));
  // With no --layout the own model is used, and none reuses nothing: all 8 * 8 * 2 * 3 = 384
  // indices are shaded.
  EXPECT_EQ(Value(RunTool({"simulate", "--policy", perLayout, grid}).out, "", "shaded"), 384);
}

TEST_F(ProfileOptionTest, TuneScoresTheProfilesLayouts) {
  // The triangles are shuffled so that the tuner has something to gain; the strict comparison
  // further down needs that.
  const std::string grid = Write("grid.txt", Join(Grid(24, 24, 5)));
  const std::string out = (dir_ / "tuned.txt").string();
  const std::string json = (dir_ / "tuned.json").string();
  const Result both = RunTool({"tune", "--profile", llvmpipe_, grid, "-o", out, "--json", json});
  ASSERT_EQ(both.status, 0) << both.err;
  nlohmann::json document = nlohmann::json::parse(std::ifstream(json));
  // Comparing parsed documents ignores spacing and the order of members but not the order of the
  // array, so own has to come before shared.
  EXPECT_EQ(document["layouts"],
            nlohmann::json::parse(R"([{"layout": "own", "model": ")" + Written(kOwn) +
                                  R"("}, {"layout": "shared", "model": ")" + Written(kShared) +
                                  R"("}])"));
  // The chosen order's count is both layouts' added, as simulate counts the tuned file.
  const nlohmann::json& mesh = document["meshes"][0];
  // If no candidate is marked as chosen this stays -1, which cannot equal the sum of two real
  // counts below.
  long long chosen = -1;
  for (const auto& candidate : mesh["candidates"]) {
    if (candidate["chosen"].get<bool>()) {
      chosen = candidate["shaded"].get<long long>();
    }
  }
  // The tuned file is counted again in a run of its own, so the score in the JSON is tied to what
  // was really written to the output.
  const Result tuned = RunTool({"simulate", "--profile", llvmpipe_, out});
  EXPECT_EQ(chosen,
            Value(tuned.out, "layout own", "shaded") + Value(tuned.out, "layout shared", "shaded"));
  // The score adds both layouts, so the input's two counts are added as well. An order that helps
  // one layout may cost the other, and only the sum has to fall.
  EXPECT_LT(chosen,
            Value(RunTool({"simulate", "--profile", llvmpipe_, grid}).out, "layout own", "shaded") +
                Value(RunTool({"simulate", "--profile", llvmpipe_, grid}).out, "layout shared",
                      "shaded"));

  // The same output paths are used again, so the earlier results have to be compared before this
  // run replaces them.
  const Result shared = RunTool(
      {"tune", "--profile", llvmpipe_, "--layout", "shared", grid, "-o", out, "--json", json});
  ASSERT_EQ(shared.status, 0) << shared.err;
  document = nlohmann::json::parse(std::ifstream(json));
  EXPECT_EQ(document["layouts"], nlohmann::json::parse(R"([{"layout": "shared", "model": ")" +
                                                       Written(kShared) + R"("}])"));
}

// A model per layout given as --policy is tuned for the layout asked, not always the own one.
TEST_F(ProfileOptionTest, TuneWithALayoutScoresThatLayoutsModel) {
  const std::vector<std::uint32_t> indices = Grid(10, 10, 9);
  const std::string grid = Write("grid.txt", Join(indices));
  const std::string out = (dir_ / "tuned.txt").string();
  const std::string json = (dir_ / "tuned.json").string();
  const Result r = RunTool({"tune", "--policy", "own=none;shared=fifo:8", "--layout", "shared",
                            grid, "-o", out, "--json", json});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json document = nlohmann::json::parse(std::ifstream(json));
  // The input's own order is the first candidate. Its count does not depend on how well the tuner
  // works, so it shows directly which model did the scoring.
  const nlohmann::json& input = document["meshes"][0]["candidates"][0];
  ASSERT_EQ(input["name"], "input");
  // Scored with the own layout's none, all 10 * 10 * 2 * 3 = 600 indices would be shaded.
  EXPECT_EQ(input["shaded"].get<std::uint64_t>(),
            ardentis::reuse::CountDraw(ardentis::reuse::FifoConfig{8}, indices).shaded);
}

TEST_F(ProfileOptionTest, RefusesAProfileItCannotUseOrBesideAModel) {
  const std::string grid = Write("grid.txt", Join(Grid(2, 2)));
  // 95 is 3 * 31 + 2, so a batch would end inside a triangle. The document is otherwise complete,
  // so the message has to name the exact member that holds the bad model.
  const std::string bad = Write("bad.json", Profile("batch:95", kShared));
  const std::string fifo = (dir_ / "fifo.json").string();
  // Nobody writes to this FIFO, so a reader that opened it before checking what it is would wait
  // for ever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (dir_ / "out.txt").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // how standard error starts: its first line, but for the JSON
                          // parser's own words
  };
  // A mesh file starts with a number, which is JSON by itself, so the parser gets past the first
  // index and stops at the second one, in column 3.
  const Case cases[] = {
      {"with --size",
       {"simulate", "--profile", llvmpipe_, "--size", "16", grid},
       "vcachesim: --profile gives the model; it takes no --size"},
      {"with --policy",
       {"tune", "--profile", llvmpipe_, "--policy", "fifo:16", grid, "-o", out},
       "vcachesim: --profile gives the model; it takes no --policy"},
      {"bad layout",
       {"simulate", "--profile", llvmpipe_, "--layout", "both", grid},
       "vcachesim: --layout is own or shared, got 'both'"},
      {"twice",
       {"simulate", "--profile", llvmpipe_, "--profile", llvmpipe_, grid},
       "vcachesim: --profile is given more than once"},
      {"missing",
       {"simulate", "--profile", (dir_ / "none.json").string(), grid},
       "vcachesim: cannot use the profile '" + (dir_ / "none.json").string() +
           "': No such file or directory"},
      {"a FIFO",
       {"tune", "--profile", fifo, grid, "-o", out},
       "vcachesim: cannot use the profile '" + fifo + "': it is not a regular file"},
      {"the mesh file as profile",
       {"simulate", "--profile", grid, grid},
       "vcachesim: cannot use the profile '" + grid +
           "': it is not JSON: parse error at line 1, column 3: "},
      {"a bad model",
       {"simulate", "--profile", bad, grid},
       "vcachesim: cannot use the profile '" + bad +
           "': counted.layouts.own.model 'batch:95': the batch length must be a multiple of 3 "
           "from 3 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The check after this one looks at what follows the first newline. If there is none, find
    // gives npos, adding 1 wraps to 0 and the whole text is compared, so a message without its
    // newline fails as well.
    EXPECT_THAT(r.err, StartsWith(c.message));
    // One line, and for bad usage the pointer to --help.
    EXPECT_THAT(r.err.substr(r.err.find('\n') + 1),
                testing::AnyOf("", "Try 'vcachesim --help' for more information.\n"));
  }
  // Both tune cases name this file as their output, and the check comes after the loop, so it
  // covers each of them: a refusal has to happen before the output is opened.
  EXPECT_FALSE(fs::exists(out)) << "nothing written";
}

}  // namespace
