// The yes/no confirmation asked before a command changes the cluster.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "errors/error.h"

namespace cmd {

/// Writes "QUESTION [y/n]: " to `out` and reads answers from `in` until one is
/// y/yes (true) or n/no (false), letter case and surrounding blanks ignored.
/// Fails when reading fails or the input ends before a line feed ("EOF").
errors::Result<bool> askForConfirmationOn(std::FILE* in, std::FILE* out,
                                          const std::string& question);

/// askForConfirmationOn standard input and output. When no answer can be
/// read, the error goes to the standard message log and comes back as an
/// app::ShownError that ends the run with exit code 1 (its temporary files
/// removed on the way out, the report written).
errors::Result<bool> askForConfirmation(const std::string& question);

}  // namespace cmd
