#pragma once

namespace ardentis::app {

// Sets up the process for drawing frame after frame, before anything else runs (while the
// process has one thread): the C library's allocator keeps the memory a frame freed for the
// next frame instead of handing it back to the system, and llvmpipe, the OpenGL adapter of
// a machine without a GPU, rasterises the small render window with a few threads
// (ProcessTuning.cpp says why). What the user set through GLIBC_TUNABLES or LP_NUM_THREADS
// stands.
void TuneProcessForFrames();

}  // namespace ardentis::app
