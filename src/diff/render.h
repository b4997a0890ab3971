// How a release's differences are shown: text for people (coloured on a
// terminal) and JSON for programs.
#pragma once

#include <string>
#include <vector>

#include "diff/compare.h"

namespace diff {

/// One release's comparison.
struct ReleaseDiff {
  std::string stateFile, name, ns, chart;
  std::vector<ObjectChange> changes;
  bool changed() const { return !changes.empty(); }
};

/// A summary line for the release, then each changed object's line and its
/// hunks; with `color`, removed lines red, added lines green, hunk heads cyan.
std::string renderText(const ReleaseDiff& r, bool color);

/// The changes as a JSON array of {"group","kind","namespace","name","change","diff"}.
std::string changesJson(const std::vector<ObjectChange>& changes);

/// One JSON document: {"releases":[{"stateFile","name","namespace","chart",
/// "changed","changes":[...]}]} with a line feed at the end.
std::string renderJson(const std::vector<ReleaseDiff>& releases);

}  // namespace diff
