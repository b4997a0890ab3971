#include "ops/repos.h"

#include <functional>

#include "plan/paths.h"

namespace state {

errors::Errors SyncRepos(const HelmState& st, helmexec::Helm& helm) {
  const helmexec::Dialect d = helm.dialect();
  errors::Errors errs;
  for (const auto& r : st.Repositories) {
    auto added = helm.run(
        helmexec::addRepoForm(d, r.Name, r.URL, r.CertFile, r.KeyFile, r.Username, r.Password));
    if (!added) errs.push_back(added.error());
  }
  if (!errs.empty() || st.Repositories.empty()) return errs;
  if (auto updated = helm.run(helmexec::updateRepoForm(d)); !updated)
    errs.push_back(updated.error());
  return errs;
}

namespace {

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

errors::Errors BuildDeps(const HelmState& st, helmexec::Helm& helm) {
  return eachLocalChart(st, [&](const std::string& chart) {
    return helm.run(helmexec::buildDepsForm(helm.dialect(), chart));
  });
}

errors::Errors UpdateDeps(const HelmState& st, helmexec::Helm& helm) {
  return eachLocalChart(st, [&](const std::string& chart) {
    return helm.run(helmexec::updateDepsForm(helm.dialect(), chart));
  });
}

}  // namespace state
