/*
 * Registers chart repositories and runs Helm's dependency commands for local charts, one call at a
 * time in file order. A failed call is recorded and the loop goes on, so one run reports every
 * failure.
 */
#include "state/repos.h"

#include <functional>

#include "state/paths.h"

namespace state {

errors::Errors SyncRepos(const HelmState& st, helmexec::RepoUpdater& helm) {
  errors::Errors errs;
  for (const auto& r : st.Repositories) {
    auto added = helm.AddRepo(r.Name, r.URL, r.CertFile, r.KeyFile, r.Username, r.Password);
    if (!added) errs.push_back(added.error());
  }
  // A single failed add is enough to suppress the update, and a state without repositories runs no
  // Helm command at all.
  if (!errs.empty() || st.Repositories.empty()) return errs;
  if (auto updated = helm.UpdateRepo(); !updated) errs.push_back(updated.error());
  return errs;
}

namespace {

// Nothing is deduplicated: two releases with the same local chart run the command twice.
errors::Errors eachLocalChart(const HelmState& st,
                              const std::function<errors::Status(const std::string&)>& run) {
  errors::Errors errs;
  for (const auto& r : st.Releases) {
    if (!isLocalChart(r.Chart)) continue;
    if (auto ok = run(normalizeChart(st.basePath, r.Chart)); !ok) errs.push_back(ok.error());
  }
  return errs;
}

}  // namespace

errors::Errors BuildDeps(const HelmState& st, helmexec::Interface& helm) {
  return eachLocalChart(st, [&](const std::string& chart) { return helm.BuildDeps(chart); });
}

errors::Errors UpdateDeps(const HelmState& st, helmexec::Interface& helm) {
  return eachLocalChart(st, [&](const std::string& chart) { return helm.UpdateDeps(chart); });
}

}  // namespace state
