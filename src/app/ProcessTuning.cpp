#include "app/ProcessTuning.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace ardentis::app {

namespace {

// llvmpipe, the OpenGL adapter of a machine without a GPU, allocates the vertices of each
// draw call and the bins of each frame afresh, blocks of up to a few megabytes, and frees
// them when the frame is done. With glibc's defaults such a block is mapped and unmapped
// each time, or the heap's top grows for it and is trimmed back after it: every frame
// touched new pages, and the page faults and brk calls took over 40 % of a batch run in
// the kernel. Blocks up to the largest threshold glibc accepts now come from the heap, and
// the heap keeps up to this much free memory at its top, so a frame reuses what the last
// one freed.
constexpr int kMmapThresholdBytes = 32 << 20;  // glibc's upper limit on 64-bit systems
constexpr int kTrimThresholdBytes = 256 << 20;

// llvmpipe starts a rasterising thread per processor and wakes every one of them for each
// frame; the render window is 320 × 189 pixels, fifteen of its 64 × 64 tiles. On a machine
// of fifteen processors waking the threads took more time than rasterising, mostly in the
// kernel (futex wake-ups), and made frame times depend on what else ran. A few threads do
// the work of such a small frame faster, and the vertices are processed on the calling
// thread in any case.
constexpr unsigned kRasterThreads = 4;

bool UserTuned(const char* tunable) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr && std::strstr(tunables, tunable) != nullptr;
}

}  // namespace

void TuneProcessForFrames() {
  if (!UserTuned("glibc.malloc.mmap_threshold")) {
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  }
  if (!UserTuned("glibc.malloc.trim_threshold")) {
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
  }
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const std::string threads = std::to_string(std::min(kRasterThreads, processors));
  setenv("LP_NUM_THREADS", threads.c_str(), 0);  // 0: a value the user set stands
}

}  // namespace ardentis::app
