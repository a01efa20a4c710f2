/*
 * Flattens each mesh into two rows of finished text, own layout before shared, and then sets the
 * rows in padded columns. Header names and row cells are appended in the same order, and the Tuned
 * flag must add to both or the later columns would shift.
 */
#include "results/MeshTable.h"

#include <algorithm>
#include <cstdio>

#include "common/EchoedValue.h"

using ardentis::EchoedValue;
using ardentis::analysis::MeshCounts;
using ardentis::analysis::MeshLayoutCounts;

namespace {

std::string Count(const std::optional<std::uint64_t>& value) {
  return value.has_value() ? std::to_string(*value) : "-";
}

// A missing count or a zero divisor gives "-", so nothing is divided by zero. With 300 shaded and
// 400 triangles the cell reads "0.750".
std::string Ratio(const std::optional<std::uint64_t>& shaded, std::uint64_t per) {
  if (!shaded.has_value() || per == 0) {
    return "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(*shaded) / static_cast<double>(per));
  return text;
}

}  // namespace

TMeshTable MeshTable(std::span<const MeshCounts> Meshes, bool Tuned) {
  TMeshTable table;
  table.Header = {"file", "mesh", "name", "layout", "triangles", "distinct", "shaded", "predicted"};
  if (Tuned) {
    table.Header.push_back("tuned");
  }
  table.Header.push_back("ACMR");
  table.Header.push_back("ATVR");
  // Sized only once the header is complete, as it has 10 or 11 columns. The text columns 0, 2 and
  // 3 stand before the optional one, so their indexes hold either way.
  table.RightAligned.assign(table.Header.size(), true);
  table.RightAligned[0] = table.RightAligned[2] = table.RightAligned[3] = false;
  for (const MeshCounts& mesh : Meshes) {
    for (const bool own : {true, false}) {
      const MeshLayoutCounts& counts = own ? mesh.own : mesh.shared;
      std::vector<std::string> row = {EchoedValue(mesh.file, mesh.file.size()),
                                      std::to_string(mesh.mesh),
                                      EchoedValue(mesh.name),
                                      own ? "own" : "shared",
                                      std::to_string(mesh.triangles),
                                      std::to_string(mesh.distinct),
                                      Count(counts.shaded),
                                      Count(counts.predicted)};
      if (Tuned) {
        row.push_back(Count(counts.tuned));
      }
      row.push_back(Ratio(counts.shaded, mesh.triangles));
      row.push_back(Ratio(counts.shaded, mesh.distinct));
      table.Rows.push_back(std::move(row));
    }
  }
  return table;
}

std::string MeshTableText(const TMeshTable& Table) {
  if (Table.Rows.empty()) {
    return {};
  }
  std::vector<std::size_t> widths(Table.Header.size(), 0);
  // Cells beyond the header's width are ignored here and in the line writer alike, so a longer row
  // cannot index past widths.
  const auto measure = [&](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], cells[c].size());
    }
  };
  measure(Table.Header);
  for (const auto& row : Table.Rows) {
    measure(row);
  }
  std::string text;
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string written;
    for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
      // The subtraction cannot wrap below zero, because the header and every row were measured
      // before the first line is written.
      const std::string pad(widths[c] - cells[c].size(), ' ');
      written += c == 0 ? "" : "  ";
      written += Table.RightAligned[c] ? pad + cells[c] : cells[c] + pad;
    }
    // Drops the padding that a left-aligned or empty last cell would leave at the end of the line.
    while (!written.empty() && written.back() == ' ') {
      written.pop_back();
    }
    text += written + "\n";
  };
  line(Table.Header);
  for (const auto& row : Table.Rows) {
    line(row);
  }
  return text;
}
