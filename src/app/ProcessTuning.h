#pragma once

namespace ardentis::app {

// Sets up the process for drawing frame after frame, before anything else runs: the C
// library's allocator keeps the memory a frame freed for the next frame instead of handing
// it back to the system (ProcessTuning.cpp says why). A setting the user made through
// GLIBC_TUNABLES stands.
void TuneProcessForFrames();

}  // namespace ardentis::app
