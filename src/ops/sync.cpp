/*
 * Syncs a state's releases with Helm in two passes over a pool. The first plans every release, and
 * an error there ends the sync before any upgrade or delete; the second runs the plans in the
 * order of the releases' needs, with cleanup hooks. The jobs of both passes point into
 * st.Releases, so that vector must not be resized or reordered meanwhile.
 * DetectReleasesToBeDeleted works apart from this, asking Helm about one release after another.
 */
#include "ops/sync.h"

#include <algorithm>

#include "ops/pending.h"
#include "ops/release_events.h"
#include "ops/release_pool.h"
#include "ops/state_run.h"
#include "plan/paths.h"
#include "selection/needs.h"

namespace state {

namespace {

SyncPrepareResult prepareOne(const HelmState& st, helmexec::Helm& helm, ReleaseSpec& release,
                             const std::vector<std::string>& additionalValues,
                             const PlansByRelease* planned) {
  // The override lands on the state's own entry: the upgrade and the cleanup
  // hooks both see it.
  if (!st.Namespace.empty()) release.Namespace = st.Namespace;
  // The key is the address of the release's generatedValues, not its name, so a plan is found only
  // for a release holding that same object.
  if (planned) {
    if (auto it = planned->find(release.generatedValues.get()); it != planned->end()) {
      ReleasePlan plan = it->second;
      // The plan found may point to another copy of the release; from here on it must refer to
      // this state's entry, which carries the namespace written above.
      plan.release = &release;
      return {&release, std::move(plan), {}};
    }
  }
  auto plan = planRelease(st, helm, release,
                          {PlanFor::Cluster, additionalValues, false, /*stopAtValuesError=*/true});
  if (!plan) {
    for (errors::Error& e : plan.error()) e = NewReleaseError(release, std::move(e));
    // The null release marks a failed preparation. Such an entry must not reach the second pass,
    // which dereferences the pointer.
    return {nullptr, {}, std::move(plan.error())};
  }
  return {&release, std::move(*plan), {}};
}

}  // namespace

errors::Errors syncPlanned(helmexec::Helm& helm, const ReleasePlan& p) {
  const ReleaseSpec& r = *p.release;
  const helmexec::Dialect d = helmexec::onCluster(helm.dialect(), p.cluster);
  // An unset `Installed` counts as wanted; only an explicit false goes on to the query and the
  // delete.
  if (!r.Installed.has_value() || *r.Installed) {
    if (auto o = helm.outcome(helmexec::upgradeForm(d, p.form, p.upgrade)); !o.status)
      return {NewReleaseError(r, upgradeError(helm, r.Name, p.form.ns, o))};
    return {};
  }
  // An unanswered status query is reported: passing over it would leave the
  // release installed while the sync claims success.
  auto query = helmexec::statusForm(d, r.Name, p.form.ns, /*presenceCheck=*/true);
  if (auto status = helm.run(query); !status) {
    // A run that failed but still answers the query means the release is absent, so there is
    // nothing to delete.
    if (helmexec::answered(query, status)) return {};
    return {NewReleaseError(r, status.error())};
  }
  // Reached only after the status query succeeded, so the release exists.
  if (auto s = helm.run(helmexec::deleteForm(d, r.Name, p.form.ns, /*purge=*/true)); !s)
    return {NewReleaseError(r, s.error())};
  return {};
}

std::pair<std::vector<SyncPrepareResult>, errors::Errors> prepareSyncReleases(
    HelmState& st, helmexec::Helm& helm, const std::vector<std::string>& additionalValues,
    int concurrency, const PlansByRelease* planned) {
  std::vector<ReleaseSpec*> jobs;
  for (auto& r : st.Releases) jobs.push_back(&r);
  std::vector<SyncPrepareResult> prepared;
  errors::Errors errs;
  auto pool = forEachOnPool(
      st, concurrency, std::move(jobs),
      [&](ReleaseSpec* r) { return prepareOne(st, helm, *r, additionalValues, planned); },
      [&](SyncPrepareResult res) {
        // Copied before `res` is moved into `prepared`; afterwards its errors would be gone.
        errs.insert(errs.end(), res.errors.begin(), res.errors.end());
        prepared.push_back(std::move(res));
      });
  if (!pool) errs.push_back(pool.error());
  return {std::move(prepared), std::move(errs)};
}

errors::Errors SyncReleases(HelmState& st, helmexec::Helm& helm,
                            const std::vector<std::string>& additionalValues, int workerLimit,
                            const PlansByRelease* planned) {
  auto [prepared, prepErrs] = prepareSyncReleases(st, helm, additionalValues, workerLimit, planned);
  // Past this line each prepared entry has a release, which the sorting and the callbacks below
  // rely on.
  if (!prepErrs.empty()) return prepErrs;
  std::vector<const SyncPrepareResult*> jobs;
  // These point into `prepared`, so nothing may be added to it from here on.
  for (const auto& p : prepared) jobs.push_back(&p);
  errors::Errors errs;
  auto sync = [&](const SyncPrepareResult* p) { return syncPlanned(helm, p->plan); };
  auto cleanup = [&](const SyncPrepareResult* p) {
    triggerCleanupEventOrWarn(st, *p->release, "sync");
  };
  auto collect = [&](errors::Errors res) { errs.insert(errs.end(), res.begin(), res.end()); };
  // In state order, so that releases ready together start in the file's order.
  std::sort(jobs.begin(), jobs.end(), [](const SyncPrepareResult* a, const SyncPrepareResult* b) {
    // Results arrive in completion order, but all releases lie in the one vector st.Releases, so
    // comparing addresses restores the state's order.
    return a->release < b->release;
  });
  std::vector<const ReleaseSpec*> releases;
  // Filled from the sorted jobs, so a position means the same release in both lists; this must
  // happen before `jobs` is moved below.
  for (const auto* p : jobs) releases.push_back(p->release);
  const chan::Dag order = needsGraph(releases);
  // A release has failed when its sync returned any error. One passed over because of another gets
  // an error naming both itself and the cause.
  auto pool = forEachRelease(
      st, workerLimit, std::move(jobs), order, sync,
      [](const errors::Errors& res) { return !res.empty(); },
      [](const SyncPrepareResult* p, const SyncPrepareResult* cause) {
        return errors::Errors{NewSkippedRelease(p->release->Name, cause->release->Name)};
      },
      cleanup, collect);
  if (!pool) errs.push_back(pool.error());
  return errs;
}

errors::Result<std::vector<ReleaseSpec>> DetectReleasesToBeDeleted(const HelmState& st,
                                                                   helmexec::Helm& helm) {
  std::vector<ReleaseSpec> detected;
  for (const ReleaseSpec& r : st.Releases) {
    // The same rule as in syncPlanned: unset or true means wanted, and Helm is not asked.
    if (!r.Installed.has_value() || *r.Installed) continue;
    auto query = helmexec::statusForm(releaseDialect(helm, r), r.Name, releaseNamespace(st, r),
                                      /*presenceCheck=*/true);
    auto status = helm.run(query);
    if (status) {
      detected.push_back(r);
      continue;
    }
    if (helmexec::answered(query, status)) continue;
    // Bound to the release, as the sync reports the same failure.
    return errors::fail(NewReleaseError(r, status.error()));
  }
  return detected;
}

}  // namespace state
