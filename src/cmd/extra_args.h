// The command's --args, merged with the state's defaults, as the extra
// arguments of every Helm run that follows.
#pragma once

#include "cli/context.h"
#include "helmexec/helm.h"
#include "model/records.h"

namespace cmd {

/// Merges the command's --args with the state's defaults and, when anything
/// results, sets it on `helm`.
void setExtraArgsFromOption(const cli::Context& c, const model::HelmState& st,
                            helmexec::Helm& helm);

}  // namespace cmd
