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
/// read, `beforeExit` runs (to remove what the run must not leave behind), the
/// error goes to the standard message log and the process exits 1.
bool askForConfirmation(const std::string& question, const std::function<void()>& beforeExit = {});

}  // namespace cmd
