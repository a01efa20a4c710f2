/*
 * Reads a mesh file and turns each reason for refusing it into one exception type that carries the
 * path. ReadMeshInput parses the file and checks each mesh against its own vertex count;
 * CheckMeshFitsDevice then compares the same meshes with the adapter's limits. The second relies
 * on the first, because it takes the highest index of a mesh without testing for an empty list.
 */
#include "states/MeshInput.h"

#include <algorithm>
#include <utility>

#include "common/EchoedValue.h"
#include "meshes/MeshFile.h"

using ardentis::EchoedValue;
using ardentis::meshes::Mesh;
using ardentis::meshes::MeshError;

// The base class is initialised before the members, so the message is built while path and reason
// still hold their text, before they are moved.
TMeshInputError::TMeshInputError(std::string path, std::string reason)
    : std::runtime_error("'" + EchoedValue(path, path.size()) + "': " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

std::string MeshLabel(const Mesh& mesh) {
  std::string label = "mesh " + std::to_string(mesh.number);
  if (!mesh.name.empty()) {
    label += " '" + EchoedValue(mesh.name) + "'";
  }
  return label;
}

TMeshInput ReadMeshInput(const std::string& path) {
  TMeshInput input;
  input.Path = path;
  input.Format = ardentis::meshes::MeshFormatOf(path);
  try {
    input.Contents = ardentis::meshes::ReadMeshFile(path, input.Format, &input.Bytes);
  } catch (const MeshError& error) {
    std::string reason;
    // Number 0 marks an error tied to no mesh, and the reason then stands without a mesh prefix.
    if (error.MeshNumber() != 0) {
      reason = "mesh " + std::to_string(error.MeshNumber());
      if (!error.MeshName().empty()) {
        reason += " '" + EchoedValue(error.MeshName()) + "'";
      }
      reason += ": ";
    }
    throw TMeshInputError(path, reason + error.Reason());
  }
  if (input.Contents.meshes.empty()) {
    throw TMeshInputError(path, input.Contents.leftOut.empty()
                                    ? std::string("it holds no triangle mesh")
                                    : "it holds no triangle mesh, only points or lines");
  }
  for (const Mesh& mesh : input.Contents.meshes) {
    // Must come before max_element, whose result could not be dereferenced for an empty list.
    if (mesh.indices.size() < 3) {
      throw TMeshInputError(path, MeshLabel(mesh) + " has no triangles");
    }
    // The readers check it; a mesh drawn past its vertices would read memory it does not own.
    const std::uint32_t highest = *std::max_element(mesh.indices.begin(), mesh.indices.end());
    // Equality is refused too: 8 vertices allow indices 0 to 7.
    if (highest >= mesh.vertexCount) {
      throw TMeshInputError(path, MeshLabel(mesh) + ": index " + std::to_string(highest) +
                                      " is out of range (it has " +
                                      std::to_string(mesh.vertexCount) + " vertices)");
    }
  }
  return input;
}

void CheckMeshFitsDevice(const TMeshInput& input, const D3DCAPS8& caps) {
  for (const Mesh& mesh : input.Contents.meshes) {
    const std::uint64_t triangles = mesh.indices.size() / 3;
    if (triangles > caps.MaxPrimitiveCount) {
      throw TMeshInputError(input.Path, MeshLabel(mesh) + " has " + std::to_string(triangles) +
                                            " triangles, more than the adapter draws at once (" +
                                            std::to_string(caps.MaxPrimitiveCount) + ")");
    }
    const std::uint32_t highest = *std::max_element(mesh.indices.begin(), mesh.indices.end());
    const DWORD largest = caps.MaxVertexIndex;
    // Here equality passes, unlike the vertex count check in ReadMeshInput, because MaxVertexIndex
    // is itself a usable index and not a count.
    if (highest > largest) {
      throw TMeshInputError(input.Path,
                            MeshLabel(mesh) + " uses vertex index " + std::to_string(highest) +
                                ", above the adapter's highest (" + std::to_string(largest) + ")");
    }
  }
}
