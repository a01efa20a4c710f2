// The mesh readers on a model of a million triangles, as OBJ and as GLB, beside the time
// `wc -c` takes to read the same file (through a pipe: on a file it only asks for the size): the
// readers are one pass over the bytes, so the ratio should be a small constant. Each read also runs
// in a process of its own that reports its peak memory, as a multiple of the file's size; two
// hostile files (every OBJ corner a vertex of its own, a glTF document of nothing but empty
// accessors) give the worst ratios.
//
//   build/bench/mesh_read_time [FOLDER]     (the models are written into FOLDER, default /tmp)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "meshes/MeshFile.h"
#include "support/GltfFixture.h"

namespace {

constexpr int kGrid = 708;  // (708 - 1)^2 * 2 = 999 698 triangles

std::uint64_t PeakBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      return std::stoull(line.substr(6)) * 1024;
    }
  }
  return 0;
}

void WriteObj(const std::string& path) {
  std::string text;
  for (int y = 0; y < kGrid; ++y) {
    for (int x = 0; x < kGrid; ++x) {
      text += "v " + std::to_string(x * 0.01) + " " + std::to_string(y * 0.01) + " 0\n";
      text += "vt " + std::to_string(x / double(kGrid)) + " " + std::to_string(y / double(kGrid)) +
              "\n";
    }
  }
  text += "vn 0 0 1\n";
  const auto corner = [](int x, int y) {
    const std::string n = std::to_string(y * kGrid + x + 1);
    return n + "/" + n + "/1";
  };
  for (int y = 0; y + 1 < kGrid; ++y) {
    for (int x = 0; x + 1 < kGrid; ++x) {
      text += "f " + corner(x, y) + " " + corner(x + 1, y) + " " + corner(x, y + 1) + "\n";
      text += "f " + corner(x + 1, y) + " " + corner(x + 1, y + 1) + " " + corner(x, y + 1) + "\n";
    }
  }
  std::ofstream(path, std::ios::binary) << text;
}

void WriteGlb(const std::string& path) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t y = 0; y + 1 < kGrid; ++y) {
    for (std::uint32_t x = 0; x + 1 < kGrid; ++x) {
      const std::uint32_t v = y * kGrid + x;
      indices.insert(indices.end(), {v, v + 1, v + kGrid, v + 1, v + kGrid + 1, v + kGrid});
    }
  }
  const auto model = ardentis::fakes::GltfFixture::Triangles(kGrid * kGrid, indices, 5125);
  std::ofstream(path, std::ios::binary) << model.Glb();
}

// Every corner a vertex of its own: the most the corner table can hold per byte.
void WriteDistinctCorners(const std::string& path) {
  std::string text;
  for (int k = 0; k < 1000; ++k) {
    text += "v 0 0 0\nvt 0 0\n";
  }
  for (int a = 1; a <= 1000; ++a) {
    for (int b = 1; b + 2 <= 1000; b += 3) {
      const std::string n = std::to_string(a) + "/";
      text += "f " + n + std::to_string(b) + " " + n + std::to_string(b + 1) + " " + n +
              std::to_string(b + 2) + "\n";
    }
  }
  std::ofstream(path, std::ios::binary) << text;
}

// A document of a million empty accessors: every three bytes a JSON object to hold.
void WriteEmptyAccessors(const std::string& path) {
  std::string text = R"({"asset":{"version":"2.0"},"accessors":[)";
  for (int k = 0; k < 1000000; ++k) {
    text += k == 0 ? "{}" : ",{}";
  }
  text += "]}";
  std::ofstream(path, std::ios::binary) << text;
}

double BestSeconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Peak memory of reading Path in a process of its own, less what the process had before.
double PeakRatio(const char* self, const std::string& path) {
  const std::string command = std::string("'") + self + "' --peak '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  double ratio = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%lf", &ratio) != 1) {
    ratio = -1;
  }
  if (pipe != nullptr) {
    ::pclose(pipe);
  }
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) {
    const std::uint64_t before = PeakBytes();
    std::uint64_t size = 0;
    try {
      ardentis::meshes::ReadMeshFile(argv[2]);
    } catch (const ardentis::meshes::MeshError&) {
    }
    std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
    size = static_cast<std::uint64_t>(file.tellg());
    std::printf("%.2f\n", double(PeakBytes() - before) / double(size));
    return 0;
  }
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const std::string obj = folder + "/mesh_read_time.obj";
  const std::string glb = folder + "/mesh_read_time.glb";
  const std::string corners = folder + "/mesh_read_time_corners.obj";
  const std::string accessors = folder + "/mesh_read_time_accessors.gltf";
  WriteObj(obj);
  WriteGlb(glb);
  WriteDistinctCorners(corners);
  WriteEmptyAccessors(accessors);

  std::printf("| file | bytes | read | cat | wc -c | ratio | peak memory / file size |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const std::string& path : {obj, glb, corners, accessors}) {
    std::size_t triangles = 0;
    const double read = BestSeconds([&] {
      triangles = 0;
      try {
        for (const auto& mesh : ardentis::meshes::ReadMeshFile(path).meshes) {
          triangles += mesh.indices.size() / 3;
        }
      } catch (const ardentis::meshes::MeshError& error) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
      }
    });
    const double wc = BestSeconds([&] {
      const int status = std::system(("cat '" + path + "' | wc -c > /dev/null").c_str());
      (void)status;
    });
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::printf("| %s (%zu triangles) | %lld | %.3f s | %.3f s | %.1f | %.2f |\n",
                path.substr(path.rfind('/') + 1).c_str(), triangles,
                static_cast<long long>(file.tellg()), read, wc, read / wc,
                PeakRatio(argv[0], path));
  }
  for (const std::string& path : {obj, glb, corners, accessors}) {
    std::remove(path.c_str());
  }
  return 0;
}
