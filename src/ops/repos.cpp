#include "ops/repos.h"

#include <functional>

#include "fs/lock.h"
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
    const std::string chart = normalizeChart(st.basePath, r.Chart);
    // Two runs building one chart's dependencies at once (slices of a
    // sharded run on one machine) clash in its charts/ and tmpcharts-*
    // directories: a lock on the chart directory takes them in turn.
    fs::FileLock lock(chart);
    if (auto ok = run(chart); !ok) errs.push_back(ok.error());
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
