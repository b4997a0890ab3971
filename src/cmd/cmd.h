// Glue between the command line and the application driver: logging set-up,
// the command entries, the traversal entries and the exit-code mapping.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/context.h"
#include "cli/app.h"
#include "cli/context.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "helmexec/logger.h"
#include "model/records.h"
#include "report/run_report.h"

namespace cmd {

/// The before-hook: creates the run's logger from --log-level / --quiet and
/// keeps it in the context's metadata (key "logger").
errors::Status configureLogging(cli::Context& c);
/// True when the command about to run writes data to standard output
/// (template, list, completion, manual, diff --output json): its messages
/// then go to standard error.
bool writesData(const cli::Context& c);

/// Whether output to `fd` gets colours: a terminal that is not "dumb", and
/// NO_COLOR unset.
bool colorOn(int fd);

/// The before-hook's second half: the run report from --summary, --no-summary,
/// --report and whether standard error is a terminal; kept in the context.
errors::Status configureReport(cli::Context& c, const std::shared_ptr<report::RunReport>& rep);
/// The run report of the context, or null when the run shows and writes none.
std::shared_ptr<report::RunReport> reportOf(const cli::Context& c);

/// The state file's path as the operator gave it: relative to the directory
/// the tool was started in when it lies below it, else absolute.
std::string shownStateFile(const model::HelmState& st);
/// The directory the tool was started in (first called before the traversal moves).
const std::string& startDirectory();

/// The action of every command but repos.
using Action = std::function<errors::Errors(model::HelmState&, helmexec::Helm&, app::Context&)>;
/// The action of repos: (processed, errors).
using ProcessedAction = std::function<std::pair<bool, errors::Errors>(
    model::HelmState&, helmexec::Helm&, app::Context&)>;

/// The App for the run and the --file value; fails on positional arguments.
errors::Result<std::pair<app::App, std::string>> InitAppEntry(const cli::Context& c, bool reverse);

/// Visits every state file without selector filtering (repos).
errors::Status VisitAllDesiredStates(const cli::Context& c, const ProcessedAction& action);
/// Visits every state file with selector filtering; reverse for delete.
errors::Status FindAndIterateOverDesiredStatesUsingFlagsWithReverse(const cli::Context& c,
                                                                    bool reverse,
                                                                    const Action& action);
errors::Status findAndIterateOverDesiredStatesUsingFlags(const cli::Context& c,
                                                         const Action& action);

/// The exit error for the final result of a traversal (code 0 when it succeeded).
errors::Status toCliError(const errors::Status& err);

}  // namespace cmd
