// Chart repositories and the dependencies of local charts.
#pragma once

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

/// Adds every repository in file order and, only when all were added, runs
/// one repository update.
errors::Errors SyncRepos(const HelmState& st, helmexec::Helm& helm);
/// Helm's dependency build / update, one after another, for every release
/// whose chart is a local directory, resolved against the state's base path.
errors::Errors BuildDeps(const HelmState& st, helmexec::Helm& helm);
errors::Errors UpdateDeps(const HelmState& st, helmexec::Helm& helm);
// Each returns the collected errors; an empty list means success.

}  // namespace state
