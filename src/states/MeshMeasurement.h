#pragma once

// A user's meshes drawn on the adapter after the counted analysis: each mesh of each file once
// per index-buffer layout, counted, beside what the analysis's profile predicts. Tuned, each
// mesh is also ordered for the profile (the tuner, scoring both layouts) and that order drawn
// too.

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/MeshCounts.h"
#include "analysis/ReuseRecord.h"
#include "analysis/ShadedVertexCounter.h"
#include "platform/d3d8/d3d8.h"
#include "states/MeshInput.h"
#include "tune/Tuner.h"

struct TMeasuredMeshFile {
  std::vector<ardentis::analysis::MeshCounts> Meshes;  // one per mesh of the file, in its order
  // Per mesh, the tuned order of its triangles; empty when not tuned.
  std::vector<std::vector<std::uint32_t>> TunedOrders;
};

// Whether the profile has a model for each layout to tune for.
bool CanTuneFor(const ardentis::analysis::CountedReuse& counted);

TMeasuredMeshFile MeasureMeshFile(const TMeshInput& input,
                                  ardentis::analysis::TShadedVertexCounter& counter,
                                  const ardentis::analysis::CountedReuse& counted, bool tune,
                                  const ardentis::tune::Progress& progress = {});

// The same for every file on the device, in a scene of its own between two frames. Counts
// stay empty where the device does not count.
std::vector<TMeasuredMeshFile> MeasureMeshFilesOnDevice(
    IDirect3DDevice8* device, std::span<const TMeshInput> inputs,
    const ardentis::analysis::CountedReuse& counted, bool tune,
    const ardentis::tune::Progress& progress = {});

// Meshes of at least this many triangles tell their progress while they are tuned: the file,
// the mesh and the candidate order being made.
inline constexpr std::uint64_t kTuneProgressTriangles = 100000;
