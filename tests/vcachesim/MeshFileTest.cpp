// vcachesim on mesh files: each mesh of an OBJ or glTF file gives the same counts as its
// index list would, and a broken or hostile file is one clear message with status 2.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "vcachesim/Commands.h"
#include "vcachesim/MeshFile.h"

using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

namespace fs = std::filesystem;

using vcachesim::tests::Join;
using vcachesim::tests::Result;
using vcachesim::tests::RunTool;

class MeshFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("vcachesim_mesh_" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    const fs::path path = dir_ / Name;
    std::ofstream(path, std::ios::binary) << Bytes;
    return path.string();
  }

  // A glTF document with one mesh of Vertices positions and the given 16-bit indices, in a
  // buffer file of its own.
  std::string WriteGltf(const std::string& Name, std::uint32_t Vertices,
                        const std::vector<std::uint16_t>& Indices,
                        const std::string& BufferUri = "mesh.bin") {
    std::string bytes(12 * Vertices, '\0');
    for (std::uint32_t v = 0; v < Vertices; ++v) {
      const float position[3] = {static_cast<float>(v % 7), static_cast<float>(v / 7), 0};
      std::memcpy(bytes.data() + 12 * v, position, sizeof position);
    }
    const std::size_t indexOffset = bytes.size();
    bytes.append(reinterpret_cast<const char*>(Indices.data()), 2 * Indices.size());
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    if (BufferUri == "mesh.bin") {
      Write("mesh.bin", bytes);
    }
    const float extent = static_cast<float>(Vertices);
    std::ostringstream json;
    json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
         << R"("nodes":[{"mesh":0}],"meshes":[{"name":"Strip","primitives":[{)"
         << R"("attributes":{"POSITION":0},"indices":1,"mode":4}]}],)"
         << R"("buffers":[{"uri":")" << BufferUri << R"(","byteLength":)" << bytes.size() << "}],"
         << R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" << 12 * Vertices << "},"
         << R"({"buffer":0,"byteOffset":)" << indexOffset << R"(,"byteLength":)"
         << 2 * Indices.size() << "}],"
         << R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" << Vertices
         << R"(,"type":"VEC3","min":[0,0,0],"max":[)" << extent << "," << extent << R"(,0]},)"
         << R"({"bufferView":1,"componentType":5123,"count":)" << Indices.size()
         << R"(,"type":"SCALAR"}]})";
    return Write(Name, json.str());
  }

  fs::path dir_;
};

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
                                 "f 5 6 7\nl 5 6\nf 5 7 6\nf 6 7 5\n");
  for (const char* policy : {"fifo", "lru"}) {
    const Result r = RunTool({"simulate", "--size", "3", "--policy", policy, path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Result first = RunTool({"simulate", "--size", "3", "--policy", policy}, "0 1 2 0 2 3");
    const Result second =
        RunTool({"simulate", "--size", "3", "--policy", policy}, "0 1 2 0 2 1 1 2 0");
    EXPECT_EQ(r.out, "mesh 1 'First'\n" + first.out + "\nmesh 2 'Second'\n" + second.out) << policy;
  }
}

TEST_F(MeshFileTest, AGltfMeshKeepsItsOwnIndexBuffer) {
  // A fan of 12 triangles, then the same triangles in reverse: its index buffer as stored.
  std::vector<std::uint16_t> indices;
  for (std::uint16_t t = 1; t <= 12; ++t) {
    indices.insert(indices.end(), {0, t, static_cast<std::uint16_t>(t + 1)});
  }
  for (std::uint16_t t = 12; t >= 1; --t) {
    indices.insert(indices.end(), {0, t, static_cast<std::uint16_t>(t + 1)});
  }
  const std::string path = WriteGltf("fan.gltf", 14, indices);
  const std::vector<std::uint32_t> wide(indices.begin(), indices.end());
  for (const std::vector<std::string>& policy :
       {std::vector<std::string>{"--size", "4"},
        std::vector<std::string>{"--size", "4", "--policy", "lru"},
        std::vector<std::string>{"--policy", "batch:12,whole=30"}}) {
    std::vector<std::string> args = {"simulate"};
    args.insert(args.end(), policy.begin(), policy.end());
    std::vector<std::string> onFile = args;
    onFile.push_back(path);
    const Result r = RunTool(onFile);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mesh 1 'Strip'\n" + RunTool(args, Join(wide)).out) << policy.back();
  }
}

TEST_F(MeshFileTest, BrokenAndHostileFilesGiveOneMessageAndStatus2) {
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  const std::string fifo = (dir_ / "fifo.obj").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifoBuffer = (dir_ / "buffer.fifo").string();
  ASSERT_EQ(::mkfifo(fifoBuffer.c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.gltf");
  const Case cases[] = {
      {"missing", (dir_ / "none.obj").string(), "cannot open"},
      {"directory", (dir_ / "folder.gltf").string(), "not a regular file"},
      {"fifo", fifo, "not a regular file"},
      {"vertex out of range", Write("range.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 9\n"), "'"},
      {"not json", Write("text.gltf", "solid cube\nfacet normal 0 0 1\n"), "not a glTF file"},
      {"truncated binary", Write("cut.glb", std::string("glTF\2\0\0\0", 8)), "'"},
      {"json, not glTF", Write("empty.gltf", "{}"), "'"},
      {"buffer is a fifo", WriteGltf("fifo.gltf", 3, {0, 1, 2}, "buffer.fifo"), "'"},
      {"buffer is a device", WriteGltf("zero.gltf", 3, {0, 1, 2}, "/dev/zero"), "'"},
      {"no mesh", Write("nothing.obj", "# nothing\nv 0 0 0\n"), "'"},
  };
  for (const Case& c : cases) {
    const Result r = RunTool({"simulate", "--size", "8", c.path});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // One line of vcachesim's own, nothing from the library's log.
    EXPECT_THAT(r.err, MatchesRegex("vcachesim: [^\n]*\n")) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
  }
}

TEST(MeshFormatTest, ComesFromTheExtension) {
  using vcachesim::MeshFormat;
  EXPECT_EQ(vcachesim::MeshFormatOf("a/b.obj"), MeshFormat::Obj);
  EXPECT_EQ(vcachesim::MeshFormatOf("B.GLTF"), MeshFormat::Gltf);
  EXPECT_EQ(vcachesim::MeshFormatOf("x.glb"), MeshFormat::Gltf);
  EXPECT_EQ(vcachesim::MeshFormatOf("indices.txt"), MeshFormat::None);
  EXPECT_EQ(vcachesim::MeshFormatOf("obj"), MeshFormat::None);
  EXPECT_EQ(vcachesim::MeshFormatOf(".obj"), MeshFormat::None);
  EXPECT_EQ(vcachesim::MeshFormatOf("dir.obj/list"), MeshFormat::None);
}

}  // namespace
