// Depth-first walk of a directory tree in lexical order, links not followed.
#pragma once

#include <functional>
#include <string>

#include "errors/error.h"

namespace fs {

/// Kind of the error a walk callback returns to skip the rest of a directory.
struct SkipDir : errors::Kind {};
/// The error that, returned for a directory, skips its contents (for a file: the rest of its
/// directory).
errors::Error skipDir();

/// Called for every entry: its path (root joined with the names below it),
/// whether it is a directory (a symbolic link never is), and the error met
/// reading its information or its directory listing, else null. Returning an
/// error ends the walk with it, unless it is skipDir().
using WalkFn =
    std::function<errors::Status(const std::string& path, bool isDir, const errors::Error* err)>;

/// Walks root and everything below it. An entry whose information cannot be
/// read is handed to fn with its error and the walk goes on if fn returns no error.
errors::Status walk(const std::string& root, const WalkFn& fn);

}  // namespace fs
