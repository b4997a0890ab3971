// The rendering and checking steps of the template and lint commands.
#pragma once

#include "cmd/command.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "model/records.h"

namespace cmd {

/// Renders every release's chart with the command's --args, --values and
/// --concurrency (the number of parallel chart downloads).
errors::Errors executeTemplateCommand(const ReleaseOptions& o, model::HelmState& st,
                                      helmexec::Helm& helm);

/// Lints every release's chart with the command's --args, --values and --concurrency.
errors::Errors executeLintCommand(const ReleaseOptions& o, model::HelmState& st,
                                  helmexec::Helm& helm);

}  // namespace cmd
