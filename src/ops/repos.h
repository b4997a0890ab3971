// Chart repositories and the dependencies of local charts.
#pragma once

#include <set>
#include <string>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

/// Adds every chart repository in file order (registries are not: Helm
/// refuses them) and, only when all were added and there was one, runs one
/// repository update.
errors::Errors SyncRepos(const HelmState& st, helmexec::Helm& helm);
/// Logs in to every registry that has credentials, once per host; refuses
/// registries under Helm 2. `loggedIn`: the hosts logged in to earlier in the
/// run, which are skipped; the hosts this call logs in to are added.
errors::Errors LoginRegistries(const HelmState& st, helmexec::Helm& helm,
                               std::set<std::string>* loggedIn = nullptr);
/// Helm's dependency build / update, one after another, for every release
/// whose chart is a local directory, resolved against the state's base path.
errors::Errors BuildDeps(const HelmState& st, helmexec::Helm& helm);
errors::Errors UpdateDeps(const HelmState& st, helmexec::Helm& helm);
// Each returns the collected errors; an empty list means success.

}  // namespace state
