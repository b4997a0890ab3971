// One report from the reports of the slices of a sharded run (or of runs
// over disjoint selections): every release once, every Helm run, the
// earliest start and the latest end.
#pragma once

#include <string>
#include <vector>

#include "errors/error.h"

namespace report {

/// A report file as read: its name (for messages) and its text.
struct ReportFile {
  std::string name, text;
};

struct MergedReport {
  std::string json;     ///< the merged document, as --report writes one
  std::string summary;  ///< the summary table of the merged releases
  int exitCode = 0;     ///< the first failing slice's code, in slice order
};

/// Merges `files`. Refused, with an error naming the files: a text that is no
/// run report, reports of different commands, a release in two reports,
/// slices of different counts or cut from different selections (the
/// environment, releases, charts and versions: the `selection` each slice's
/// report carries), mixed sliced and unsliced reports, a slice given twice,
/// and slices missing. `color`: the summary's colours.
errors::Result<MergedReport> mergeReports(const std::vector<ReportFile>& files, bool color);

}  // namespace report
