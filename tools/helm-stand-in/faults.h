// Faults injected through environment variables. Each variable holds entries
// "WORD[:SUBJECT]=VALUE" separated by commas; WORD is the command word (or "*"),
// SUBJECT the release, chart, repository or file the call is about (or "*").
// The first matching entry counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

/// The VALUE of the first entry of `spec` that matches the call, if any.
std::optional<std::string> matchFault(std::string_view spec, std::string_view word,
                                      std::string_view subject);

/// With HELM_STAND_IN_SEEN_DIR set, waits (at most 30 s) until a file named
/// after this process's id appears there: a test watching the process table
/// makes it once it has read this process's command line, so no child ends
/// unseen however slowly the watcher is scheduled.
void waitUntilSeen();

/// Applies HELM_STAND_IN_NOISE, _DELAY, _KILL and _FAIL, in that order, to the
/// call; returns the exit status to end with when a failure is injected.
std::optional<int> applyFaults(std::string_view word, std::string_view subject);

}  // namespace standin
