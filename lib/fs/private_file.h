// Files that exist only while this process runs: clear text (a decrypted
// secret) that another program must read by path, yet that must never reach
// a disk or outlive the process, whatever ends it (a crash, SIGKILL).
//
// Each is an anonymous in-memory file (memfd; on a kernel without it, an
// unnamed O_TMPFILE in $TMPDIR) opened owner-only and close-on-exec, named
// "/dev/fd/N" by its descriptor. A child handed that path in its arguments
// inherits the descriptor (see descriptorsNamedIn) and reads the file from
// the start each time it opens the path; no other child does. The files
// live until the process ends: they are the run's, not a release's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace fs {

/// Makes a private file holding `content`; returns its path "/dev/fd/N".
/// `name` only labels it for the kernel (as /proc shows it).
errors::Result<std::string> makePrivateFile(std::string_view name, std::string_view content);

/// Whether `path` names a private file of this process (made by makePrivateFile).
bool isPrivateFile(std::string_view path);

/// The descriptors of the private files that `args` name, as a whole argument
/// or as the value after "=" ("--values=/dev/fd/5", "key=/dev/fd/5"): what a
/// child started with these arguments must inherit.
std::vector<int> descriptorsNamedIn(const std::vector<std::string>& args);

}  // namespace fs
