#include "ops/repos.h"

#include <functional>
#include <string_view>

#include "fs/lock.h"
#include "helmexec/forms.h"
#include "plan/paths.h"
#include "plan/registries.h"

namespace state {

errors::Errors SyncRepos(const HelmState& st, helmexec::Helm& helm) {
  const helmexec::Dialect d = helm.dialect();
  errors::Errors errs;
  bool anyRepository = false;
  for (const auto& r : st.Repositories) {
    if (isRegistry(r)) continue;  // not a chart repository: Helm would refuse it
    anyRepository = true;
    auto added = helm.run(
        helmexec::addRepoForm(d, r.Name, r.URL, r.CertFile, r.KeyFile, r.Username, r.Password));
    if (!added) errs.push_back(added.error());
  }
  if (!errs.empty() || !anyRepository) return errs;
  if (auto updated = helm.run(helmexec::updateRepoForm(d)); !updated)
    errs.push_back(updated.error());
  return errs;
}

errors::Errors LoginRegistries(const HelmState& st, helmexec::Helm& helm,
                               std::set<std::string>* loggedIn) {
  const helmexec::Dialect d = helm.dialect();
  std::set<std::string> thisCall;
  std::set<std::string>& done = loggedIn ? *loggedIn : thisCall;
  errors::Errors errs;
  for (const auto& r : st.Repositories) {
    if (!isRegistry(r)) continue;
    if (d.version < 3) {
      errs.push_back(errors::Errorf(
          "repository \"{}\": {} is an OCI registry, which Helm 2 cannot use; run with Helm 3 or "
          "later (--helm-version)",
          r.Name, r.URL));
      continue;
    }
    // A registry open to all needs no login; a half-given pair is left out,
    // as for repositories.
    if (r.Username.empty() || r.Password.empty()) continue;
    const std::string host = registryHost(r);
    if (done.contains(host)) continue;
    if (auto in = helm.run(
            helmexec::registryLoginForm(d, host, r.Username, r.Password, registryAccess(r)));
        !in)
      errs.push_back(in.error());
    else
      done.insert(host);
  }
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
