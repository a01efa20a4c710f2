// Reading a measured adapter's profile from its JSON document: the models per layout, the
// older documents' one model, and every way a file can fail to be a profile, each named with
// the file, the member and the reason, without hanging on a FIFO or reading a huge file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3d8/ReuseProfile.h"
#include "support/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
namespace reuse = ardentis::reuse;
using ardentis::d3d8::ParseReuseProfile;
using ardentis::d3d8::ReadReuseProfile;
using ardentis::d3d8::ReuseProfile;
using ardentis::d3d8::ReuseProfileError;
using testing::HasSubstr;

// Two models that differ, so a profile that swapped them or used one for both would show.
constexpr const char* kLlvmpipeOwn = "batch:1023,cache=direct:256";
constexpr const char* kLlvmpipeShared = "batch:1023,whole=4095,range,cache=direct:256";

// Takes valid text only, since the parsed model is used without a check.
reuse::ReuseModel Model(const std::string& text) {
  return *reuse::ParseReuseModel(text).model;
}
// A profile keeps one layout's model in a narrower variant; visiting it and wrapping the
// alternative in a ReuseModel lets it be compared with a model parsed from text.
reuse::ReuseModel Model(const reuse::SingleLayoutModel& model) {
  return std::visit([](const auto& config) { return reuse::ReuseModel(config); }, model);
}

// A document's counted member around `inside`, with the members a real one has besides.
std::string Document(const std::string& inside) {
  // `inside` goes in as raw members after a comma, so it must hold at least one and no trailing
  // comma. The text before it leaves the counted object open, and the closing braces end that
  // object and the document.
  return R"({"schema_version": 1, "generator": {"name": "ardentis", "version": "1.0"},
             "timed": {"curve": [1, 2, 3]},
             "counted": {"available": true, "kind": "batch", "description": "Batches", )" +
         inside + "}}";
}

// `own` and `shared` are raw JSON, so a string needs its quotes from Text. counted.model is a
// third model, batch:1023 alone, so a reader that preferred it to the layouts would give a visibly
// wrong profile.
std::string Layouts(const std::string& own, const std::string& shared) {
  return R"("model": "batch:1023", "layouts": {"own": {"model": )" + own +
         R"(, "unavailable_reason": null}, "shared": {"model": )" + shared +
         R"(, "unavailable_reason": null}})";
}

std::string Text(const std::string& model) {
  return "\"" + model + "\"";
}

struct GoodCase {
  const char* name;
  std::string document;
  std::string own;
  std::string shared;
  std::string combined;  // FormatReuseModel of the profile as one model
};

TEST(ReuseProfile, ReadsTheModelOfEachLayout) {
  const std::string llvmpipe = std::string("own=") + kLlvmpipeOwn + ";shared=" + kLlvmpipeShared;
  // Two layouts whose models agree come out as one plain model, fifo:16; where they differ, the
  // combined text names both. Without layouts, or with null for them, counted.model serves for
  // both, and may itself be a text of the own=…;shared=… form.
  const GoodCase cases[] = {
      {"two layouts", Document(Layouts(Text(kLlvmpipeOwn), Text(kLlvmpipeShared))), kLlvmpipeOwn,
       kLlvmpipeShared, llvmpipe},
      {"layouts that agree are one model", Document(Layouts(Text("fifo:16"), Text("fifo:16"))),
       "fifo:16", "fifo:16", "fifo:16"},
      {"the layouts before counted.model", Document(Layouts(Text("lru:8"), Text("none"))), "lru:8",
       "none", "own=lru:8;shared=none"},
      {"no layouts: counted.model for both", Document(R"("model": "batch:96,distinct=32")"),
       "batch:96,distinct=32", "batch:96,distinct=32", "batch:96,distinct=32"},
      {"layouts null: counted.model", Document(R"("model": "fifo:24", "layouts": null)"), "fifo:24",
       "fifo:24", "fifo:24"},
      {"counted.model per layout", Document(R"("model": ")" + llvmpipe + "\""), kLlvmpipeOwn,
       kLlvmpipeShared, llvmpipe},
      {"letter case as the setting reads it", Document(Layouts(Text("FIFO:16"), Text("Lru:4"))),
       "fifo:16", "lru:4", "own=fifo:16;shared=lru:4"},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReuseProfile profile = ParseReuseProfile(c.document, "p.json");
    EXPECT_EQ(Model(profile.own), Model(c.own));
    EXPECT_EQ(Model(profile.shared), Model(c.shared));
    EXPECT_EQ(profile.Model(), Model(c.combined));
  }
}

struct BadCase {
  const char* name;
  std::string document;
  const char* reason;  // how Reason() starts: all of it, but for the JSON parser's own words
};

