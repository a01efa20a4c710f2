#pragma once

// Wavefront OBJ: the faces of each object or group as triangle lists (see Mesh.h for what a
// mesh is and how corners are joined). Only what the faces need is read: vertex data is
// counted, never parsed, so a file of any size is read in one pass.
//
// Refused, with the line: a vertex, texture coordinate or normal number that is not a plain
// decimal (a sign other than a leading '-', a leading zero), that is 0, or that names one not
// defined before the face (negative numbers count back from the last one defined, as OBJ
// allows); a face of fewer than three corners.

#include <string_view>

#include "meshes/Mesh.h"

namespace ardentis::meshes {

MeshFile ParseObj(std::string_view text);

}  // namespace ardentis::meshes
