// The meshes of --mesh and of the window's Measure mesh, read and checked before anything is
// drawn: a file that cannot be read or a mesh that cannot be drawn as given is refused with
// the file and the reason, and one too large for the adapter once its limits are known.

#include "states/MeshInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TemporaryFolder.h"

using testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Adds nothing to its base; it gives the tests their suite name and, through the base, Write and
// dir_ for making input files.
class MeshInputTest : public ardentis::fakes::TemporaryFolderTest {
 protected:
};

TEST_F(MeshInputTest, ReadsEveryMeshOfTheFileAsItIsWritten) {
  const std::string path = Write("two.obj",
                                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                 "o a\nf 1 2 3 4\no b\nf 4 3 2\n");
  const TMeshInput input = ReadMeshInput(path);
  EXPECT_EQ(input.Path, path);
  EXPECT_EQ(input.Format, ardentis::meshes::MeshFormat::Obj);
  ASSERT_EQ(input.Contents.meshes.size(), 2u);
  EXPECT_EQ(input.Contents.meshes[0].name, "a");
  // The face numbers in the file count from 1 and the indices from 0. The quad 1 2 3 4 is split as
  // a fan around its first corner: 0 1 2, then 0 2 3.
  EXPECT_EQ(input.Contents.meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  // Kept for writing a tuned order back.
  EXPECT_THAT(input.Bytes, HasSubstr("f 4 3 2\n"));
}

TEST_F(MeshInputTest, RefusesWhatCannotBeDrawnAsGivenNamingTheFileAndTheReason) {
  // Must exist before the table's path to it is read below. It bears a mesh file's extension, so
  // the name alone gives no cause to refuse it.
  fs::create_directories(dir_ / "folder.obj");
  // Building the table writes the files, so all of them are there before the first case runs. In
  // range.obj the face on the fourth line names vertex 4 where only three are defined.
  const struct {
    const char* what;
    std::string path;
    const char* reason;
  } cases[] = {
      {"a missing file", (dir_ / "missing.txt").string(), "No such file or directory"},
      {"a folder", (dir_ / "folder.obj").string(), "it is a directory"},
      {"an index out of range", Write("range.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n"),
       "line 4"},
      {"a partial triangle", Write("partial.txt", "0 1 2 3\n"), "not a multiple of 3"},
      {"an index list without triangles", Write("empty.txt", ""), "mesh 1 has no triangles"},
      {"a file of vertices alone", Write("points.obj", "v 0 0 0\nv 1 0 0\n"), "no triangle mesh"},
      {"a file of lines alone", Write("lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n"),
       "only points or lines"},
      {"no index list", Write("words.txt", "0 1 two\n"), "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadMeshInput(c.path);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "read";
    } catch (const TMeshInputError& refused) {
      EXPECT_EQ(refused.Path(), c.path);
      EXPECT_THAT(refused.Reason(), HasSubstr(c.reason));
      EXPECT_THAT(refused.what(), HasSubstr("'" + c.path + "': "));
    }
  }
}

TEST_F(MeshInputTest, RefusesAMeshTooLargeForTheAdapterAndTakesOneThatFits) {
  const TMeshInput input = ReadMeshInput(Write("wide.txt", "0 1 2\n2 1 65536\n"));
  D3DCAPS8 caps{};
  caps.MaxPrimitiveCount = 2;
  caps.MaxVertexIndex = 65536;
  // Both limits are inclusive: two triangles pass a limit of 2, and index 65536 passes a highest
  // index of 65536.
  EXPECT_NO_THROW(CheckMeshFitsDevice(input, caps));
  const struct {
    const char* what;
    DWORD maxPrimitiveCount;
    DWORD maxVertexIndex;
    const char* reason;
  } cases[] = {
      {"too many vertices", 2, 0xFFFF,
       "mesh 1 uses vertex index 65536, above the adapter's "
       "highest (65535)"},
      {"too many triangles", 1, 0xFFFFFF,
       "mesh 1 has 2 triangles, more than the adapter draws "
       "at once (1)"},
  };
  // Each case puts one limit just below what the mesh needs, 65535 under 65536 or 1 under 2, and
  // leaves the other sufficient, so only one reason can apply.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    caps.MaxPrimitiveCount = c.maxPrimitiveCount;
    caps.MaxVertexIndex = c.maxVertexIndex;
    try {
      CheckMeshFitsDevice(input, caps);
      ADD_FAILURE() << "taken";
    } catch (const TMeshInputError& refused) {
      EXPECT_EQ(refused.Path(), input.Path);
      // Compared whole, unlike the read errors above, so the mesh number and both figures must
      // match.
      EXPECT_EQ(refused.Reason(), c.reason);
    }
  }
}

}  // namespace
