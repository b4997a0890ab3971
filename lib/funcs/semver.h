// Semantic versions and constraints ("^1.2", "~1.2.3", ">= 1.0, < 2.0", "1.2.x", "||").
#pragma once

#include <string>

#include "errors/error.h"
#include "value/value.h"

namespace funcs {

/// The version's canonical text ("1.2.0-rc.1+b5") from a *semver.Version record.
std::string semverText(const value::Record& r);

}  // namespace funcs
