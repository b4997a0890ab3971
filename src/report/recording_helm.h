// The Helm executor and process runner as the run report sees them: each
// wraps the real one, passes every call on unchanged and tells the report
// what the call did for which release.
#pragma once

#include <memory>

#include "helmexec/helmexec.h"
#include "helmexec/redact.h"
#include "helmexec/runner.h"
#include "report/run_report.h"

namespace report {

/// A runner that records every run (arguments masked as in the logs, with the
/// run's `secrets`; exit status, duration) for the thread's current release.
helmexec::RunnerPtr recordingRunner(helmexec::RunnerPtr inner, std::shared_ptr<RunReport> report,
                                    helmexec::SecretsPtr secrets);

/// An executor that reports the start and end of each release operation.
helmexec::InterfacePtr recordingHelm(helmexec::InterfacePtr inner,
                                     std::shared_ptr<RunReport> report);

}  // namespace report
