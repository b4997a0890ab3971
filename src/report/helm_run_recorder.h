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
std::shared_ptr<helmexec::Observer> helmRunRecorder(std::shared_ptr<RunReport> report);

/// The report's action for a finished release operation; empty for a run
/// that is no release operation of its own (decryption, downloads).
std::string actionOf(const helmexec::Invocation& inv, const helmexec::Outcome& outcome);

}  // namespace report
