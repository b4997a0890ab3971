// Finding a program the way a shell would, without a shell.
#pragma once

#include <string>

#include "errors/error.h"

namespace proc {

/// The path to run for `name`: name itself when it contains '/', else the first
/// executable regular file "DIR/name" over the directories of $PATH. Fails with
/// `exec: "NAME": executable file not found in $PATH`; a match found only
/// through a relative $PATH entry is refused, as running it would depend on the
/// working directory.
errors::Result<std::string> lookPath(const std::string& name);

}  // namespace proc
