/*
 * Runs registry logins and repository syncs for successive state files, with the Context's sets
 * carrying what earlier calls covered.
 */
#include "app/context.h"

#include <algorithm>

#include "ops/repos.h"

namespace app {

errors::Errors Context::LoginRegistriesOnce(const model::HelmState& st, helmexec::Helm& helm) {
  return state::LoginRegistries(st, helm, &loggedInRegistries);
}

errors::Errors Context::SyncReposOnce(const model::HelmState& st, helmexec::Helm& helm) {
  if (auto errs = LoginRegistriesOnce(st, helm); !errs.empty()) return errs;
  // One unseen name causes a full sync; a state without repositories counts as done, because
  // all_of holds on an empty range.
  bool allDone =
      std::all_of(st.Repositories.begin(), st.Repositories.end(),
                  [&](const model::RepositorySpec& r) { return updatedRepos.contains(r.Name); });
  if (allDone) return {};
  // SyncRepos re-adds every repository of the state, also those done before.
  errors::Errors errs = state::SyncRepos(st, helm);
  for (const auto& r : st.Repositories) updatedRepos.insert(r.Name);
  return errs;
}

}  // namespace app
