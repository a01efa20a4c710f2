// A whole detection in batch mode on the OpenGL adapter, run as a user runs it: the report
// names the renderer and says that the driver answers no vertex-cache request, and the JSON
// document holds the counted analysis (batch reuse on llvmpipe).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/BatchRun.h"
#include "platform/d3d8/gl/EglContext.h"
#include "platform/d3d8/gl/GlTestSupport.h"
#include "support/ReuseJsonSchema.h"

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
  const std::filesystem::path json = install.Root() / "reuse.json";
  const ProgramRun run = install.Run({"--batch", "--timeout", "600", "--json", json.string()},
                                     {{"ARDENTIS_ADAPTERS", "gl"},
                                      {"ARDENTIS_CLOCK", std::nullopt},
                                      {"QT_QPA_PLATFORM", "offscreen"},
                                      {"DISPLAY", std::nullopt},
                                      {"WAYLAND_DISPLAY", std::nullopt}});
  std::printf("[ batch run ] %.1f s\n%s", run.Seconds, run.Out.c_str());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(install.ReportFile()), ardentis::e2e::WithCrLf(run.Out));
  const std::vector<std::string> lines = BlockLines(run.Out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], std::string("=== Videocard: ") + identifier.Description);
  EXPECT_EQ(lines[3], std::string("Driver: ") + identifier.Driver);
  EXPECT_EQ(SectionLines(lines, "--> Driver reports about vertex cache <--"),
            std::vector<std::string>{" Driver doesn't support Vertex Cache requests."});
  // What is detected depends on the device; the section is there.
  EXPECT_FALSE(SectionLines(lines, "--> Detected vertex cache <--").empty());
  // The counts say what the timing cannot: a line of its own where counting is not available.
  EXPECT_FALSE(SectionLines(lines, "--> Counted vertex reuse <--").empty());

  const std::string text = ReadFile(json);
  EXPECT_REUSE_JSON_VALID(text);
  const nlohmann::json document = nlohmann::json::parse(text);
  EXPECT_EQ(document.at("clock"), "real");
  EXPECT_EQ(document.at("adapter").at("description"), identifier.Description);
  const nlohmann::json& counted = document.at("counted");
  std::printf("[ counted ] %s\n", counted.dump().substr(0, 400).c_str());
  if (!ardentis::d3d8::gl::FindGlDisplays()[0].info.pipelineStatistics) {
    EXPECT_EQ(counted.at("kind"), "unavailable");
    return;
  }
  EXPECT_EQ(counted.at("available"), true);
  if (std::string(identifier.Description).find("llvmpipe") != std::string::npos) {
    EXPECT_EQ(counted.at("kind"), "batch");
    EXPECT_TRUE(counted.at("batch_indices").is_number());
    EXPECT_TRUE(counted.at("cache_size").is_null());
    // The profile was checked on every validation mesh in both layouts.
    EXPECT_EQ(counted.at("validation").size(), 24u);
    EXPECT_TRUE(counted.at("max_error").is_number());
  }
}

}  // namespace
