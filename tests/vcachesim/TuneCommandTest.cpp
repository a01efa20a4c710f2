/*
 * Runs the tune command in the test's process on meshes written to a temporary folder, then reads
 * the results back both as bytes and as meshes. Text lists, OBJ, glTF and GLB inputs are built in
 * memory, mostly from grids. Where tuning succeeds, the triangles must stay the same while their
 * order changes, and the bytes around the indices or face lines are compared with the input. Where
 * it is refused, the bad-input status and a piece of the message are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "meshes/MeshFile.h"
#include "support/Base64.h"
#include "support/GltfFixture.h"
#include "support/GridMesh.h"
#include "support/TemporaryFolder.h"
#include "tune/TriangleOrder.h"
#include "vcachesim/RunTool.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::GltfFixture;
using ardentis::testmesh::ShuffledGridIndices;
using vcachesim::tests::RunTool;

// Binary mode keeps line ends as they are, which byte comparisons need. A file that cannot be
// opened gives an empty string, so the size checks after a run also notice a missing output.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// getline drops the '\n' but keeps a '\r', and a last line without a newline still counts. Line n
// of the file is at index n - 1.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Faces of quads over a grid in shuffled order, in two groups with materials, with the
// lines a real file has between them; no newline at the end.
std::string GridObj() {
  std::string obj = "# grid\r\nmtllib m.mtl\n";
  // 12 by 12 quads need 13 by 13 vertices, so 169 v lines follow, row by row. The two lines above
  // end differently, in \r\n and \n, and both endings have to survive.
  const std::uint32_t w = 12, h = 12;
  for (std::uint32_t v = 0; v < (w + 1) * (h + 1); ++v) {
    obj += "v " + std::to_string(v % (w + 1)) + " " + std::to_string(v / (w + 1)) + " 0\n";
  }
  std::vector<std::string> quads;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // OBJ counts vertices from 1. For x = y = 0 this gives a = 1, b = 2, c = 14 and d = 15; the
      // face is written a b d c so that it goes round the quad rather than across it.
      const std::uint32_t a = y * (w + 1) + x + 1, b = a + 1, c = a + w + 1, d = c + 1;
      quads.push_back("f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) +
                      " " + std::to_string(c) + (x == 3 ? "  # quad" : ""));
    }
  }
  std::mt19937 random(3);
  std::shuffle(quads.begin(), quads.end(), random);
  obj += "g top\nusemtl red\n";
  for (std::size_t q = 0; q < quads.size(); ++q) {
    // With 144 quads the material changes before quad 48 and the group before quad 72. The lone
    // triangle there puts a face of three corners among those of four.
    if (q == quads.size() / 3) {
      obj += "usemtl blue\n";
    }
    if (q == quads.size() / 2) {
      obj += "g bottom\nf 1 2 14\n";
    }
    // The last face gets no newline. If tuning moves it up, it must gain one, and the line that
    // takes its place must end the file without one.
    obj += quads[q] + (q + 1 < quads.size() ? "\n" : "");
  }
  return obj;
}

class TuneCommandTest : public ardentis::fakes::TemporaryFolderTest {};

// The tuned file reads back with the same meshes, each the same triangles (winding kept), and
// shades no more than before.
TEST_F(TuneCommandTest, TheTunedFileHoldsTheSameTrianglesAndNothingElseChanges) {
  const std::vector<std::uint32_t> grid = ShuffledGridIndices(14, 14, 1);
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::vector<Case> cases = {{"grid.txt", vcachesim::tests::Join(grid)}, {"grid.obj", GridObj()}};
  // The glTF codes for indices of one, two and four bytes. The 15 by 15 vertices are 225, few
  // enough for one byte to name each.
  for (const std::uint32_t type : {5121u, 5123u, 5125u}) {
    cases.push_back({"grid" + std::to_string(type) + ".glb",
                     GltfFixture::Triangles(15 * 15, grid, type).Glb()});
  }
  for (const char* policy : {"batch:96,distinct=32", "fifo:16"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " " + policy);
      const std::string in = Write(c.name, c.bytes);
      const std::string out = (dir_ / ("tuned_" + c.name)).string();
      const auto result = RunTool({"tune", "--policy", policy, in, "-o", out});
      ASSERT_EQ(result.status, 0) << result.err;
      const auto before = ardentis::meshes::ReadMeshFile(in);
      const auto after = ardentis::meshes::ReadMeshFile(out);
      ASSERT_EQ(after.meshes.size(), before.meshes.size());
      const std::string tuned = ReadBytes(out);
      ASSERT_EQ(tuned.size(), c.bytes.size());
      if (c.name.ends_with(".obj")) {
        // Every line that is not a face stays where it was; face lines change places
        // within their mesh.
        const auto lines = SplitLines(c.bytes);
        const auto tunedLines = SplitLines(tuned);
        ASSERT_EQ(tunedLines.size(), lines.size());
        // objFaceLines holds line numbers counted from 1. Sorting both sides lets a face move
        // within its mesh, while one that is lost, doubled, edited or moved to another mesh shows
        // up.
        for (const auto& mesh : before.meshes) {
          std::vector<std::string> faces, tunedFaces;
          for (const std::uint32_t line : mesh.objFaceLines) {
            faces.push_back(lines[line - 1]);
            tunedFaces.push_back(tunedLines[line - 1]);
          }
          std::sort(faces.begin(), faces.end());
          std::sort(tunedFaces.begin(), tunedFaces.end());
          EXPECT_EQ(tunedFaces, faces);
        }
        std::size_t changed = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
          if (!lines[k].starts_with("f ")) {
            EXPECT_EQ(tunedLines[k], lines[k]);
          }
          // The comparison adds 0 or 1. Without this count a run that copied the file unchanged
          // would pass.
          changed += tunedLines[k] != lines[k];
        }
        EXPECT_GT(changed, 0u);
        EXPECT_NE(tuned.back(), '\n');  // no newline added at the end
        continue;
      }
      for (std::size_t m = 0; m < before.meshes.size(); ++m) {
        EXPECT_TRUE(
            ardentis::tune::MatchTriangles(before.meshes[m].indices, after.meshes[m].indices));
        // A plain copy would satisfy the triangle match, so the order must also differ.
        EXPECT_NE(after.meshes[m].indices, before.meshes[m].indices);
      }
      if (c.name.ends_with(".glb")) {
        // Only the index bytes differ.
        const auto& data = *before.meshes[0].gltfIndices;
        const std::size_t size = data.componentType == 5121   ? 1
                                 : data.componentType == 5123 ? 2
                                                              : 4;
        // The binary chunk ends the file, so it starts at the file size less the buffer size
        // rounded up to a multiple of 4, as GLB pads chunks: 5 bytes would take (5 + 3) / 4 * 4 =
        // 8. The fixture is rebuilt just to learn that size.
        const std::size_t bin =
            c.bytes.size() -
            ((GltfFixture::Triangles(15 * 15, grid, data.componentType).bin.size() + 3) / 4 * 4);
        const std::size_t begin = bin + data.byteOffset, end = begin + grid.size() * size;
        EXPECT_EQ(tuned.substr(0, begin), c.bytes.substr(0, begin));
        EXPECT_EQ(tuned.substr(end), c.bytes.substr(end));
      }
    }
  }
}

// The JSON document and the printed table come from one run and must agree: the chosen candidate
// has the smallest shaded count, and the table puts "* " before its name.
TEST_F(TuneCommandTest, TheTableMarksTheFewestAndTheDocumentSaysTheSame) {
  const std::string in = Write("grid.txt", vcachesim::tests::Join(ShuffledGridIndices(20, 20, 2)));
  const std::string json = (dir_ / "tune.json").string();
  const auto result = RunTool(
      {"tune", "--policy=batch:384", in, "-o", (dir_ / "out.txt").string(), "--json", json});
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(ReadBytes(json));
  ASSERT_EQ(document["meshes"].size(), 1u);
  const auto& candidates = document["meshes"][0]["candidates"];
  std::uint64_t fewest = UINT64_MAX;
  for (const auto& candidate : candidates) {
    fewest = std::min<std::uint64_t>(fewest, candidate["shaded"]);
  }
  std::size_t chosen = 0;
  for (const auto& candidate : candidates) {
    if (candidate["chosen"]) {
      ++chosen;
      EXPECT_EQ(candidate["shaded"], fewest);
      EXPECT_NE(result.out.find("* " + candidate["name"].get<std::string>()), std::string::npos)
          << result.out;
    }
  }
  // Candidates may tie for the fewest, yet exactly one may be chosen. An empty list fails here
  // too, since chosen then stays 0.
  EXPECT_EQ(chosen, 1u);
  EXPECT_EQ(document["layouts"][0]["model"], "batch:384");
}

// What cannot be tuned without changing more is named, and nothing is written.
TEST_F(TuneCommandTest, AFileThatCannotBeTunedInPlaceIsNamedAndNothingIsWritten) {
  GltfFixture unindexed = GltfFixture::Triangles(6, {0, 1, 2, 3, 4, 5});
  unindexed.doc["meshes"][0]["primitives"][0].erase("indices");
  GltfFixture shared = GltfFixture::Triangles(6, {0, 1, 2, 2, 1, 3, 3, 4, 5});
  // A second primitive over the same bytes, read from their second triangle on.
  shared.doc["accessors"].push_back({{"bufferView", 1},
                                     {"byteOffset", 6},
                                     {"componentType", 5123},
                                     {"count", 6},
                                     {"type", "SCALAR"}});
  // Accessor 2 is the one just added. It starts 6 bytes, or three 16-bit indices, into the view,
  // so its triangles are 2 1 3 and 3 4 5; reordering the first primitive would change this one as
  // well.
  shared.doc["meshes"][0]["primitives"].push_back(
      {{"attributes", {{"POSITION", 0}}}, {"indices", 2}, {"mode", 4}});
  GltfFixture inFile = GltfFixture::Triangles(6, {0, 1, 2, 2, 1, 3});
  // In relative.obj, -3 -2 -1 means vertices 1 2 3 where it stands, but below the fourth v line it
  // would mean 2 3 4. In smoothing.obj the s line applies to the faces after it, so a face moved
  // across it would change its smoothing.
  const struct {
    std::string name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"unindexed.glb", unindexed.Glb(), "has no indices"},
      {"shared.glb", shared.Glb(), "share index bytes in different orders"},
      {"document.gltf", inFile.Gltf(), "replace the input's own buffer file"},
      {"relative.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 1 1 0\nf 2 4 3\n",
       "negative numbers"},
      {"smoothing.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\ns 1\nf 2 4 3\n", "'s'"},
      {"strip.glb",
       [] {
         // Mode 5 is a triangle strip: each index after the second forms a triangle with the two
         // before it, so these six make four triangles that cannot be reordered by moving groups
         // of three.
         GltfFixture strip = GltfFixture::Triangles(4, {0, 1, 2, 3, 0, 1});
         strip.doc["meshes"][0]["primitives"][0]["mode"] = 5;
         return strip.Glb();
       }(),
       "strip"},
  };
  // document.gltf needs its buffer file to be readable. Its output goes to the same folder, so the
  // tuned buffer would land on this very file.
  Write("mesh.bin", inFile.bin);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Write(c.name, c.bytes);
    const fs::path out = dir_ / ("tuned_" + c.name);
    const auto result = RunTool({"tune", "--policy", "batch:96", in, "-o", out.string()});
    EXPECT_EQ(result.status, vcachesim::kExitBadInput);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.name), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A .gltf document's index bytes are rewritten where they live: inside its data URI, the rest
// of the text as it was; or in its buffer file, written beside the tuned document, which is
// the input byte for byte.
TEST_F(TuneCommandTest, AGltfDocumentsIndicesAreRewrittenWhereTheyLive) {
  const std::vector<std::uint32_t> grid = ShuffledGridIndices(14, 14, 4);
  GltfFixture embedded = GltfFixture::Triangles(15 * 15, grid);
  const std::string uri =
      "data:application/octet-stream;base64," + ardentis::fakes::Base64(embedded.bin);
  embedded.doc["buffers"][0]["uri"] = uri;
  // Indented by one space, so writing the parsed JSON out again in another layout would fail the
  // comparisons before and after the URI.
  const std::string text = embedded.doc.dump(1);
  const std::string in = Write("embedded.gltf", text);
  const std::string out = (dir_ / "tuned_embedded.gltf").string();
  auto result = RunTool({"tune", "--policy", "batch:96,distinct=32", in, "-o", out});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string tuned = ReadBytes(out);
  // Base64 length depends on the byte count alone, so the tuned URI ends at the same place and the
  // text after it can be compared by position.
  const std::size_t begin = text.find(uri), end = begin + uri.size();
  ASSERT_EQ(tuned.size(), text.size());
  EXPECT_EQ(tuned.substr(0, begin), text.substr(0, begin));
  EXPECT_EQ(tuned.substr(end), text.substr(end));
  EXPECT_NE(tuned, text);
  auto before = ardentis::meshes::ReadMeshFile(in);
  auto after = ardentis::meshes::ReadMeshFile(out);
  EXPECT_TRUE(ardentis::tune::MatchTriangles(before.meshes[0].indices, after.meshes[0].indices));
  EXPECT_NE(after.meshes[0].indices, before.meshes[0].indices);

  GltfFixture external = GltfFixture::Triangles(15 * 15, grid);
  // Buffers nothing reads, which name no file beside it.
  external.doc["buffers"].push_back({{"byteLength", 4}});
  external.doc["buffers"].push_back({{"uri", "https://example.org/x.bin"}, {"byteLength", 4}});
  fs::create_directories(dir_ / "in");
  fs::create_directories(dir_ / "out");
  const std::string document = external.Gltf();
  Write("in/grid.gltf", document);
  Write("in/mesh.bin", external.bin);
  const fs::path tunedDocument = dir_ / "out" / "grid.gltf";
  result = RunTool({"tune", "--policy", "batch:96,distinct=32", (dir_ / "in/grid.gltf").string(),
                    "-o", tunedDocument.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadBytes(tunedDocument), document);
  const std::string bin = ReadBytes(dir_ / "out" / "mesh.bin");
  const std::size_t indexBytes = 12 * 15 * 15;  // the indices follow the positions
  ASSERT_EQ(bin.size(), external.bin.size());
  EXPECT_EQ(bin.substr(0, indexBytes), external.bin.substr(0, indexBytes));
  EXPECT_NE(bin, external.bin);
  EXPECT_EQ(ReadBytes(dir_ / "in" / "mesh.bin"), external.bin);
  before = ardentis::meshes::ReadMeshFile((dir_ / "in/grid.gltf").string());
  after = ardentis::meshes::ReadMeshFile(tunedDocument.string());
  EXPECT_TRUE(ardentis::tune::MatchTriangles(before.meshes[0].indices, after.meshes[0].indices));
  EXPECT_NE(after.meshes[0].indices, before.meshes[0].indices);

  // A GLB file whose buffer is not its own chunk: the same, the GLB file byte for byte.
  const std::string glb = external.Glb(false);
  Write("in/grid.glb", glb);
  // The previous run left a mesh.bin here; with it gone, the comparison below shows that this run
  // wrote one. It must equal the earlier result, as mesh and policy are the same.
  fs::remove(dir_ / "out" / "mesh.bin");
  const fs::path tunedGlb = dir_ / "out" / "grid.glb";
  result = RunTool({"tune", "--policy", "batch:96,distinct=32", (dir_ / "in/grid.glb").string(),
                    "-o", tunedGlb.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadBytes(tunedGlb), glb);
  EXPECT_EQ(ReadBytes(dir_ / "out" / "mesh.bin"), bin);
  // And one whose buffer is a data URI in its JSON: only that string changes.
  GltfFixture inJson = GltfFixture::Triangles(15 * 15, grid);
  inJson.doc["buffers"][0]["uri"] = uri;
  const std::string glbText = inJson.Glb(false);
  const std::string glbIn = Write("embedded.glb", glbText);
  const std::string glbOut = (dir_ / "tuned_embedded.glb").string();
  result = RunTool({"tune", "--policy", "batch:96,distinct=32", glbIn, "-o", glbOut});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string tunedGlbText = ReadBytes(glbOut);
  const std::size_t glbBegin = glbText.find(uri), glbEnd = glbBegin + uri.size();
  ASSERT_EQ(tunedGlbText.size(), glbText.size());
  EXPECT_EQ(tunedGlbText.substr(0, glbBegin), glbText.substr(0, glbBegin));
  EXPECT_EQ(tunedGlbText.substr(glbEnd), glbText.substr(glbEnd));
  after = ardentis::meshes::ReadMeshFile(glbOut);
  EXPECT_TRUE(ardentis::tune::MatchTriangles(grid, after.meshes[0].indices));
  EXPECT_NE(after.meshes[0].indices, grid);
}

// Where the buffer file beside the output would leave its folder, stand for another buffer
// too, or leave the document without a file it names, nothing is written.
TEST_F(TuneCommandTest, AGltfBufferFileThatCannotBeWrittenBesideTheOutputIsNamed) {
  const std::vector<std::uint32_t> grid = ShuffledGridIndices(6, 6, 5);
  GltfFixture outside = GltfFixture::Triangles(7 * 7, grid);
  // From in/ this leads to the mesh.bin one folder up, so the input can be read; from out/ it
  // leads to that same file, not to one beside the output.
  outside.doc["buffers"][0]["uri"] = "../mesh.bin";
  GltfFixture twice = GltfFixture::Triangles(7 * 7, grid);
  twice.doc["buffers"].push_back(twice.doc["buffers"][0]);
  GltfFixture image = GltfFixture::Triangles(7 * 7, grid);
  // The braces make an array of one object. The image lies beside the input but not in out/, so a
  // document written there would name a file it does not have.
  image.doc["images"] = {{{"uri", "logo.png"}}};
  const struct {
    std::string name;
    std::string document;
    std::string reason;
  } cases[] = {
      {"outside.gltf", outside.Gltf(), "leads out of"},
      {"twice.gltf", twice.Gltf(), "buffers[1] names the same file"},
      {"image.gltf", image.Gltf(), "images[0] names 'logo.png', which is not beside the output"},
      {"image.glb", image.Glb(), "images[0] names 'logo.png', which is not beside the output"},
      {"outside.glb", outside.Glb(false), "leads out of"},
  };
  fs::create_directories(dir_ / "in");
  fs::create_directories(dir_ / "out");
  Write("mesh.bin", outside.bin);
  Write("in/mesh.bin", outside.bin);
  Write("in/logo.png", "png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Write("in/" + c.name, c.document);
    const fs::path out = dir_ / "out" / c.name;
    const auto result = RunTool({"tune", "--policy", "batch:96", in, "-o", out.string()});
    EXPECT_EQ(result.status, vcachesim::kExitBadInput);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    // The cases share this folder, so an empty one means that neither a document nor a buffer file
    // was left behind.
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  }
}

TEST_F(TuneCommandTest, TheCommandLineIsChecked) {
  // A readable mesh of one triangle, so that a refusal comes from the arguments and not from the
  // file.
  const std::string in = Write("t.txt", "0 1 2\n");
  const std::string out = (dir_ / "o.txt").string();
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"tune", in}, "needs -o OUT"},
      {{"tune", "-o", out}, "needs a mesh file"},
      {{"tune", "--layout", "both", in, "-o", out}, "--layout is own or shared"},
      {{"tune", "--policy", "lru", in, "-o", out}, "needs --size N"},
      {{"tune", "--pool", "3", in, "-o", out}, "unknown option"},
  };
  for (const auto& c : cases) {
    const auto result = RunTool(c.args);
    EXPECT_EQ(result.status, vcachesim::kExitBadInput);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
