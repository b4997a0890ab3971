// Recognising the exit error of a child process in a final error.
#pragma once

#include <optional>

#include "errors/error.h"

namespace cmd {

/// The exit code for a child's exit error: its status, or -1 when a signal
/// ended it; nullopt when err is no child exit error.
std::optional<int> childExitCode(const errors::Error& err);

}  // namespace cmd
