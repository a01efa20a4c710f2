// vcachesim on mesh files: each mesh of an OBJ or glTF file gives the same counts as its
// index list would, what the reader did to make a triangle list is said, and a broken or
// hostile file is one clear message with status 2.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RunTool.h"
#include "support/GltfFixture.h"
#include "vcachesim/Commands.h"

using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

namespace fs = std::filesystem;

using ardentis::fakes::GltfFixture;
using vcachesim::tests::Join;
using vcachesim::tests::Result;
using vcachesim::tests::RunTool;

// Runs the tool on real files, because the reader's rules on folders, links and file kinds can
// only be shown on a file system. Each test works in a folder of its own, and the helpers return
// paths as strings, ready to stand in an argument list.
class MeshFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep tests that run at the same time, in one
    // process or several, out of each other's files.
    dir_ = fs::path(testing::TempDir()) /
           ("vcachesim_mesh_" + std::to_string(::getpid()) + "_" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of an earlier run under the same name have to go first: mkfifo and create_symlink
    // both fail on a name that already exists.
    fs::remove_all(dir_);
    // This also makes dir_ itself. Both folders have to stand before Write is called, since
    // opening a stream creates a file but no folder.
    fs::create_directories(dir_ / "model");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Name is relative to dir_, and an existing file of that name is replaced. The stream is a
  // temporary that closes at the end of its statement, so the bytes are on disk before the path is
  // handed to the tool.
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const fs::path path = dir_ / Name;
    std::ofstream(path, std::ios::binary) << Bytes;
    return path.string();
  }

  // The model as model/NAME.gltf beside model/NAME.bin, or as model/NAME.glb.
  std::string WriteModel(const std::string& Name, GltfFixture Model) {
    // A .glb carries its buffer inside itself, so one file is enough. Model is taken by value, so
    // the edits below stay out of the caller's fixture.
    if (Name.ends_with(".glb")) {
      return Write("model/" + Name, Model.Glb());
    }
    // Only the fixture's own URI is redirected. A test that has set another URI, such as link.bin,
    // keeps it, which the refusal cases below depend on.
    if (Model.doc["buffers"][0]["uri"] == "mesh.bin") {
      Model.doc["buffers"][0]["uri"] = Name + ".bin";
    }
    // The buffer is named after the whole model name, as in fan.gltf.bin, so two models in the
    // same folder do not share one. The URI has no folder part because it is resolved from where
    // the model lies.
    Write("model/" + Name + ".bin", Model.bin);
    return Write("model/" + Name, Model.Gltf());
  }

  // A name of its own for each case of a table, so that no case reads another's file.
  std::string Fresh(const std::string& Name) { return std::to_string(++files_) + "_" + Name; }

  // Files written straight here lie outside the model's folder, which is model/ below it. The
  // cases that try to lead out of that folder need this difference in level.
  fs::path dir_;
  // Raised before use, so the first name starts with 1_. The fixture is built anew for each test,
  // so the numbers start over with it.
  int files_ = 0;
};

