// The command's --args, merged with the state's defaults, as the extra
// arguments of every Helm run that follows.
#pragma once

#include <string>

#include "helmexec/helm.h"
#include "model/records.h"

namespace cmd {

/// Merges `args` (the command's --args) with the state's defaults and, when
/// anything results, sets it on `helm`.
void setExtraArgs(const std::string& args, const model::HelmState& st, helmexec::Helm& helm);

}  // namespace cmd
