// Placeholder until repositories and dependencies are handled.
#include "state/state.h"

namespace state {

errors::Errors SyncRepos(const HelmState&, helmexec::RepoUpdater&) {
  return {errors::New("repository sync is not available yet")};
}
errors::Errors BuildDeps(const HelmState&, helmexec::Interface&) {
  return {errors::New("dependency build is not available yet")};
}
errors::Errors UpdateDeps(const HelmState&, helmexec::Interface&) {
  return {errors::New("dependency update is not available yet")};
}

}  // namespace state