// The upper-case ending is deliberate: the file has to be taken as OBJ all the same.
TEST_F(MeshFileTest, EachMeshOfAnObjFileCountsAsItsIndexList) {
  // Two objects; the quad is cut into two triangles, the line is left out, and the corners
  // that share position and texture coordinates are one vertex.
  const std::string path = Write("two.OBJ",
                                 "o First\n"
                                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                 "f 1/1 2/2 3/3 4/4\n"
                                 "o Second\n"
                                 "v 0 0 1\nv 1 0 1\nv 1 1 1\n"
                                 "f 5 6 7\nl 5 6\nf 5 7 6\nf 6 7 5 # a comment\n");
  for (const char* policy : {"fifo", "lru"}) {
    // Size 3 is less than the four vertices of the first mesh, so its last vertex has to push
    // another one out.
    const Result r = RunTool({"simulate", "--size", "3", "--policy", policy, path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Result first = RunTool({"simulate", "--size", "3", "--policy", policy}, "0 1 2 0 2 3");
    // Vertices are numbered per mesh in order of first use, so corners 5, 6 and 7 become 0, 1 and
    // 2. The faces 5 6 7, 5 7 6 and 6 7 5 then read 0 1 2, 0 2 1 and 1 2 0.
    const Result second =
        RunTool({"simulate", "--size", "3", "--policy", policy}, "0 1 2 0 2 1 1 2 0");
    // The whole output is compared, so the order is fixed too: heading, note, counts, and an empty
    // line between two meshes. The expected counts come from the tool's own run on the plain list,
    // which leaves the reading of the file as the only thing tested.
    EXPECT_EQ(r.out,
              "mesh 1 'First'\n"
              "note: 1 polygon cut into triangles as a fan from the first corner\n" +
                  first.out + "\nmesh 2 'Second'\nnote: 1 lines and 0 points left out\n" +
                  second.out)
        << policy;
  }
}

TEST_F(MeshFileTest, AGltfMeshKeepsItsOwnIndexBuffer) {
  // A fan of 12 triangles, then the same triangles in reverse: its index buffer as stored,
  // in each index size and in both containers.
  std::vector<std::uint32_t> indices;
  // The last triangle is 0, 12, 13, so the highest index is 13. That is why the fixture is asked
  // for 14 vertices, and why the list fits even one-byte indices.
  for (std::uint32_t t = 1; t <= 12; ++t) {
    indices.insert(indices.end(), {0, t, t + 1});
  }
  // The counter is unsigned, so the loop has to end on t >= 1: after 1 it becomes 0 and stops,
  // while a test against 0 would always hold.
  for (std::uint32_t t = 12; t >= 1; --t) {
    indices.insert(indices.end(), {0, t, t + 1});
  }
  // These are glTF's codes for unsigned byte, unsigned short and unsigned int. The indices are the
  // same each time, so a difference in the counts would come from how their bytes are read.
  for (const std::uint32_t componentType : {5121u, 5123u, 5125u}) {
    for (const char* name : {"fan.gltf", "fan.glb"}) {
      const std::string path = WriteModel(name, GltfFixture::Triangles(14, indices, componentType));
      for (const std::vector<std::string>& policy :
           {std::vector<std::string>{"--size", "4"},
            std::vector<std::string>{"--size", "4", "--policy", "lru"},
            std::vector<std::string>{"--policy", "batch:12,whole=30"}}) {
        // Both runs are built from the same options and differ only in where the indices come
        // from: the file's path here, standard input for the expected text. Any new policy added
        // to the list is compared without further work.
        std::vector<std::string> args = {"simulate"};
        args.insert(args.end(), policy.begin(), policy.end());
        std::vector<std::string> onFile = args;
        onFile.push_back(path);
        const Result r = RunTool(onFile);
        ASSERT_EQ(r.status, 0) << r.err;
        // A file's output is the heading followed by just what the plain list prints. No note may
        // appear, because nothing was cut, left out or made up.
        EXPECT_EQ(r.out, "mesh 1 'Mesh'\n" + RunTool(args, Join(indices)).out)
            << name << ' ' << componentType << ' ' << policy.back();
      }
    }
  }
}

TEST_F(MeshFileTest, WhatIsLeftOutOrMadeUpIsSaid) {
  GltfFixture model = GltfFixture::Triangles(6, {0, 1, 2});
  // This is a reference into the model's document, so the push_back calls change the model that is
  // written. A copy would leave the file with one primitive.
  nlohmann::json& primitives = model.doc["meshes"][0]["primitives"];
  // Mode 1 is lines in glTF. The primitive is skipped with a note, not refused, unlike a strip or
  // a fan, which ends the run with status 2.
  primitives.push_back({{"attributes", {{"POSITION", 0}}}, {"mode", 1}});
  // With no mode glTF means triangles, and with no indices the vertices are taken in order. The
  // fixture's 6 vertices give 0 to 5, a multiple of 3 as a triangle list needs.
  primitives.push_back({{"attributes", {{"POSITION", 0}}}});
  const Result r = RunTool({"simulate", "--size", "8", WriteModel("parts.gltf", model)});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each primitive is a mesh of its own here, with -0, -1 and so on added to the name once there
  // are several. The one left out still takes its number, so the last is mesh 3 and not mesh 2.
  EXPECT_EQ(r.out, "mesh 1 'Mesh-0'\n" + RunTool({"simulate", "--size", "8"}, "0 1 2").out +
                       "\nmesh 2 'Mesh-1'\nnote: lines, left out\n"
                       "\nmesh 3 'Mesh-2'\nnote: unindexed, read as the indices 0, 1, 2, ...\n" +
                       RunTool({"simulate", "--size", "8"}, "0 1 2 3 4 5").out);
}

// Every way a file is refused: status 2, nothing on standard output, and one line that
// names the file, the mesh where there is one, and what is wrong.
TEST_F(MeshFileTest, BrokenAndHostileFilesAreRefusedWithOneLine) {
  using Change = std::function<void(GltfFixture&)>;
  // Builds a valid model, applies one change, then writes it. Since the change comes after the
  // fixture has laid out its buffer, document and bytes can be made to disagree. The default
  // layout is 4 positions of 12 bytes, then 6 indices of 2 bytes from byte 48, which gives the 60
  // bytes the messages below speak of.
  const auto gltf = [&](const std::string& name, const Change& change,
                        std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3},
                        std::uint32_t componentType = 5123) {
    GltfFixture model = GltfFixture::Triangles(4, indices, componentType);
    change(model);
    return WriteModel(name, model);
  };
  const auto uri = [](const std::string& text) {
    // The text is captured by value because the returned function is called after uri has
    // returned.
    return [text](GltfFixture& m) { m.doc["buffers"][0]["uri"] = text; };
  };
  // Makes the index accessor sparse with one replaced element. sparse(1, 4) sets index 1 to 4, one
  // past the last of 4 vertices, and sparse(6, 1) aims at position 6 when the indices are 0 to 5.
  const auto sparse = [](std::uint32_t position, std::uint32_t value) {
    return [=](GltfFixture& m) {
      // The old end of the buffer has to be taken before anything is appended, as both new views
      // are placed from it.
      const std::size_t at = m.bin.size();
      GltfFixture::Append32(m.bin, position);
      GltfFixture::Append32(m.bin, value);
      // The declared length has to grow with the bytes, from 60 to 68 in the default layout.
      // Otherwise the new views would not fit, and the file would be refused for that and not for
      // its sparse data.
      m.doc["buffers"][0]["byteLength"] = m.bin.size();
      // The fixture already has views 0 and 1, so these two become 2 and 3, the numbers the sparse
      // part refers to.
      m.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", 4}});
      m.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at + 4}, {"byteLength", 4}});
      // The replacement value is stored in 4 bytes, and sparse values have the accessor's own
      // component type, so that type has to be unsigned int.
      m.doc["accessors"][1]["componentType"] = 5125;
      // Without a view glTF takes the elements as zeros, which are valid indices. The sparse entry
      // is then the only thing that can be wrong.
      m.doc["accessors"][1].erase("bufferView");
      m.doc["accessors"][1]["sparse"] = {{"count", 1},
                                         {"indices", {{"bufferView", 2}, {"componentType", 5125}}},
                                         {"values", {{"bufferView", 3}}}};
    };
  };
  // Writing through a JSON pointer creates a member that is not there yet, so one helper serves
  // both to change a field and to add one such as extensionsRequired.
  const auto set = [](const std::string& pointer, const nlohmann::json& value) {
    return [=](GltfFixture& m) { m.doc[nlohmann::json::json_pointer(pointer)] = value; };
  };
  std::string glb = GltfFixture::Triangles(4, {0, 1, 2}).Glb();
  std::string glbTotalLength = glb;
  // A GLB header holds the total length in its bytes 8 to 11, after the magic and the version. The
  // replacement keeps the string's size, so only the claim changes.
  glbTotalLength.replace(8, 4, "\xFF\xFF\xFF\xFF");
  std::string glbJsonLength = glb;
  // Bytes 12 to 15 are the length of the first chunk, little-endian, so 00 00 01 00 reads as
  // 65536. The explicit size 4 is needed because the text starts with a zero byte and would
  // otherwise be taken as empty.
  glbJsonLength.replace(12, 4, std::string("\x00\x00\x01\x00", 4));

  // Opening a FIFO for reading waits until somebody writes to it, and nobody does here. The reader
  // has to look at the kind of file before it opens it, or this test hangs.
  ASSERT_EQ(::mkfifo((dir_ / "model/fifo.bin").c_str(), 0600), 0);
  // A relative link is resolved from the folder it lies in, so this one leads from model/ up to
  // dir_/outside.bin. The target may be written afterwards.
  fs::create_symlink("../outside.bin", dir_ / "model/link.bin");
  // At 64 bytes the file is longer than the 60 the buffer asks for, so it could not be refused as
  // missing or too short. Only its place is left as a reason.
  Write("outside.bin", std::string(64, '\0'));
  ASSERT_EQ(::mkfifo((dir_ / "fifo.obj").c_str(), 0600), 0);
  // The name ends like a model's, so the refusal has to come from what the path is and not from
  // its ending.
  fs::create_directories(dir_ / "folder.gltf");

  // The paths are worked out while the table is built, so all the files are written before the
  // first run. Two cases that used one name would both read the bytes of the later one.
  struct Case {
    const char* name;
    std::string path;
    const char* message;  // after "cannot read 'PATH': "
  };
  const Case cases[] = {
      // The file itself.
      {"missing", (dir_ / "none.obj").string(), "No such file or directory"},
      {"directory", (dir_ / "folder.gltf").string(), "it is a directory"},
      {"fifo", (dir_ / "fifo.obj").string(), "it is not a regular file"},
      // Indices.
      {"index = vertex count", gltf(Fresh("a.gltf"), [](GltfFixture&) {}, {0, 1, 2, 2, 1, 4}),
       "mesh 1 'Mesh': index 4 at position 5 is past its 4 vertices"},
      {"index 65535", gltf(Fresh("a.gltf"), [](GltfFixture&) {}, {0, 65535, 2}),
       "mesh 1 'Mesh': index 65535 at position 1 is past its 4 vertices"},
      {"index 0xFFFFFFFF",
       gltf(
           Fresh("a.gltf"), [](GltfFixture&) {}, {0, 0xFFFFFFFF, 2}, 5125),
       "mesh 1 'Mesh': index 4294967295 at position 1 is past its 4 vertices"},
      {"5 indices", gltf(Fresh("a.gltf"), [](GltfFixture&) {}, {0, 1, 2, 2, 1}),
       "mesh 1 'Mesh': its indices, accessors[1], number 5, which is not a multiple of 3"},
      {"sparse value out of range", gltf(Fresh("a.gltf"), sparse(1, 4)),
       "sparse value 4 at position 1 is past its 4 vertices"},
      {"sparse position out of range", gltf(Fresh("a.gltf"), sparse(6, 1)),
       "sparse position 6 is past the 6 indices"},
      {"unindexed, 8 vertices",
       gltf(Fresh("a.gltf"),
            [](GltfFixture& m) {
              // The 8 positions need 8 * 12 = 96 bytes, so count, view, buffer length and bytes
              // are all raised together. The file is then sound in its layout, and 8 not being a
              // multiple of 3 is the one thing left to refuse.
              m.doc["meshes"][0]["primitives"][0].erase("indices");
              m.doc["accessors"][0]["count"] = 8;
              m.doc["bufferViews"][0]["byteLength"] = 96;
              m.doc["buffers"][0]["byteLength"] = 96;
              m.bin.resize(96);
            }),
       "it is unindexed with 8 vertices, which is not a multiple of 3"},
      {"signed byte indices", gltf(Fresh("a.gltf"), set("/accessors/1/componentType", 5120)),
       "are signed bytes (5120): indices are unsigned bytes, shorts or ints"},
      {"signed short indices", gltf(Fresh("a.gltf"), set("/accessors/1/componentType", 5122)),
       "are signed shorts (5122)"},
      {"float indices", gltf(Fresh("a.gltf"), set("/accessors/1/componentType", 5126)),
       "are floats (5126)"},
      {"vector indices", gltf(Fresh("a.gltf"), set("/accessors/1/type", "VEC3")), "not SCALAR"},
      {"strip", gltf(Fresh("a.gltf"), set("/meshes/0/primitives/0/mode", 5)),
       "mesh 1 'Mesh': it is a triangle strip: only triangle lists are measured"},
      {"fan", gltf(Fresh("a.gltf"), set("/meshes/0/primitives/0/mode", 6)), "it is a triangle fan"},
      {"unknown mode", gltf(Fresh("a.gltf"), set("/meshes/0/primitives/0/mode", 7)),
       "mode 7 is not a glTF primitive mode"},
      // Layout.
      {"stride 1", gltf(Fresh("a.gltf"), set("/bufferViews/0/byteStride", 1)),
       "bufferViews[0].byteStride is 1: a stride is a multiple of 4 from 4 to 252"},
      {"stride shorter than a position", gltf(Fresh("a.gltf"), set("/bufferViews/0/byteStride", 8)),
       "its stride of 8 bytes is shorter than its elements of 12 bytes"},
      {"strided indices", gltf(Fresh("a.gltf"), set("/bufferViews/1/byteStride", 4)),
       "bytes, but indices are tightly packed"},
      {"negative byteOffset", gltf(Fresh("a.gltf"), set("/accessors/1/byteOffset", -2)),
       "accessors[1].byteOffset is not a whole number"},
      {"byteOffset past its view", gltf(Fresh("a.gltf"), set("/accessors/1/byteOffset", 2)),
       "do not fit its buffer view of 12 bytes"},
      {"odd byteOffset", gltf(Fresh("a.gltf"), set("/accessors/1/byteOffset", 1)),
       "does not align its 2-byte components"},
      {"view past its buffer", gltf(Fresh("a.gltf"), set("/bufferViews/1/byteLength", 100)),
       "bufferViews[1] (bytes 48 to 48 + 100) does not fit its buffer of 60 bytes"},
      {"buffer file too short", gltf(Fresh("a.gltf"), set("/buffers/0/byteLength", 1000)),
       "holds 60 bytes, fewer than its byteLength 1000"},
      {"count without data",
       gltf(Fresh("a.gltf"),
            [](GltfFixture& m) {
              // With no view the elements would be zeros made up by the reader: 4000000000
              // positions of 12 bytes are 48 GB out of a tiny file. The count has to be refused
              // before memory is set aside for it.
              m.doc["accessors"][0].erase("bufferView");
              m.doc["accessors"][0]["count"] = 4000000000u;
            }),
       "has no buffer view and a count of 4000000000"},
      // The document.
      {"unknown required extension",
       gltf(Fresh("a.gltf"),
            set("/extensionsRequired", nlohmann::json::array({"KHR_draco_mesh_compression"}))),
       "it requires the extension 'KHR_draco_mesh_compression', which is not read"},
      {"glTF 1.0", gltf(Fresh("a.gltf"), set("/asset/version", "1.0")), "only 2.0 is read"},
      {"not JSON", Write("text.gltf", "solid cube\nfacet normal 0 0 1\n"), "it is not JSON"},
      {"nested 200000 levels",
       Write("deep.gltf", std::string(200000, '[') + std::string(200000, ']')),
       "its JSON nests deeper than 128 levels"},
      {"JSON, not glTF", Write("empty.gltf", "{}"), "it has no asset"},
      {"number beyond a double",
       Write(Fresh("a.gltf"), "{\"asset\":" + std::string(400, '3') + "}"),
       "it is not JSON: number overflow"},
      // GLB lengths.
      {"GLB total length 0xFFFFFFFF", Write(Fresh("a.glb"), glbTotalLength),
       "its header gives a length of 4294967295 bytes, but the file has"},
      {"GLB JSON chunk length lies", Write(Fresh("a.glb"), glbJsonLength),
       "its chunk 0 gives a length of 65536 bytes, but only"},
      {"GLB cut short", Write("cut.glb", std::string("glTF\2\0\0\0", 8)), "no glTF header"},
      // Buffer URIs.
      {"../ out of the folder", gltf(Fresh("a.gltf"), uri("../../../../etc/passwd")),
       "buffers[0]: '../../../../etc/passwd': it leads out of the model's folder"},
      {"absolute", gltf(Fresh("a.gltf"), uri("/etc/passwd")), "it is an absolute path"},
      {"device", gltf(Fresh("a.gltf"), uri("/dev/zero")), "it is an absolute path"},
      {"file: scheme", gltf(Fresh("a.gltf"), uri("file:///etc/passwd")), "has a scheme"},
      {"symbolic link out", gltf(Fresh("a.gltf"), uri("link.bin")),
       "it leads out of the model's folder"},
      {"escaped ..", gltf(Fresh("a.gltf"), uri("%2e%2e/outside.bin")),
       "it leads out of the model's folder"},
      {"fifo buffer", gltf(Fresh("a.gltf"), uri("fifo.bin")),
       "'fifo.bin': it is not a regular file"},
      {"bad base64", gltf(Fresh("a.gltf"), uri("data:application/octet-stream;base64,AA*A")),
       "which is not base64"},
      // OBJ numbers.
      {"OBJ leading zeros", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 01 02 03\n"),
       "mesh 1 'defaultobject': line 4: corner '01': its position number has a leading zero"},
      {"OBJ one leading zero", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 03\n"),
       "corner '03': its position number has a leading zero"},
      {"OBJ plus sign", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 +3\n"),
       "corner '+3': its position number is not a decimal number"},
      {"OBJ 200000 leading zeros",
       Write(Fresh("a.obj"),
             "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 " + std::string(200000, '0') + "3\n"),
       "its position number has a leading zero"},
      {"OBJ past the vertices", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 9\n"),
       "corner '9': position 9 is not defined: 3 are defined before this line"},
      {"OBJ relative past the first",
       Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -1 -2 -4\n"),
       "position -4 is not defined"},
      {"OBJ zero", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n"),
       "position numbers start at 1"},
      {"OBJ texture coordinate past",
       Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/1 2/1 3/1\n"),
       "corner '1/1': texture coordinate 1 is not defined: 0 are defined"},
      {"OBJ two corners", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nf 1 2\n"),
       "a face needs at least three corners, this one has 2"},
      {"OBJ only lines", Write(Fresh("a.obj"), "v 0 0 0\nv 1 0 0\nl 1 2\n"),
       "holds no triangle mesh, only points or lines (1 left out)"},
      {"OBJ nothing", Write("nothing.obj", "# nothing\nv 0 0 0\n"), "holds no triangle mesh"},
  };
  // The checks are EXPECT and carry the case's name, so one failing case does not hide those after
  // it.
  for (const Case& c : cases) {
    const Result r = RunTool({"simulate", "--size", "8", c.path});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // MatchesRegex has to match the whole text, and the class leaves out line breaks, so this
    // holds the message to exactly one line ending in a newline, even where the file's own text is
    // quoted.
    EXPECT_THAT(r.err, MatchesRegex("vcachesim: [^\n]*\n")) << c.name;
    EXPECT_THAT(r.err, HasSubstr("'" + c.path + "'")) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
  }
}

