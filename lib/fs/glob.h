// Shell-style file-name patterns with Go's filepath rules:
//   *       any run of characters other than '/'
//   ?       one character other than '/'
//   [...]   one character of a set: ranges a-z, '^' first to negate, '\' escapes
//   \c      the character c itself
// A malformed pattern is the error "syntax error in pattern".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace fs {

/// Kind of the error for a malformed pattern.
struct BadPattern : errors::Kind {};

/// Whether name as a whole matches pattern (both single paths, '/' never matched by wildcards).
errors::Result<bool> match(std::string_view pattern, std::string_view name);

/// True when the pattern contains any of the special characters * ? [ \.
bool hasMeta(std::string_view pattern);

/// The paths matching pattern, each element matched within its own directory
/// level; entries of a directory come in byte order. Unreadable directories are
/// skipped; the only error is a malformed pattern.
errors::Result<std::vector<std::string>> glob(std::string_view pattern);

}  // namespace fs
