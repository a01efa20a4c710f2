// The tuned order counted on the machine's OpenGL driver: for a few meshes, tuned for
// llvmpipe's reuse, the shaded vertices of meshopt_optimizeVertexCache's order and of the
// chosen one as the model scores them and as the driver counts them (bench/probes/glprobe),
// in both layouts: own (the index buffer holds the draw) and shared (the buffer goes on).
//
//   tune_llvmpipe GLPROBE [MESH_FILTER]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TuneMeshes.h"
#include "reuse/ModelRun.h"
#include "reuse/ReuseModel.h"
#include "tune/Tuner.h"

namespace {

constexpr char kLlvmpipe[] =
    "own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range,cache=direct:256";

// One line per draw for glprobe: "DRAW <buffer indices> <16|32> <start> <count> i0 i1 ...".
void WriteDraw(std::ofstream& out, const std::vector<std::uint32_t>& indices, bool shared) {
  const std::size_t count = indices.size();
  // A shared draw's buffer goes on well past it, as the counted analysis lays it out.
  const std::size_t buffer = shared ? std::max<std::size_t>(196608, 2 * count) : count;
  const bool wide = *std::max_element(indices.begin(), indices.end()) > 65535;
  out << "DRAW " << buffer << ' ' << (wide ? 32 : 16) << " 0 " << count;
  for (const std::uint32_t index : indices) {
    out << ' ' << index;
  }
  out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tune_llvmpipe GLPROBE [MESH_FILTER]\n");
    return 2;
  }
  const std::string filter = argc > 2 ? argv[2] : "";
  const auto model = *ardentis::reuse::ParseReuseModel(kLlvmpipe).model;
  const ardentis::tune::TuneTarget target = ardentis::tune::TargetFor(model);
  const auto& pair = std::get<ardentis::reuse::LayoutConfig>(model);
  auto asModel = [](const ardentis::reuse::SingleLayoutModel& single) {
    return std::visit([](const auto& config) { return ardentis::reuse::ReuseModel(config); },
                      single);
  };

  struct Row {
    std::string mesh, order;
    std::uint64_t modelOwn, modelShared;
  };
  std::vector<Row> rows;
  const std::string draws = "/tmp/tune_llvmpipe_draws.txt";
  std::ofstream out(draws);
  for (const tune_bench::TestMesh& mesh : tune_bench::MeshSet()) {
    const bool chosenMesh = filter.empty() ? mesh.indices.size() > 30000 &&
                                                 mesh.name.find("meshopt") == std::string::npos
                                           : mesh.name.find(filter) != std::string::npos;
    if (!chosenMesh) {
      continue;
    }
    const auto result = ardentis::tune::Tune({mesh.indices, mesh.vertices, {}}, target);
    for (const auto* candidate : {&result.candidates[1], &result.Chosen()}) {
      rows.push_back(
          {mesh.name, candidate->name,
           ardentis::reuse::CountDraw(asModel(pair.own), candidate->indices, true).shaded,
           ardentis::reuse::CountDraw(asModel(pair.shared), candidate->indices, false).shaded});
      WriteDraw(out, candidate->indices, false);
      WriteDraw(out, candidate->indices, true);
    }
  }
  out.close();
  const std::string counts = "/tmp/tune_llvmpipe_counts.txt";
  if (std::system(
          (std::string(argv[1]) + " < " + draws + " > " + counts + " 2>/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "tune_llvmpipe: %s failed\n", argv[1]);
    return 1;
  }
  std::ifstream in(counts);
  std::printf("%-28s %-30s %9s %9s %9s %9s\n", "mesh", "order", "model own", "llvmpipe",
              "model shr", "llvmpipe");
  int mismatches = 0;
  for (const Row& row : rows) {
    std::uint64_t own = 0, shared = 0;
    in >> own >> shared;
    mismatches += own != row.modelOwn || shared != row.modelShared;
    std::printf("%-28s %-30s %9llu %9llu %9llu %9llu\n", row.mesh.c_str(), row.order.c_str(),
                static_cast<unsigned long long>(row.modelOwn), static_cast<unsigned long long>(own),
                static_cast<unsigned long long>(row.modelShared),
                static_cast<unsigned long long>(shared));
  }
  std::printf("%d of %zu orders counted otherwise than the model says\n", mismatches, rows.size());
  return mismatches == 0 ? 0 : 1;
}
