#include "report/table.h"

#include <algorithm>

#include "helmexec/redact.h"
#include "helmexec/status_line.h"

namespace report {

std::string alignedTable(const std::vector<std::vector<std::string>>& rows,
                         const DecorateFn& decorate) {
  // Cells come from state files: control characters are shown escaped, a
  // URL's password masked (before the widths are taken, so that the mask
  // cannot shift the columns), and columns are as wide as the terminal shows
  // their text.
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  std::vector<size_t> width;
  for (const auto& row : rows) {
    auto& shown = cells.emplace_back();
    if (width.size() < row.size()) width.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) {
      shown.push_back(helmexec::printable(helmexec::maskUrlPasswords(row[i])));
      width[i] = std::max(width[i], helmexec::displayWidth(shown.back()));
    }
  }
  std::string out;
  for (size_t r = 0; r < cells.size(); ++r) {
    std::string line;
    for (size_t i = 0; i < cells[r].size(); ++i) {
      std::string cell = std::move(cells[r][i]);
      if (i + 1 < cells[r].size()) cell.append(width[i] - helmexec::displayWidth(cell), ' ');
      line += decorate ? decorate(r, i, std::move(cell)) : cell;
      if (i + 1 < cells[r].size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace report
