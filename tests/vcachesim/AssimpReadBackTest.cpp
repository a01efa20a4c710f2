// A tuned file as another program reads it: assimp (which the program itself no longer uses)
// reads the input and the tuned file, and finds the same scene: the same meshes, materials
// and nodes, the same vertices, and the same triangles, each as its corners' values in its
// own winding, only their order changed.

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/Base64.h"
#include "support/GltfFixture.h"
#include "support/GridMesh.h"
#include "support/NeedsPackage.h"
#include "support/TemporaryFolder.h"
#include "vcachesim/RunTool.h"

namespace {

namespace fs = std::filesystem;
using ardentis::fakes::GltfFixture;
using vcachesim::tests::RunTool;

constexpr char kModels[] = "/usr/share/assimp/models/";

// A corner by every value assimp gives it.
using Corner = std::vector<float>;
using Triangle = std::array<Corner, 3>;

Corner CornerOf(const aiMesh& mesh, unsigned v) {
  Corner corner = {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z};
  if (mesh.HasNormals()) {
    corner.insert(corner.end(), {mesh.mNormals[v].x, mesh.mNormals[v].y, mesh.mNormals[v].z});
  }
  for (unsigned set = 0; mesh.HasTextureCoords(set); ++set) {
    corner.insert(corner.end(), {mesh.mTextureCoords[set][v].x, mesh.mTextureCoords[set][v].y});
  }
  return corner;
}

// The mesh's triangles, each rotated to start at its least corner (the winding kept), sorted.
std::vector<Triangle> Triangles(const aiMesh& mesh) {
  std::vector<Triangle> triangles;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    EXPECT_EQ(face.mNumIndices, 3u);
    Triangle t = {CornerOf(mesh, face.mIndices[0]), CornerOf(mesh, face.mIndices[1]),
                  CornerOf(mesh, face.mIndices[2])};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    triangles.push_back(t);
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

std::vector<std::string> NodeNames(const aiNode* node) {
  std::vector<std::string> names = {node->mName.C_Str()};
  for (unsigned c = 0; c < node->mNumChildren; ++c) {
    const auto below = NodeNames(node->mChildren[c]);
    names.insert(names.end(), below.begin(), below.end());
  }
  return names;
}

// Checks that the two files read as the same scene, and says whether any triangle moved.
bool SameScene(const std::string& before, const std::string& after, bool sameVertexOrder) {
  Assimp::Importer first, second;
  const aiScene* a = first.ReadFile(before, aiProcess_Triangulate);
  const aiScene* b = second.ReadFile(after, aiProcess_Triangulate);
  EXPECT_NE(a, nullptr) << first.GetErrorString();
  EXPECT_NE(b, nullptr) << second.GetErrorString();
  if (a == nullptr || b == nullptr) {
    return false;
  }
  EXPECT_EQ(NodeNames(b->mRootNode), NodeNames(a->mRootNode));
  EXPECT_EQ(b->mNumMaterials, a->mNumMaterials);
  for (unsigned m = 0; m < std::min(a->mNumMaterials, b->mNumMaterials); ++m) {
    EXPECT_STREQ(b->mMaterials[m]->GetName().C_Str(), a->mMaterials[m]->GetName().C_Str());
  }
  EXPECT_EQ(b->mNumMeshes, a->mNumMeshes);
  bool moved = false;
  for (unsigned m = 0; m < std::min(a->mNumMeshes, b->mNumMeshes); ++m) {
    SCOPED_TRACE("mesh " + std::to_string(m));
    const aiMesh& x = *a->mMeshes[m];
    const aiMesh& y = *b->mMeshes[m];
    EXPECT_STREQ(y.mName.C_Str(), x.mName.C_Str());
    EXPECT_EQ(y.mMaterialIndex, x.mMaterialIndex);
    EXPECT_EQ(y.mNumVertices, x.mNumVertices);
    EXPECT_EQ(y.mNumFaces, x.mNumFaces);
    if (sameVertexOrder && y.mNumVertices == x.mNumVertices) {
      for (unsigned v = 0; v < x.mNumVertices; ++v) {
        EXPECT_EQ(CornerOf(y, v), CornerOf(x, v)) << "vertex " << v;
      }
    }
    EXPECT_EQ(Triangles(y), Triangles(x));
    for (unsigned f = 0; f < std::min(x.mNumFaces, y.mNumFaces) && !moved; ++f) {
      moved = CornerOf(x, x.mFaces[f].mIndices[0]) != CornerOf(y, y.mFaces[f].mIndices[0]);
    }
  }
  return moved;
}

// The fixture with the scene that assimp needs to read it.
GltfFixture WithScene(GltfFixture model) {
  model.doc["scene"] = 0;
  model.doc["scenes"] = {{{"nodes", {0}}}};
  model.doc["nodes"] = {{{"mesh", 0}, {"name", "grid"}}};
  return model;
}

class AssimpReadBackTest : public ardentis::fakes::TemporaryFolderTest {
 protected:
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
  }
};

TEST_F(AssimpReadBackTest, TheTunedFileIsTheSameSceneForObjGltfAndGlb) {
  ARDENTIS_NEED_PACKAGE(fs::exists(kModels), "assimp-testmodels", "assimp's test models");
  const std::vector<std::uint32_t> grid = ardentis::testmesh::ShuffledGridIndices(12, 12, 1);
  const GltfFixture external = WithScene(GltfFixture::Triangles(13 * 13, grid));
  Write("in/mesh.bin", external.bin);
  Write("out/mesh.bin", external.bin);  // replaced by the tuned one
  GltfFixture embedded = WithScene(GltfFixture::Triangles(13 * 13, grid, 5125));
  embedded.doc["buffers"][0]["uri"] =
      "data:application/octet-stream;base64," + ardentis::fakes::Base64(embedded.bin);
  fs::copy_file(fs::path(kModels) / "OBJ/WusonOBJ.obj", dir_ / "in/wuson.obj");
  fs::copy_file(fs::path(kModels) / "OBJ/cube_usemtl.obj", dir_ / "in/cube_usemtl.obj");
  fs::copy_file(fs::path(kModels) / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
                dir_ / "in/engine.glb");
  const struct {
    std::string name;
    bool sameVertexOrder;  // OBJ: assimp numbers the vertices in the order of the faces
    bool moves;            // the tuned order differs
  } cases[] = {
      {"wuson.obj", false, true},    {"cube_usemtl.obj", false, false},
      {"external.gltf", true, true}, {"embedded.gltf", true, true},
      {"grid.glb", true, true},      {"engine.glb", true, true},
  };
  Write("in/external.gltf", external.Gltf());
  Write("in/embedded.gltf", embedded.Gltf());
  Write("in/grid.glb", WithScene(GltfFixture::Triangles(13 * 13, grid, 5121)).Glb());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = (dir_ / "in" / c.name).string();
    const std::string out = (dir_ / "out" / c.name).string();
    const auto result = RunTool({"tune", "--policy", "batch:96,distinct=32", in, "-o", out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(SameScene(in, out, c.sameVertexOrder), c.moves);
  }
}

}  // namespace
