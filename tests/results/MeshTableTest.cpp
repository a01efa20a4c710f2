// The measured meshes' table: a row per mesh and layout, counts that could not be made as
// "-", the ratios to three places and the tuned column only when tuned.

#include "results/MeshTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ardentis::analysis::MeshCounts;

// Leaves the counts of both layouts unset, which the table shows as dashes; tests fill in the ones
// they need.
MeshCounts Mesh(const char* file, std::uint32_t number, const char* name, std::uint64_t triangles,
                std::uint64_t distinct) {
  MeshCounts mesh;
  mesh.file = file;
  mesh.mesh = number;
  mesh.name = name;
  mesh.triangles = triangles;
  mesh.indices = 3 * triangles;
  mesh.distinct = distinct;
  return mesh;
}

std::vector<MeshCounts> Meshes() {
  // The line end in the name is deliberate: the table writes it as \x0A, so a name cannot break
  // its row in two.
  MeshCounts box = Mesh("box.obj", 2, "lid\n", 12, 8);
  // ACMR divides the shaded vertices by the triangles and ATVR by the distinct vertices: 10 / 12 =
  // 0.833 and 10 / 8 = 1.250. The shared layout gives 12 / 12 and 12 / 8.
  box.own = {.shaded = 10, .predicted = 10, .tuned = 8};
  box.shared = {.shaded = 12, .predicted = std::nullopt, .tuned = 9};
  return {box};
}

TEST(MeshTable, OneRowPerMeshAndLayoutWithItsRatios) {
  EXPECT_EQ(
      MeshTableText(MeshTable(Meshes(), false)),
      "file     mesh  name     layout  triangles  distinct  shaded  predicted   ACMR   ATVR\n"
      "box.obj     2  lid\\x0A  own            12         8      10         10  0.833  1.250\n"
      "box.obj     2  lid\\x0A  shared         12         8      12          -  1.000  1.500\n");
}

TEST(MeshTable, TheTunedColumnComesWithTuning) {
  const TMeshTable table = MeshTable(Meshes(), true);
  // Ten columns without tuning. The extra one stands at index 8, after the prediction and before
  // the two ratios.
  ASSERT_EQ(table.Header.size(), 11u);
  EXPECT_EQ(table.Header[8], "tuned");
  EXPECT_EQ(table.Rows[0][8], "8");
  EXPECT_EQ(table.Rows[1][8], "9");
}

TEST(MeshTable, NothingCountedReadsAsDashes) {
  const std::vector<MeshCounts> uncounted = {Mesh("a.txt", 1, "", 1, 3)};
  const TMeshTable table = MeshTable(uncounted, true);
  // The columns before index 6 describe the mesh itself and are known without counting. From the
  // shaded count on, everything depends on a count, the ratios too.
  for (std::size_t column = 6; column < table.Header.size(); ++column) {
    EXPECT_EQ(table.Rows[0][column], "-") << table.Header[column];
  }
  // Without meshes there is no header line either.
  EXPECT_EQ(MeshTableText(MeshTable({}, false)), "");
}

}  // namespace
