// The yes/no confirmation asked before a command changes the cluster.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "model/records.h"

namespace cmd {

/// Writes "QUESTION [y/n]: " to `out` and reads answers from `in` until one is
/// y/yes (true) or n/no (false), letter case and surrounding blanks ignored.
/// Fails when reading fails or the input ends before a line feed ("EOF").
errors::Result<bool> askForConfirmationOn(std::FILE* in, std::FILE* out,
                                          const std::string& question);

/// The question asked before `verb` (delete, apply, ...): the affected
/// releases, one of `lines` each, then whether to `verb` all your `what`.
std::string affectedReleasesQuestion(const std::vector<std::string>& lines, std::string_view verb,
                                     std::string_view what);
/// The same for `releases`, each listed as "NAME (CHART)", all your releases.
std::string affectedReleasesQuestion(const std::vector<model::ReleaseSpec>& releases,
                                     std::string_view verb);

/// askForConfirmationOn standard input and output. When no answer can be
/// read, the error goes to the standard message log and comes back as an
/// app::ShownError that ends the run with exit code 1 (its temporary files
/// removed on the way out, the report written).
errors::Result<bool> askForConfirmation(const std::string& question);

}  // namespace cmd
