// The steps shared by the template and lint commands, and the extra-argument
// step of the commands that act on releases one Helm run each.
#pragma once

#include "cli/context.h"
#include "errors/error.h"
#include "helmexec/helmexec.h"
#include "model/records.h"

namespace cmd {

/// Renders every release's chart with the command's --args, --values and
/// --concurrency (the number of parallel chart downloads).
errors::Errors executeTemplateCommand(const cli::Context& c, model::HelmState& st,
                                      helmexec::Interface& helm);

/// Lints every release's chart with the command's --args, --values and --concurrency.
errors::Errors executeLintCommand(const cli::Context& c, model::HelmState& st,
                                  helmexec::Interface& helm);

/// Merges the command's --args with the state's defaults and, when anything
/// results, sets it on `helm`.
void setExtraArgsFromOption(const cli::Context& c, const model::HelmState& st,
                            helmexec::Interface& helm);

}  // namespace cmd
