/*
 * Measures the widest cell of each column in a first pass over the rows, then pads, decorates and
 * joins the cells in a second.
 */
#include "report/table.h"

#include <algorithm>

namespace report {

std::string alignedTable(const std::vector<std::vector<std::string>>& rows,
                         const DecorateFn& decorate) {
  std::vector<size_t> width;
  for (const auto& row : rows) {
    if (width.size() < row.size()) width.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      std::string cell = rows[r][i];
      // The width is never below the cell's size, so resize only adds blanks. A row's last cell
      // stays unpadded.
      if (i + 1 < rows[r].size()) cell.resize(width[i], ' ');
      line += decorate ? decorate(r, i, std::move(cell)) : cell;
      if (i + 1 < rows[r].size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace report
