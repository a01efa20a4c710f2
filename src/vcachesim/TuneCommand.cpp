/*
 * Takes one mesh file from reading to exit code. TuneMeshFile reads the file, lets the tuner's
 * checks and the output paths refuse it early, then tunes each mesh in turn, printing its table
 * and collecting its JSON entry and chosen indices. The output is rebuilt from the original bytes
 * and those indices, and the mesh is saved before the optional JSON document. Refusals leave as
 * InputError, while a failed write is printed to Err and returned as kExitFailure.
 */
#include "vcachesim/TuneCommand.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>
#include <set>

#include "meshes/MeshFile.h"
#include "platform/win/OutputFile.h"
#include "reuse/ReuseModel.h"
#include "tune/TunedFile.h"
#include "tune/Tuner.h"
#include "vcachesim/Commands.h"
#include "vcachesim/Messages.h"

namespace vcachesim {

namespace {

using ardentis::tune::TuneResult;

// Counts the vertices that the indices refer to, so vertices no triangle uses are left out: {0, 1,
// 2, 2, 1, 3} gives 4.
std::uint64_t DistinctVertices(const std::vector<std::uint32_t>& Indices) {
  return std::set<std::uint32_t>(Indices.begin(), Indices.end()).size();
}

std::string Seconds(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", Value);
  return text;
}

// Text as wide as the column or wider comes back whole, which shifts the row instead of cutting a
// name; the early return also keeps the unsigned subtraction below from wrapping.
std::string Padded(std::string Text, std::size_t Width, bool Right) {
  if (Text.size() >= Width) {
    return Text;
  }
  const std::string pad(Width - Text.size(), ' ');
  return Right ? pad + Text : Text + pad;
}

void WriteTable(std::ostream& Out, const ardentis::meshes::Mesh& Mesh, const TuneResult& Result,
                std::uint64_t Distinct) {
  const std::uint64_t triangles = Mesh.indices.size() / 3;
  Out << "mesh " << Mesh.number << ' ' << Quoted(Mesh.name, 200) << ": " << triangles
      << " triangles, " << Distinct << " vertices\n";
  // Nine is the length of the heading "candidate", so the column fits the heading even when the
  // names are shorter.
  std::size_t width = 9;
  for (const auto& candidate : Result.candidates) {
    width = std::max(width, candidate.name.size());
  }
  Out << "  " << Padded("candidate", width, false) << "  " << Padded("shaded", 10, true) << "  "
      << Padded("acmr", 7, true) << "  " << Padded("atvr", 7, true) << "  "
      << Padded("seconds", 8, true) << '\n';
  for (std::size_t c = 0; c < Result.candidates.size(); ++c) {
    const auto& candidate = Result.candidates[c];
    Out << (c == Result.chosen ? "* " : "  ") << Padded(candidate.name, width, false) << "  "
        << Padded(std::to_string(candidate.shaded), 10, true) << "  "
        << Padded(FormatAcmr(candidate.shaded, triangles), 7, true) << "  "
        << Padded(FormatRatio(candidate.shaded, Distinct), 7, true) << "  "
        << Padded(Seconds(candidate.seconds), 8, true) << '\n';
  }
}

nlohmann::json MeshDocument(const ardentis::meshes::Mesh& Mesh, const TuneResult& Result,
                            std::uint64_t Distinct) {
  const std::uint64_t triangles = Mesh.indices.size() / 3;
  nlohmann::json candidates = nlohmann::json::array();
  for (std::size_t c = 0; c < Result.candidates.size(); ++c) {
    const auto& candidate = Result.candidates[c];
    // Both ratios go through the table's text and back, so the document shows the same rounded
    // numbers as the table; the seconds are not rounded. std::stod throws on text that does not
    // start with a number, so the formatters must return numbers here.
    candidates.push_back({{"name", candidate.name},
                          {"shaded", candidate.shaded},
                          {"acmr", std::stod(FormatAcmr(candidate.shaded, triangles))},
                          {"atvr", std::stod(FormatRatio(candidate.shaded, Distinct))},
                          {"seconds", candidate.seconds},
                          {"chosen", c == Result.chosen}});
  }
  return {{"number", Mesh.number}, {"name", Mesh.name},        {"triangles", triangles},
          {"vertices", Distinct},  {"candidates", candidates}, {"chosen", Result.Chosen().name}};
}

void RequireWritable(const std::string& Path, const char* What) {
  if (const auto problem =
          ardentis::platform::OutputFileProblem(Path, ardentis::platform::OutputUse::Replace)) {
    throw InputError(std::string("cannot write the ") + What + " " + QuotedPath(Path) + ": " +
                     *problem);
  }
}

}  // namespace

int TuneMeshFile(const TuneRequest& Request, std::ostream& Out, std::ostream& Err) {
  const ardentis::meshes::MeshFormat format = ardentis::meshes::MeshFormatOf(Request.mesh);
  // The raw bytes are kept beside the parsed meshes, because the checks, the face lookup and the
  // rewrite need both.
  std::string bytes;
  ardentis::meshes::MeshFile file;
  try {
    file = ardentis::meshes::ReadMeshFile(Request.mesh, format, &bytes);
  } catch (const ardentis::meshes::MeshError& error) {
    throw InputError(DescribeMeshError(error));
  }
  if (file.meshes.empty()) {
    throw InputError(QuotedPath(Request.mesh) + " holds no triangle mesh");
  }
  try {
    ardentis::tune::CheckTunable(format, bytes, file);
    ardentis::tune::CheckTunedOutput(format, bytes, file, Request.mesh, Request.output);
  } catch (const ardentis::tune::NotTunable& refused) {
    throw InputError("cannot tune " + QuotedPath(Request.mesh) + ": " + refused.what() +
                     "; nothing written");
  }
  // Refused before the work, not after it.
  RequireWritable(Request.output, "tuned mesh");
  if (Request.json) {
    RequireWritable(*Request.json, "JSON document");
  }

  // One index order per mesh, in file order: tuned[i] belongs to file.meshes[i].
  std::vector<std::vector<std::uint32_t>> tuned;
  nlohmann::json meshes = nlohmann::json::array();
  for (const ardentis::meshes::Mesh& mesh : file.meshes) {
    const std::vector<std::uint32_t> faceOf = ardentis::tune::FacesOf(format, bytes, mesh);
    const std::uint64_t triangles = mesh.indices.size() / 3;
    ardentis::tune::Progress progress;
    // Below the threshold progress stays unset. The callback captures loop variables by reference,
    // so it must not be kept past this iteration.
    if (triangles >= kTuneProgressTriangles) {
      progress = [&](std::string_view candidate) {
        Err << "vcachesim: mesh " << mesh.number << " (" << triangles
            << " triangles): " << candidate << "...\n"
            << std::flush;
      };
    }
    const TuneResult result =
        ardentis::tune::Tune({mesh.indices, mesh.vertexCount, faceOf}, Request.target,
                             ardentis::tune::SteadySeconds, progress);
    const std::uint64_t distinct = DistinctVertices(mesh.indices);
    // tuned grows at the end of the iteration, so it is empty only for the first mesh, and the
    // blank line falls between tables.
    Out << (tuned.empty() ? "" : "\n");
    WriteTable(Out, mesh, result, distinct);
    meshes.push_back(MeshDocument(mesh, result, distinct));
    tuned.push_back(result.Chosen().indices);
  }

  ardentis::tune::TunedOutput written;
  try {
    // The rewrite can still refuse, after the tables have been printed. It comes before both
    // writes, so the message's "nothing written" holds.
    written = ardentis::tune::RewriteTunedFile(format, bytes, file, tuned, Request.mesh);
  } catch (const ardentis::tune::NotTunable& refused) {
    throw InputError("cannot tune " + QuotedPath(Request.mesh) + ": " + refused.what() +
                     "; nothing written");
  }
  // The mesh goes first: if the JSON write below fails, the tuned mesh is already in place and the
  // command still returns kExitFailure.
  if (const std::string error = ardentis::tune::WriteTunedOutput(Request.output, written);
      !error.empty()) {
    Err << "vcachesim: " << error << '\n';
    return kExitFailure;
  }
  if (Request.json) {
    nlohmann::json layouts = nlohmann::json::array();
    for (const auto& scored : Request.target.layouts) {
      layouts.push_back({{"layout", ardentis::reuse::IndexLayoutName(scored.layout)},
                         {"model", ardentis::reuse::FormatReuseModel(scored.model)}});
    }
    const nlohmann::json document = {{"mesh", Request.mesh},
                                     {"output", Request.output},
                                     {"layouts", layouts},
                                     {"meshes", meshes}};
    if (const std::string error =
            ardentis::platform::WriteOutputFile(*Request.json, document.dump(2) + "\n");
        !error.empty()) {
      Err << "vcachesim: " << error << '\n';
      return kExitFailure;
    }
  }
  return kExitOk;
}

}  // namespace vcachesim
