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
  /// Adds and updates the state's repositories unless all were done in this run.
  errors::Errors SyncReposOnce(const model::HelmState& st, helmexec::Helm& helm);

 private:
  std::set<std::string> updatedRepos;
};

}  // namespace app
