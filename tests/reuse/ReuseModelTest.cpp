// The model description (kinds, setting text) and the loops that run a model over draws.

#include "reuse/ReuseModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reuse/CanonicalModel.h"
#include "reuse/ModelRun.h"
#include "reuse/StreamedDraw.h"

namespace ardentis::reuse {
namespace {

// Runs each text through ParseReuseModel and back through FormatReuseModel. The parser takes any
// letter case and any option order, while the formatter writes lower case in one fixed order:
// "batch:384,whole=9000,Distinct=64" comes back as "batch:384,distinct=64,whole=9000". The same
// holds for layouts, where own= is written before shared= whichever came first.
TEST(ReuseModelTest, ParsesAndWritesBackEveryKind) {
  struct Case {
    const char* text;
    ReuseModel model;
    const char* written;  // the text FormatReuseModel gives
  };
  const Case cases[] = {
      {"none", NoReuseConfig{}, "none"},
      {"NONE", NoReuseConfig{}, "none"},
      {"fifo:16", FifoConfig{16}, "fifo:16"},
      {"FIFO:1", FifoConfig{1}, "fifo:1"},
      {"lru:16777216", LruConfig{16777216}, "lru:16777216"},
      {"Lru:24", LruConfig{24}, "lru:24"},
      {"batch:96", BatchConfig{96, 0, 0}, "batch:96"},
      {"Batch:1023,WHOLE=4095", BatchConfig{1023, 0, 4095}, "batch:1023,whole=4095"},
      {"batch:384,whole=9000,Distinct=64", BatchConfig{384, 64, 9000},
       "batch:384,distinct=64,whole=9000"},
      {"OWN=batch:1023,cache=direct:256;Shared=none",
       LayoutConfig{BatchConfig{1023, 0, 0, {BatchCacheConfig::Policy::kDirect, 256}},
                    NoReuseConfig{}},
       "own=batch:1023,cache=direct:256;shared=none"},
      {"shared=fifo:2;own=lru:3", LayoutConfig{LruConfig{3}, FifoConfig{2}},
       "own=lru:3;shared=fifo:2"},
      {"batch:1023,Range,whole=4095,cache=DIRECT:256",
       BatchConfig{1023, 0, 4095, {BatchCacheConfig::Policy::kDirect, 256}, true},
       "batch:1023,whole=4095,cache=direct:256,range"},
  };
  for (const Case& c : cases) {
    const ReuseModelParse parse = ParseReuseModel(c.text);
    // The model is an optional, so it must be present before the next line dereferences it. A
    // failure here ends the test and skips the remaining cases.
    ASSERT_TRUE(parse.model) << c.text << ": " << parse.error;
    EXPECT_EQ(*parse.model, c.model) << c.text;
    EXPECT_EQ(parse.kind, ModelKind::Of(c.model)) << c.text;
    EXPECT_EQ(FormatReuseModel(c.model), c.written) << c.text;
    // The written form must lose nothing, so parsing it again has to give an equal model even
    // where the text itself changed.
    EXPECT_EQ(ParseReuseModel(FormatReuseModel(c.model)).model, c.model) << c.text;
  }
}

// A refused text still reports its kind once the name is recognised, so the caller can show that
// kind's own reason. "fifo:0" gives the fifo kind and the range of entries, whereas "mru:4" gives
// no kind and the full list of syntaxes. Spaces are not skipped, which leaves "fifo :16" without a
// kind.
TEST(ReuseModelTest, RefusesBadTextWithTheKindAndTheReason) {
  struct Case {
    const char* text;
    std::optional<ModelKind> kind;  // the kind recognised, if any
    const char* reason;             // part of the error
  };
  const auto fifo = ModelKind::Of<FifoConfig>();
  const auto lru = ModelKind::Of<LruConfig>();
  const auto none = ModelKind::Of<NoReuseConfig>();
  const auto batch = ModelKind::Of<BatchConfig>();
  const auto layouts = ModelKind::Of<LayoutConfig>();
  // The reason when no kind is recognised. It is built from the same syntax texts that
  // KindsAreNamedByTheirSettingsType checks one by one, so a change to an option's syntax has to
  // be made in both places.
  const char* const kEveryKind =
      "expected none, fifo:N, lru:N, batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|"
      "direct:M][,range[=from0]] or own=MODEL;shared=MODEL";
  const Case cases[] = {
      {"", std::nullopt, kEveryKind},
      {"mru:4", std::nullopt, kEveryKind},
      {" fifo:16", std::nullopt, kEveryKind},  // the caller trims
      {"fifo :16", std::nullopt, kEveryKind},
      {"fifo", fifo, "from 1 to 16777216"},
      {"fifo:", fifo, "from 1 to 16777216"},
      {"fifo:0", fifo, "from 1 to 16777216"},
      {"fifo:16777217", fifo, "from 1 to 16777216"},
      {"fifo:99999999999", fifo, "from 1 to 16777216"},
      {"lru:+4", lru, "from 1 to 16777216"},
      {"lru:-4", lru, "from 1 to 16777216"},
      {"lru:4x", lru, "from 1 to 16777216"},
      {"fifo:16:2", fifo, "from 1 to 16777216"},
      {"none:", none, "none takes no settings"},
      {"none:4", none, "none takes no settings"},
      {"batch", batch, "multiple of 3"},
      {"batch:95", batch, "multiple of 3"},
      {"batch:96,size=4", batch, "each option at most once"},
      {"own=lru:4", layouts, "both layouts"},
      {"shared=lru:4;", layouts, "each layout once"},
      {"own=lru:4;own=lru:4", layouts, "each layout once"},
      {"own=lru:4;shared=lru:0", layouts, "shared=: the number of entries"},
      {"own=lru:4;shared=own=none", layouts, "shared=: expected own=MODEL;shared=MODEL"},
      {"own=lru:4;mine=none", layouts, "each layout once"},
      {"own:lru:4", layouts, "expected own=MODEL;shared=MODEL"},
  };
  for (const Case& c : cases) {
    const ReuseModelParse parse = ParseReuseModel(c.text);
    EXPECT_FALSE(parse.model) << c.text;
    EXPECT_EQ(parse.kind, c.kind) << c.text;
    // The reason is searched for as a substring, so wording around it may vary. An empty error
    // would fail here, since no reason in the table is empty.
    EXPECT_NE(parse.error.find(c.reason), std::string::npos) << c.text << ": " << parse.error;
  }
}

// Settings that cannot change a count are folded together. Limits on whole draws round down to
// full triangles: 4097 becomes 4095 and 50 becomes 48. With a batch of 96 indices, distinct=96 can
// never be reached and is dropped, but distinct=95 can. For caches, lru:94 stays because 95
// vertices and one more index just fit in 96, while fifo:94 would need 97 to differ from lru:94
// and is written as lru.
TEST(ReuseModelTest, CanonicalFormMergesModelsNoDrawTellsApart) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  const Case cases[] = {
      {"fifo:1", "lru:1"},
      {"fifo:2", "fifo:2"},
      {"batch:96,cache=fifo:1", "batch:96,cache=lru:1"},
      {"batch:96,cache=direct:1", "batch:96,cache=lru:1"},
      {"batch:96,cache=direct:2", "batch:96,cache=direct:2"},
      {"batch:1023,whole=4096", "batch:1023,whole=4095"},
      {"batch:1023,whole=4097,range", "batch:1023,whole=4095,range"},
      {"batch:96,distinct=96", "batch:96"},
      {"batch:96,distinct=95", "batch:96,distinct=95"},
      {"batch:96,whole=96", "batch:96"},
      {"batch:96,whole=50,range", "batch:96,whole=48,range"},
      {"batch:96,whole=50,distinct=10", "batch:96,distinct=10,whole=48"},
      // A cache that holds every vertex of a batch evicts nothing.
      {"batch:96,cache=fifo:96", "batch:96"},
      // An eviction needs M + 1 vertices and one index more to show, the rule two more.
      {"batch:96,cache=lru:95", "batch:96"},
      {"batch:96,cache=lru:94", "batch:96,cache=lru:94"},
      {"batch:96,cache=fifo:94", "batch:96,cache=lru:94"},
      {"batch:96,cache=fifo:93", "batch:96,cache=fifo:93"},
      {"batch:3,cache=fifo:2", "batch:3"},
      {"batch:96,distinct=16,cache=lru:16", "batch:96,distinct=16"},
      {"batch:96,distinct=16,cache=lru:15", "batch:96,distinct=16,cache=lru:15"},
      {"batch:96,distinct=16,cache=direct:16", "batch:96,distinct=16,cache=direct:16"},
      // ... unless a draw reused whole holds more; the range path uses no cache.
      {"batch:96,whole=300,cache=lru:96", "batch:96,whole=300,cache=lru:96"},
      {"batch:96,whole=300,cache=lru:300", "batch:96,whole=300"},
      {"batch:96,whole=300,range,cache=lru:96", "batch:96,whole=300,range"},
      {"batch:96,whole=300,range=from0", "batch:96,whole=300,range=from0"},
      {"batch:96,whole=96,range=from0", "batch:96,whole=96,range"},
  };
  for (const Case& c : cases) {
    const ReuseModelParse parse = ParseReuseModel(c.text);
    ASSERT_TRUE(parse.model) << c.text << ": " << parse.error;
    EXPECT_EQ(FormatCanonicalReuseModel(*parse.model), c.canonical) << c.text;
    // The canonical form is its own canonical form.
    const ReuseModel canonical = CanonicalReuseModel(*parse.model);
    // Canonicalising twice must change nothing; otherwise two equivalent models could still
    // compare as different, depending on how often they had been reduced.
    EXPECT_EQ(CanonicalReuseModel(canonical), canonical) << c.text;
  }
}

// A kind depends on the type of the settings and not on their values, so LruConfig{99} has the
// same kind as any other LruConfig. A layout goes by the name "own", the word its text starts with
// when written.
TEST(ReuseModelTest, KindsAreNamedByTheirSettingsType) {
  const ReuseModel models[] = {NoReuseConfig{}, FifoConfig{3}, LruConfig{3}, BatchConfig{},
                               LayoutConfig{}};
  const char* const names[] = {"none", "fifo", "lru", "batch", "own"};
  const char* const syntaxes[] = {
      "none", "fifo:N", "lru:N",
      "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]]",
      "own=MODEL;shared=MODEL"};
  // The three arrays run in parallel, so a new kind needs an entry at the same position in each.
  // The inner loop compares every pair and expects equality on the diagonal alone.
  for (std::size_t i = 0; i < std::size(models); ++i) {
    const ModelKind kind = ModelKind::Of(models[i]);
    EXPECT_EQ(kind.Name(), names[i]);
    EXPECT_EQ(kind.Syntax(), syntaxes[i]);
    for (std::size_t j = 0; j < std::size(models); ++j) {
      EXPECT_EQ(kind == ModelKind::Of(models[j]), i == j) << names[i] << " " << names[j];
    }
  }
  EXPECT_EQ(ModelKind::Of<LruConfig>(), ModelKind::Of(ReuseModel(LruConfig{99})));
}

// ---------------------------------------------------------------------------------------------
// Running models

std::vector<std::uint32_t> RandomStream(std::uint32_t seed, std::size_t count, std::uint32_t pool) {
  // The standard fixes the output of mt19937 for a given seed, so a stream is the same on every
  // platform. The remainder keeps indices from 0 to pool - 1, and pool must not be zero. A pool
  // much smaller than count makes repeats frequent, which gives the models something to reuse.
  std::mt19937 random(seed);
  std::vector<std::uint32_t> indices(count);
  for (std::uint32_t& index : indices) {
    index = static_cast<std::uint32_t>(random() % pool);
  }
  return indices;
}

// The models shared by the run tests, with sizes picked around the streams of 3000 indices. A
// whole limit of 3000 just takes such a stream in one piece, while 2997 misses it by one triangle
// and falls back to batches. Changing the stream length would lose that boundary.
const ReuseModel kModels[] = {NoReuseConfig{},
                              FifoConfig{1},
                              FifoConfig{16},
                              LruConfig{2},
                              LruConfig{16},
                              BatchConfig{6, 0, 0},
                              BatchConfig{96, 0, 0},
                              BatchConfig{96, 8, 0},
                              BatchConfig{96, 0, 3000},
                              BatchConfig{96, 0, 2997},
                              BatchConfig{3, 0, 3},
                              BatchConfig{96, 8, 0, {BatchCacheConfig::Policy::kFifo, 4}},
                              BatchConfig{96, 0, 3000, {BatchCacheConfig::Policy::kDirect, 16}},
                              BatchConfig{96, 0, 3000, {}, true},
                              LayoutConfig{FifoConfig{4}, BatchConfig{96}}};

// CountDraw and a ModelRun stepped through callbacks must agree on the same stream. The run is
// told the draw's shape first, then reports each shaded corner and each triangle.
TEST(ModelRunTest, CountsAlikeTriangleByTriangleAndAtOnce) {
  const std::vector<std::uint32_t> indices = RandomStream(1, 3000, 40);
  for (const ReuseModel& model : kModels) {
    const std::string what = FormatReuseModel(model);
    const ReuseCounts once = CountDraw(model, indices);

    ModelRun run(model);
    std::uint64_t corners = 0;
    // Number of triangles finished so far, which is also the position of the one in progress. The
    // corner callback relies on this, so it works only if a triangle's corners are reported before
    // the triangle itself.
    std::size_t triangles = 0;
    run.BeginDraw(DrawShape::Of(std::span<const std::uint32_t>(indices)));
    run.Run(
        std::span<const std::uint32_t>(indices),
        [&](std::uint32_t index) {
          // Only a corner of the triangle about to be drawn is shaded.
          const std::uint32_t* t = indices.data() + 3 * triangles;
          EXPECT_TRUE(index == t[0] || index == t[1] || index == t[2]) << what;
          ++corners;
        },
        [&](const std::uint32_t* t) {
          // Compares addresses, not values: Run has to hand out pointers into the caller's own
          // index array, in order and without leaving a triangle out.
          EXPECT_EQ(t, indices.data() + 3 * triangles) << what;
          ++triangles;
        });
    EXPECT_EQ(triangles, 1000u) << what;
    EXPECT_EQ(run.Counts().shaded, once.shaded) << what;
    EXPECT_EQ(corners, once.shaded) << what;
    EXPECT_EQ(once.indices, 3000u) << what;
    EXPECT_EQ(once.Reused(), 3000u - once.shaded) << what;
    // Batches are counted for batch and layout models alone. For the other kinds the optional
    // stays empty, which is different from a count of zero.
    EXPECT_EQ(once.batches.has_value(), ModelKind::Of(model) == ModelKind::Of<BatchConfig>() ||
                                            ModelKind::Of(model) == ModelKind::Of<LayoutConfig>())
        << what;
  }
}

// The index-buffer layout picks the model; grids drawn in row order as the llvmpipe driver
// counts them: 484 when the draw fills its buffer, 441 (its vertices) when the buffer goes on.
TEST(ModelRunTest, LayoutPicksTheModelOfTheDrawsBuffer) {
  // Builds n by n cells of two triangles over (n + 1) * (n + 1) vertices, row by row. For n = 20
  // that is 441 vertices and 2400 indices.
  const auto grid = [](std::uint32_t n) {
    std::vector<std::uint32_t> indices;
    const std::uint32_t w = n + 1;
    for (std::uint32_t y = 0; y < n; ++y) {
      for (std::uint32_t x = 0; x < n; ++x) {
        const std::uint32_t a = y * w + x;
        indices.insert(indices.end(), {a, a + w, a + 1, a + 1, a + w, a + w + 1});
      }
    }
    return indices;
  };
  // A draw that ends its buffer uses the own= model, any other the shared= one. With 2400 indices
  // the shared model is under its whole limit of 4095 and shades each of the 441 vertices once.
  // The own model cuts the draw into 1023, 1023 and 354 indices; the second batch shades 21
  // vertices again and the third 22, giving 484. The larger grid has 60000 indices, beyond the
  // limit, so both layouts count 16088.
  const ReuseModel llvmpipe = *ParseReuseModel(
                                   "own=batch:1023,cache=direct:256;"
                                   "shared=batch:1023,whole=4095,range,cache=direct:256")
                                   .model;
  struct Case {
    std::uint32_t gridSize;
    bool endsAtBufferEnd;
    std::uint64_t shaded;
  };
  const Case cases[] = {{20, true, 484}, {20, false, 441}, {100, true, 16088}, {100, false, 16088}};
  for (const Case& c : cases) {
    EXPECT_EQ(CountDraw(llvmpipe, grid(c.gridSize), c.endsAtBufferEnd).shaded, c.shaded)
        << c.gridSize << (c.endsAtBufferEnd ? " own" : " shared");
  }
  // Streamed in pieces, as vcachesim reads, the same.
  for (const Case& c : cases) {
    // The size of the draw is not given here, although the whole limit depends on it. The stream
    // must therefore reach the same choice from the pieces alone.
    StreamedDraw streamed(llvmpipe, c.endsAtBufferEnd);
    const std::vector<std::uint32_t> indices = grid(c.gridSize);
    // A piece of 1000 indices ends one index into a triangle, so the next Feed has to carry on
    // from the incomplete one. The last piece is shorter: 2400 indices come as 1000, 1000 and 400.
    for (std::size_t i = 0; i < indices.size(); i += 1000) {
      streamed.Feed(std::span<const std::uint32_t>(indices).subspan(
          i, std::min<std::size_t>(1000, indices.size() - i)));
    }
    EXPECT_EQ(streamed.Finish().shaded, c.shaded) << c.gridSize << " streamed";
  }
}

TEST(ModelRunTest, EveryDrawStartsAfreshAndPartialTrianglesAreLeftOut) {
  // 0 1 2 then a partial triangle: each draw shades the triangle's three vertices.
  const std::vector<std::uint32_t> indices = {0, 1, 2, 0, 1};
  for (const ReuseModel& model : kModels) {
    ModelRun run(model);
    // Both draws go through one run, whose counts add up. Five indices hold one full triangle, so
    // each draw adds 3 indices and 3 shaded vertices. If the second draw still saw the first one's
    // cache, it would reuse 0, 1 and 2 and the total would stay below 6.
    run.Draw(indices);
    run.Draw(indices);
    EXPECT_EQ(run.Counts().indices, 6u) << FormatReuseModel(model);
    EXPECT_EQ(run.Counts().shaded, 6u) << FormatReuseModel(model);
    EXPECT_EQ(CountDraw(model, {}).shaded, 0u) << FormatReuseModel(model);
  }
}

TEST(StreamedDrawTest, CountsAsOneDrawWhateverThePieces) {
  const std::vector<std::uint32_t> indices = RandomStream(2, 3000, 200);
  for (const ReuseModel& model : kModels) {
    const ReuseCounts whole = CountDraw(model, indices);
    // Sizes of 1, 2, 4, 7 and 1000 split triangles between pieces, 2999 leaves a single index for
    // the last piece, and 5000 exceeds the stream and sends it in one go.
    for (std::size_t piece : {1, 2, 4, 7, 1000, 2999, 5000}) {
      StreamedDraw draw(model);
      for (std::size_t at = 0; at < indices.size(); at += piece) {
        draw.Feed(std::span(indices).subspan(at, std::min(piece, indices.size() - at)));
      }
      const ReuseCounts streamed = draw.Finish();
      const std::string what = FormatReuseModel(model) + " in pieces of " + std::to_string(piece);
      EXPECT_EQ(streamed.indices, whole.indices) << what;
      EXPECT_EQ(streamed.shaded, whole.shaded) << what;
      // Compares optionals, so a model without batches must also report none when it is streamed.
      EXPECT_EQ(streamed.batches, whole.batches) << what;
    }
  }
}

}  // namespace
}  // namespace ardentis::reuse
