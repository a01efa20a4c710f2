#pragma once

// The table of measured meshes, one row per mesh and layout, as standard output and the
// window show it:
//
//   file  mesh  name  layout  triangles  distinct  shaded  predicted  [tuned]  ACMR  ATVR
//
// ACMR is shaded per triangle, ATVR shaded per distinct vertex (1.000 is the least possible);
// a count that could not be made reads "-". The tuned column is there when the meshes were
// tuned.

#include <span>
#include <string>
#include <vector>

#include "analysis/MeshCounts.h"

struct TMeshTable {
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;
  std::vector<bool> RightAligned;  // per column: numbers are
};

TMeshTable MeshTable(std::span<const ardentis::analysis::MeshCounts> Meshes, bool Tuned);

// The table as text, its columns padded, each line ending in LF; nothing without meshes.
std::string MeshTableText(const TMeshTable& Table);
