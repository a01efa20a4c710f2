// `ardentis --batch --mesh FILE`: the user's meshes drawn on the software adapter after the
// counted analysis, their table after the report block and their member in the JSON document;
// a mesh that cannot be read or drawn as given ends the run at once with status 2.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "support/ReuseJsonSchema.h"

namespace {

namespace fs = std::filesystem;

using ardentis::e2e::Environment;
using ardentis::e2e::ProgramInstall;
using ardentis::e2e::ProgramRun;
using ardentis::e2e::ReadFile;
using ardentis::e2e::WithCrLf;

Environment SoftwareAdapter(const std::string& cache) {
  return {{"ARDENTIS_ADAPTERS", "software"}, {"ARDENTIS_SOFTWARE_VCACHE", cache},
          {"ARDENTIS_CLOCK", "modeled"},     {"QT_QPA_PLATFORM", "offscreen"},
          {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
          {"XDG_RUNTIME_DIR", std::nullopt}};
}

// A short detection, as the other runs use (the modeled clock keeps its measurement).
struct MeshInstall : ProgramInstall {
  MeshInstall() {
    WriteSettings(
        "[Intro]\r\nTime=0.2\r\nStartDistance=100\r\n"
        "[Adjust]\r\nDesiredFPS=1000\r\nEveryNFrames=5\r\n"
        "[Test]\r\nEveryNFrames=5\r\n");
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = Root() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

// Two objects: a strip of two quads (6 vertices, 4 triangles) and one triangle.
constexpr const char* kTwoObjects =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
    "o strip\nf 1 2 3 4\nf 2 5 6 3\n"
    "o single\nf 1 2 3\n";
// Three triangles over 5 vertices.
constexpr const char* kIndexList = "0 1 2\n2 1 3\n2 3 4\n";

std::vector<std::vector<std::string>> TableRows(const std::string& out, std::size_t& header) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.rfind("file ", 0) == 0) {
      inTable = true;
      header = rows.size();
    }
    if (inTable && !line.empty()) {
      std::istringstream words(line);
      std::vector<std::string> cells;
      for (std::string word; words >> word;) {
        cells.push_back(word);
      }
      rows.push_back(cells);
    }
  }
  return rows;
}

TEST(E2eMeshRun, PrintsARowPerMeshAndLayoutAfterTheBlockAndTheMeshesInTheDocument) {
  MeshInstall install;
  const std::string obj = install.Write("two.obj", kTwoObjects);
  const std::string list = install.Write("three.txt", kIndexList);
  const fs::path json = install.Root() / "reuse.json";
  const ProgramRun run =
      install.Run({"--batch", "--mesh", obj, "--mesh", list, "--tune", "--json", json.string()},
                  SoftwareAdapter("lru:24"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The report file holds the block alone; standard output has the table after it.
  const std::string block = ReadFile(install.ReportFile());
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(WithCrLf(run.Out).rfind(block, 0), 0u) << run.Out;

  std::size_t header = 0;
  const auto rows = TableRows(run.Out, header);
  ASSERT_EQ(rows.size(), 7u) << run.Out;
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"file", "mesh", "name", "layout", "triangles", "distinct",
                                      "shaded", "predicted", "tuned", "ACMR", "ATVR"}));
  // file, mesh, name, layout, triangles, distinct, shaded (a cache of 24 shades each vertex
  // of these small meshes once), ACMR, ATVR.
  const std::vector<std::vector<std::string>> expected = {
      {obj, "1", "strip", "own", "4", "6", "6", "1.500", "1.000"},
      {obj, "1", "strip", "shared", "4", "6", "6", "1.500", "1.000"},
      {obj, "2", "single", "own", "1", "3", "3", "3.000", "1.000"},
      {obj, "2", "single", "shared", "1", "3", "3", "3.000", "1.000"},
      {list, "1", "own", "3", "5", "5", "1.667", "1.000"},
      {list, "1", "shared", "3", "5", "5", "1.667", "1.000"},
  };
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const std::vector<std::string>& row = rows[r + 1];
    const std::vector<std::string>& want = expected[r];
    ASSERT_EQ(row.size(), want.size() + 2) << r;  // predicted and tuned besides
    const std::size_t counts = want.size() - 2;   // before ACMR and ATVR
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + counts),
              std::vector<std::string>(want.begin(), want.begin() + counts));
    EXPECT_EQ(row[counts + 2], want[counts]);
    EXPECT_EQ(row[counts + 3], want[counts + 1]);
    // Predicted and tuned where the profile has a model for each layout; then exact.
    for (const std::size_t column : {counts, counts + 1}) {
      EXPECT_TRUE(row[column] == "-" || row[column] == want[counts - 1]) << row[column];
    }
  }

  const std::string document = ReadFile(json);
  EXPECT_REUSE_JSON_VALID(document);
  const nlohmann::json meshes = nlohmann::json::parse(document).at("meshes");
  ASSERT_EQ(meshes.size(), 3u);
  EXPECT_EQ(meshes[0].at("file"), obj);
  EXPECT_EQ(meshes[1].at("mesh"), 2);
  EXPECT_EQ(meshes[1].at("name"), "single");
  EXPECT_EQ(meshes[2].at("file"), list);
  EXPECT_EQ(meshes[2].at("triangles"), 3);
  EXPECT_EQ(meshes[2].at("indices"), 9);
  EXPECT_EQ(meshes[2].at("distinct"), 5);
  EXPECT_EQ(meshes[2].at("layouts").at("own").at("shaded"), 5);
  EXPECT_EQ(meshes[2].at("layouts").at("shared").at("shaded"), 5);
}