TEST_F(MeshFileTest, ObjNumbersAsObjAllowsThem) {
  // Relative numbers count back from the last vertex defined; a comment may end a face.
  const std::string absolute =
      Write("abs.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 # first\nf 1 3 4\n");
  // At the first face three vertices are defined, so -3 -2 -1 means 1 2 3. The fourth vertex comes
  // between the faces, after which -4 -2 -1 means 1 3 4, the same as in the absolute file. Moving
  // that vertex line up would change what the first face means.
  const std::string relative =
      Write("rel.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 0 1 0\nf -4 -2 -1\n");
  const Result a = RunTool({"simulate", "--size", "8", absolute});
  const Result r = RunTool({"simulate", "--size", "8", relative});
  ASSERT_EQ(a.status, 0) << a.err;
  // The absolute file is checked against a plain list first, so the comparison below ties the
  // relative one to known counts and not just to another file.
  EXPECT_EQ(a.out,
            "mesh 1 'defaultobject'\n" + RunTool({"simulate", "--size", "8"}, "0 1 2 0 2 3").out);
  EXPECT_EQ(r.out, a.out) << r.err;
}

TEST_F(MeshFileTest, ABufferInsideTheFolderIsRead) {
  // Escapes and a symbolic link that stays inside the folder, and a data: URI.
  GltfFixture model = GltfFixture::Triangles(4, {0, 1, 2, 2, 1, 3});
  fs::create_directories(dir_ / "model/data");
  // The space in the name is what the %20 in the first URI has to turn into.
  Write("model/data/my mesh.bin", model.bin);
  // The target is relative to model/, where the link lies, so it stays below the model's folder,
  // in contrast to link.bin in the test above.
  fs::create_symlink("data/my mesh.bin", dir_ / "model/inside.bin");
  const std::string expected =
      "mesh 1 'Mesh'\n" + RunTool({"simulate", "--size", "8"}, "0 1 2 2 1 3").out;
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // Base64 turns three bytes into 24 bits and those into four digits of six bits, so each round
  // takes one group of three.
  for (std::size_t i = 0; i < model.bin.size(); i += 3) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // The cast matters where char is signed: a byte from 0x80 up would become negative and set
      // all the higher bits. Bytes past the end count as 0.
      bits =
          bits << 8 | (i + k < model.bin.size() ? static_cast<unsigned char>(model.bin[i + k]) : 0);
    }
    // A last group of 1 byte gives 1 * 4 / 3 + 1 = 2 digits, one of 2 bytes gives 3, and a full
    // group gives 5, cut to 4. No = signs are added.
    const std::size_t digits = std::min<std::size_t>(4, (model.bin.size() - i) * 4 / 3 + 1);
    for (std::size_t k = 0; k < digits; ++k) {
      // The shift goes 18, 12, 6, 0, which takes the digits from the highest six bits down.
      encoded += kBase64[(bits >> (18 - 6 * k)) & 63];
    }
  }
  for (const std::string& uri :
       std::vector<std::string>{"data/my%20mesh.bin", "./data/../inside.bin",
                                "data:application/octet-stream;base64," + encoded}) {
    model.doc["buffers"][0]["uri"] = uri;
    // The same file is written again for each URI, which works because each run has ended before
    // the next write. Write is used directly so that the only buffers on disk are those made
    // above.
    const std::string path = Write("model/inside.gltf", model.Gltf());
    const Result r = RunTool({"simulate", "--size", "8", path});
    EXPECT_EQ(r.status, 0) << uri << ": " << r.err;
    EXPECT_EQ(r.out, expected) << uri;
  }
}

}  // namespace
