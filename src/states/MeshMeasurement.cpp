/*
 * Counts the vertices shaded for each mesh in both index-buffer layouts and sets the profile's
 * prediction beside each count. MeasureMeshFilesOnDevice opens a scene, makes one counter for all
 * the files and hands it to MeasureMeshFile, which knows it only through its interface. When
 * tuning is on, the order the tuner chose is drawn through the same counter. Results keep the
 * order of the files and of their meshes.
 */
#include "states/MeshMeasurement.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "analysis/ReusePrediction.h"
#include "states/DeviceShadedCounter.h"
#include "tune/TunedFile.h"

using ardentis::analysis::CountedReuse;
using ardentis::analysis::MeshCounts;
using ardentis::analysis::MeshLayoutCounts;
using ardentis::analysis::TIndexLayout;
using ardentis::analysis::TShadedVertexCounter;
using ardentis::meshes::Mesh;

namespace {

// Flags each vertex the first time an index names it: 0 1 2 2 1 3 gives 4. The flags are not
// bounds-checked, so each index must lie below vertexCount, as ReadMeshInput ensures.
std::uint64_t DistinctVertices(const Mesh& mesh) {
  std::vector<bool> seen(mesh.vertexCount, false);
  std::uint64_t distinct = 0;
  for (const std::uint32_t index : mesh.indices) {
    if (!seen[index]) {
      seen[index] = true;
      ++distinct;
    }
  }
  return distinct;
}

MeshLayoutCounts& CountsOf(MeshCounts& counts, TIndexLayout layout) {
  return layout == TIndexLayout::Own ? counts.own : counts.shared;
}

// The profile as the tuner scores it: each layout's own model, the two counts added.
ardentis::tune::TuneTarget ProfileTarget(const CountedReuse& counted) {
  // Both models are dereferenced untested, so CanTuneFor must have returned true first.
  return ardentis::tune::TuneTarget{{{ardentis::tune::Layout::Own, *counted.own.model},
                                     {ardentis::tune::Layout::Shared, *counted.shared.model}}};
}

}  // namespace

bool CanTuneFor(const CountedReuse& counted) {
  return counted.own.model.has_value() && counted.shared.model.has_value();
}

TMeasuredMeshFile MeasureMeshFile(const TMeshInput& input, TShadedVertexCounter& counter,
                                  const CountedReuse& counted, bool tune,
                                  const ardentis::tune::Progress& progress) {
  TMeasuredMeshFile measured;
  // Without a model for each layout the request to tune is dropped, and the meshes are still
  // counted and predicted.
  tune = tune && CanTuneFor(counted);
  for (const Mesh& mesh : input.Contents.meshes) {
    MeshCounts counts;
    counts.file = input.Path;
    counts.mesh = mesh.number;
    counts.name = mesh.name;
    counts.indices = mesh.indices.size();
    counts.triangles = mesh.indices.size() / 3;
    counts.distinct = DistinctVertices(mesh);
    std::vector<std::uint32_t> tuned;
    if (tune) {
      const std::vector<std::uint32_t> faceOf =
          ardentis::tune::FacesOf(input.Format, input.Bytes, mesh);
      // Stays empty for meshes below the threshold, so those are tuned without progress lines.
      ardentis::tune::Progress told;
      if (progress && counts.triangles >= kTuneProgressTriangles) {
        // Which mesh, for a reader of the progress lines.
        const std::string where = "'" + input.Path + "' " + MeshLabel(mesh) + " (" +
                                  std::to_string(counts.triangles) + " triangles): ";
        // The prefix is copied into the callback; progress is held by reference, which is enough
        // because told does not outlive this call.
        told = [&progress, where](std::string_view candidate) {
          progress(where + std::string(candidate));
        };
      }
      tuned = ardentis::tune::Tune({mesh.indices, mesh.vertexCount, faceOf}, ProfileTarget(counted),
                                   ardentis::tune::SteadySeconds, told)
                  .Chosen()
                  .indices;
    }
    for (const TIndexLayout layout : {TIndexLayout::Own, TIndexLayout::Shared}) {
      MeshLayoutCounts& layoutCounts = CountsOf(counts, layout);
      layoutCounts.shaded = counter.CountShaded(mesh.indices, layout);
      layoutCounts.predicted = ardentis::analysis::PredictShaded(counted, mesh.indices, layout);
      if (tune) {
        layoutCounts.tuned = counter.CountShaded(tuned, layout);
      }
    }
    measured.Meshes.push_back(std::move(counts));
    // Pushed even when empty, so that one position in both lists means the same mesh.
    measured.TunedOrders.push_back(std::move(tuned));
  }
  return measured;
}

std::vector<TMeasuredMeshFile> MeasureMeshFilesOnDevice(IDirect3DDevice8* device,
                                                        std::span<const TMeshInput> inputs,
                                                        const CountedReuse& counted, bool tune,
                                                        const ardentis::tune::Progress& progress) {
  std::vector<TMeasuredMeshFile> measured;
  const bool inScene = device != nullptr && SUCCEEDED(device->BeginScene());
  {
    // Outside a scene every draw fails, and the counts stay empty.
    TDeviceShadedCounter counter(inScene ? device : nullptr);
    for (const TMeshInput& input : inputs) {
      measured.push_back(MeasureMeshFile(input, counter, counted, tune, progress));
    }
  }
  // The counter's block has closed by now, so its destructor has switched counting off and
  // lighting on inside the scene. EndScene is called only for a BeginScene that succeeded.
  if (inScene) {
    device->EndScene();
  }
  return measured;
}
