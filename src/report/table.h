// Rows of text laid out in aligned columns, as the summary and the list
// command print them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace report {

/// A cell after padding; `row` 0 is the heading. Returns what is printed.
using DecorateFn = std::function<std::string(size_t row, size_t col, std::string padded)>;

/// The rows with each column padded to its widest cell (in terminal columns)
/// and two spaces between columns, one line per row, no blanks at a line's
/// end; control characters in cells are shown escaped. `decorate`, when set,
/// sees every padded cell (colours wrap it without moving the columns).
std::string alignedTable(const std::vector<std::vector<std::string>>& rows,
                         const DecorateFn& decorate = nullptr);

}  // namespace report
