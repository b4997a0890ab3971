// The run report's view of Helm: an observer of the one executor that tells
// the report every Helm run and what each release operation did.
#pragma once

#include <memory>

#include "helmexec/executor.h"
#include "report/run_report.h"

namespace report {

/// Records every run (arguments as the logs show them, exit status, duration)
/// for the release it serves, and the start and end of each release
/// operation with its action ("installed", "changed", "rolled back" ...).
/// A release operation that failed reads as its error followed by Helm's own
/// last error line(s), masked by `secrets` (may be null: URL passwords only).
std::shared_ptr<helmexec::Observer> helmRunRecorder(std::shared_ptr<RunReport> report,
                                                    helmexec::SecretsPtr secrets = nullptr);

/// What a failed Helm run said last: from its last line that begins with
/// "Error:" to the end (at most a few lines), else its last line; empty
/// when it printed nothing.
std::string helmErrorLines(std::string_view out);

/// The report's action for a finished release operation; empty for a run
/// that is no release operation of its own (decryption, downloads).
std::string actionOf(const helmexec::Invocation& inv, const helmexec::Outcome& outcome);

}  // namespace report