TEST(E2eMeshRun, JsonOnStandardOutputHoldsTheDocumentAloneWithItsMeshes) {
  MeshInstall install;
  const std::string list = install.Write("three.txt", kIndexList);
  const ProgramRun run =
      install.Run({"--batch", "--mesh", list, "--json", "-"}, SoftwareAdapter("fifo:8"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const nlohmann::json document = nlohmann::json::parse(run.Out);  // nothing else beside it
  ASSERT_EQ(document.at("meshes").size(), 1u);
  EXPECT_EQ(document.at("meshes")[0].at("layouts").at("own").at("shaded"), 5);
  EXPECT_TRUE(document.at("meshes")[0].at("layouts").at("own").at("tuned").is_null());
}

struct BadMesh {
  const char* name;
  std::string file;   // under the install's folder
  std::string bytes;  // written there, unless the case makes it otherwise
  std::string reason;
};

void PrintTo(const BadMesh& c, std::ostream* out) {
  *out << c.name;
}

class E2eBadMesh : public testing::TestWithParam<BadMesh> {};

TEST_P(E2eBadMesh, IsNamedWithItsReasonAndNothingIsDrawn) {
  MeshInstall install;
  const BadMesh& c = GetParam();
  const fs::path path = install.Root() / c.file;
  if (c.file == "folder.obj") {
    fs::create_directory(path);
  } else if (c.file != "missing.obj") {
    install.Write(c.file, c.bytes);
  }
  const std::string good = install.Write("good.txt", kIndexList);
  const ProgramRun run =
      install.Run({"--batch", "--mesh", good, "--mesh", path.string()}, SoftwareAdapter("fifo:16"));
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "ardentis: --mesh '" + path.string() + "': " + c.reason + "\n");
  EXPECT_FALSE(fs::exists(install.ReportFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, E2eBadMesh,
    testing::Values(
        BadMesh{"Missing", "missing.obj", "", "No such file or directory"},
        BadMesh{"AFolder", "folder.obj", "", "it is a directory"},
        BadMesh{"IndexOutOfRange", "range.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n",
                "mesh 1 'defaultobject': line 4: corner '4': position 4 is not defined: 3 are "
                "defined before this line"},
        BadMesh{"NoTriangles", "empty.txt", "", "mesh 1 has no triangles"},
        BadMesh{"OnlyLines", "lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n",
                "it holds no triangle mesh, only points or lines"},
        // The software adapter's highest vertex index is 0xFFFFFF.
        BadMesh{"TooManyVerticesForTheAdapter", "wide.txt", "0 1 16777216\n",
                "mesh 1 uses vertex index 16777216, above the adapter's highest (16777215)"}),
    [](const testing::TestParamInfo<BadMesh>& testInfo) { return testInfo.param.name; });

}  // namespace
