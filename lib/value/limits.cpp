/*
 * Builds the messages for exceeded limits and tells a value that contains itself from one that is
 * merely too deep.
 */
#include "value/limits.h"

#include <fmt/format.h>

#include <algorithm>

namespace value {

bool NestingPath::cyclic() const {
  // Sorting puts equal identities side by side; it works on a copy because leave() relies on the
  // order of path_.
  std::vector<const void*> sorted(path_);
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

std::string NestingPath::fault(std::string_view verb) const {
  if (cyclic()) return fmt::format("cannot {} a value that contains itself", verb);
  return fmt::format("cannot {} a value nested deeper than {} levels", verb, kMaxNesting);
}

void NestingPath::throwFault(std::string_view verb) const { throw LimitError(fault(verb)); }

std::string textTooLarge(size_t n) {
  return fmt::format("a text of {} bytes passes the limit of {} bytes", n, kMaxTextSize);
}

std::string tooManyItems(std::string_view what, size_t n) {
  return fmt::format("a {} of {} entries passes the limit of {} entries", what, n, kMaxItems);
}

}  // namespace value
