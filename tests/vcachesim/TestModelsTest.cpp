// vcachesim over the OBJ and glTF 2.0 models Debian ships for assimp's own tests: the valid
// ones give the counts (accesses/misses of a FIFO cache of 16, per mesh in the file's order)
// they gave when vcachesim read them through assimp, and those that name a vertex they do not
// have are refused, naming the index.
//
// Counts that changed, and why: concave_polygon.obj and space_in_material_name.obj (a
// polygon is cut into a fan from its first corner, where assimp cut ears), regr01.obj and
// spider.obj (corners are joined by their numbers; assimp joined equal vertex values).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "RunTool.h"
#include "support/NeedsPackage.h"

namespace {

constexpr char kModels[] = "/usr/share/assimp/models/";

// "A/M A/M ...": accesses and misses of each mesh, in order.
std::string Counts(const std::string& out) {
  std::string counts;
  const std::regex line("accesses ([0-9]+)\nhits [0-9]+\nmisses ([0-9]+)\n");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    counts += (counts.empty() ? "" : " ") + (*it)[1].str() + "/" + (*it)[2].str();
  }
  return counts;
}

TEST(TestModelsTest, GiveTheCountsTheyGaveBefore) {
  ARDENTIS_NEED_PACKAGE(std::filesystem::exists(kModels), "assimp-testmodels",
                        "assimp's test models");
  struct Model {
    const char* path;
    const char* counts;
  };
  const Model models[] = {
      {"OBJ/WusonOBJ.obj", "11196/5272"},
      {"OBJ/box.obj", "36/8"},
      {"OBJ/box_longline.obj", "2832/8"},
      {"OBJ/box_mat_with_spaces.obj", "36/8"},
      {"OBJ/box_without_lineending.obj", "36/8"},
      {"OBJ/cube_mtllib_after_g.obj", "36/24"},
      {"OBJ/cube_usemtl.obj", "6/4 9/7 12/10 9/7"},
      {"OBJ/cube_with_vertexcolors.obj", "36/24"},
      {"OBJ/cube_with_vertexcolors_uni.obj", "36/24"},
      {"OBJ/empty_mat.obj", "768/456"},
      {"OBJ/multiple_spaces.obj", "3/3"},
      {"OBJ/number_formats.obj", "3/3"},
      {"OBJ/regr_3429812.obj", "6/4 3/3 3/3"},
      {"OBJ/testmixed.obj", "36/8"},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
       "8250/2927 5034/1781 936/301 1845/744 6489/2045 9267/3125 4839/1538 123/45 123/45 4842/1716 "
       "987/300 2145/669 1566/436 1359/359 1032/357 288/98 1266/390 5787/1812 8964/2923 10167/3268 "
       "10125/3295 21150/6483 1359/404 684/248 5889/1834 20607/6383 573/194 32934/9998 33420/9991 "
       "17691/5505 3903/1499 960/341 423/145 2163/749"},
      {"glTF2/BoxBadNormals-glTF-Binary/BoxBadNormals.glb", "36/24"},
      {"glTF2/BoxTexcoords-glTF/boxTexcoords.gltf", "36/24"},
      {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "36/24"},
      {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", "36/24"},
      {"glTF2/BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf", "36/24"},
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "36/24"},
      {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "36/24"},
      {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf",
       "6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 "
       "6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 6180/2169 "
       "12/8 12/8 12/8 12/8 12/8 12/8 12/8 12/8 12/8"},
      {"glTF2/cameras/Cameras.gltf", "6/4"},
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_06.gltf", "6/6"},
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_13.gltf", "6/4"},
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_14.gltf", "6/4"},
      {"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_15.gltf", "6/4"},
      {"glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", "36/24"},
      {"glTF2/simple_skin/simple_skin.gltf", "24/10"},
      {"glTF2/textureTransform/TextureTransformTest.gltf", "6/4 6/4 6/4 6/4 6/4 6/4 6/4 6/4 6/4"},
  };
  for (const Model& model : models) {
    const vcachesim::tests::Result r =
        vcachesim::tests::RunTool({"simulate", "--size", "16", kModels + std::string(model.path)});
    EXPECT_EQ(r.status, 0) << model.path << ": " << r.err;
    EXPECT_EQ(Counts(r.out), model.counts) << model.path;
  }
}

TEST(TestModelsTest, IndicesOutOfRangeAreRefusedByName) {
  ARDENTIS_NEED_PACKAGE(std::filesystem::exists(kModels), "assimp-testmodels",
                        "assimp's test models");
  struct Model {
    const char* path;
    const char* message;
  };
  const Model models[] = {
      {"glTF2/IndexOutOfRange/IndexOutOfRange.gltf",
       "mesh 1 'Mesh': index 255 at position 0 is past its 24 vertices\n"},
      {"glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf",
       "mesh 1 'Mesh': index 65535 at position 0 is past its 24 vertices\n"},
  };
  for (const Model& model : models) {
    const std::string path = kModels + std::string(model.path);
    const vcachesim::tests::Result r =
        vcachesim::tests::RunTool({"simulate", "--size", "16", path});
    EXPECT_EQ(r.status, 2) << model.path;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vcachesim: cannot read '" + path + "': " + model.message);
  }
}

}  // namespace