TEST(ReuseProfile, RefusesADocumentWithoutAProfileNamingTheMember) {
  const BadCase cases[] = {
      {"empty", "", "it is not JSON: parse error at line 1, column 1: "},
      {"not JSON", "fifo:16", "it is not JSON: parse error at line 1, column 2: "},
      {"cut short", Document(R"("model": "fifo:16")").substr(0, 60),
       "it is not JSON: parse error at line 1, column 61: "},
      {"an array", "[1, 2]", "it is not an Ardentis JSON document: its JSON is not an object"},
      {"another program's JSON", R"({"asset": {"version": "2.0"}})",
       "it is not an Ardentis JSON document: it has no counted analysis"},
      {"counted not an object", R"({"counted": "batch:96"})", "counted is not an object"},
      {"no model at all", Document(R"("kind": "none")"), "counted.model is missing"},
      {"counted.model null", Document(R"("model": null, "unavailable_reason": "no counter")"),
       "counted.model is null: the measurement found no model (no counter)"},
      {"counted.model a number", Document(R"("model": 16)"), "counted.model is not text"},
      {"bad counted.model", Document(R"("model": "batch:95")"),
       "counted.model 'batch:95': the batch length must be a multiple of 3 from 3 to 65535"},
      {"layouts not an object", Document(R"("model": "fifo:16", "layouts": [])"),
       "counted.layouts is not an object"},
      {"a layout missing",
       Document(R"("model": "fifo:16", "layouts": {"own": {"model": "fifo:16"}})"),
       "counted.layouts.shared is missing"},
      {"a layout without its model",
       Document(R"("layouts": {"own": {"model": "fifo:16"}, "shared": {}})"),
       "counted.layouts.shared.model is missing"},
      {"a layout not classified", Document(R"("model": "fifo:16", "layouts": {"own": {"model": null,
                 "unavailable_reason": "the draws disagree"}, "shared": {"model": "fifo:16"}})"),
       "counted.layouts.own.model is null: the measurement found no model (the draws disagree)"},
      {"bad model text", Document(Layouts(Text("fifo:16"), Text("lru:0"))),
       "counted.layouts.shared.model 'lru:0': the number of entries must be from 1 to 16777216"},
      {"unknown model", Document(Layouts(Text("mru:4"), Text("fifo:16"))),
       "counted.layouts.own.model 'mru:4': expected none, fifo:N, lru:N, "
       "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]] or "
       "own=MODEL;shared=MODEL"},
      {"a layout's model per layout",
       Document(Layouts(Text("own=fifo:2;shared=fifo:3"), Text("fifo:16"))),
       "counted.layouts.own.model 'own=fifo:2;shared=fifo:3': a model per layout, where one "
       "layout's model belongs"},
      {"control bytes echoed", Document(Layouts(Text("fifo:16"), Text(R"(\u001b[2J)"))),
       "counted.layouts.shared.model '\\x1B[2J': expected none, fifo:N, lru:N, "
       "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]] or "
       "own=MODEL;shared=MODEL"},
      {"nested too deep",
       Document(R"("model": "fifo:16", "x": )" + std::string(100, '[') + std::string(100, ']')),
       "its JSON nests deeper than 64 levels"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseReuseProfile(c.document, "dir/p.json");
      // Reached only when the parse did not throw. It records a failure and does not stop the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "read as a profile";
    } catch (const ReuseProfileError& error) {
      EXPECT_THAT(error.Reason(), testing::StartsWith(c.reason));
      EXPECT_EQ(error.Path(), "dir/p.json");
      EXPECT_EQ(std::string(error.what()), "dir/p.json: " + error.Reason());
    }
  }
}

class ReuseProfileFileTest : public ardentis::fakes::TemporaryFolderTest {
 protected:
  // Reason() of reading `path`, or "read" when it was read as a profile.
  static std::string Refusal(const std::string& path) {
    // Turns the refusal into text so that a test can compare it in one line. Other exception types
    // are not caught here and fail the test.
    try {
      ReadReuseProfile(path);
    } catch (const ReuseProfileError& error) {
      EXPECT_EQ(error.Path(), path);
      return error.Reason();
    }
    return "read";
  }
};

TEST_F(ReuseProfileFileTest, ReadsARegularFile) {
  const std::string path =
      Write("llvmpipe.json", Document(Layouts(Text(kLlvmpipeOwn), Text(kLlvmpipeShared))));
  EXPECT_EQ(ReadReuseProfile(path).Model(),
            Model(std::string("own=") + kLlvmpipeOwn + ";shared=" + kLlvmpipeShared));
}

TEST_F(ReuseProfileFileTest, RefusesWhatIsNoRegularFileOrTooLargeWithoutWaiting) {
  // A FIFO that nobody writes: opening it to read would wait for ever.
  const std::string fifo = (dir_ / "fifo.json").string();
  // Mode 0600 lets the owner read it, so that missing permission is not what stops the read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.json");
  // Valid JSON, but one byte past the limit: refused before it is parsed.
  std::string large = Document(R"("model": "fifo:16", "padding": ")");
  // `inside` ends in an open quote here, so the braces Document adds become part of the padding
  // string; the three characters "}} at the end close it for real. With s characters so far, s +
  // (limit − s − 3 + 1) + 3 = limit + 1.
  large += std::string(ardentis::d3d8::kMaxReuseProfileBytes - large.size() - 3 + 1, ' ') + "\"}}";
  ASSERT_EQ(large.size(), ardentis::d3d8::kMaxReuseProfileBytes + 1);
  std::string atLimit = large;
  // The last three characters are the closing ones, so this takes out the last space. The result
  // is valid JSON of exactly the limit, which is still accepted below.
  atLimit.erase(large.size() - 4, 1);

  EXPECT_EQ(Refusal(fifo), "it is not a regular file");
  EXPECT_EQ(Refusal((dir_ / "folder.json").string()), "it is a directory");
  EXPECT_EQ(Refusal((dir_ / "missing.json").string()), "No such file or directory");
  EXPECT_EQ(Refusal(Write("large.json", large)), "it is larger than 4 MiB");
  EXPECT_EQ(Refusal(Write("limit.json", atLimit)), "read");
}

}  // namespace
