// The per-run context shared by the actions of every state file of one command run.
#pragma once

#include <set>
#include <string>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "model/records.h"

namespace app {

class Context {
 public:
  /// Logs in to the state's registries, then adds and updates its
  /// repositories unless all were done in this run.
  errors::Errors SyncReposOnce(const model::HelmState& st, helmexec::Helm& helm);
  /// Logs in to the state's registries not logged in to in this run: what a
  /// command needs to reach their charts even when it adds no repository.
  errors::Errors LoginRegistriesOnce(const model::HelmState& st, helmexec::Helm& helm);

 private:
  std::set<std::string> updatedRepos;
  /// Registry hosts logged in to: once per host per run.
  std::set<std::string> loggedInRegistries;
};

}  // namespace app
