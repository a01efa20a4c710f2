// A whole detection in batch mode on the OpenGL adapter, run as a user runs it: the report
// names the renderer and says that the driver answers no vertex-cache request.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/BatchRun.h"
#include "platform/d3d8/gl/GlTestSupport.h"

namespace {

using ardentis::e2e::BlockLines;
using ardentis::e2e::ProgramInstall;
using ardentis::e2e::ProgramRun;
using ardentis::e2e::ReadFile;
using ardentis::e2e::SectionLines;

TEST(GlBatchRun, DetectsOnTheOpenGlAdapterAndReportsTheDriversMissingQuery) {
  ARDENTIS_REQUIRE_GL();
  D3DADAPTER_IDENTIFIER8 identifier{};
  {
    auto direct3d = ardentis::d3d8::ComPtr<IDirect3D8>::Adopt(ardentis::d3d8::CreateDirect3D(
        ardentis::d3d8::harness::OnlyAdapter(ardentis::d3d8::AdapterKind::Gl)));
    ASSERT_EQ(direct3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
  }
  ProgramInstall install;
  const ProgramRun run =
      install.Run({"--batch", "--timeout", "600"}, {{"ARDENTIS_ADAPTERS", "gl"},
                                                    {"ARDENTIS_CLOCK", std::nullopt},
                                                    {"QT_QPA_PLATFORM", "offscreen"},
                                                    {"DISPLAY", std::nullopt},
                                                    {"WAYLAND_DISPLAY", std::nullopt}});
  std::printf("[ batch run ] %.1f s\n%s", run.Seconds, run.Out.c_str());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(install.ReportFile()), run.Out);
  const std::vector<std::string> lines = BlockLines(run.Out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], std::string("=== Videocard: ") + identifier.Description);
  EXPECT_EQ(lines[3], std::string("Driver: ") + identifier.Driver);
  EXPECT_EQ(SectionLines(lines, "--> Driver reports about vertex cache <--"),
            std::vector<std::string>{" Driver doesn't support Vertex Cache requests."});
  // What is detected depends on the device; the section is there.
  EXPECT_FALSE(SectionLines(lines, "--> Detected vertex cache <--").empty());
}

}  // namespace
