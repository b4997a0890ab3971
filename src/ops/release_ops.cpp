/*
 * Runs one Helm command per release: each operation builds the arguments from the release's
 * dialect, name and namespace and hands them to the executor. Status and test go straight to the
 * worker pool under the caller's limit. Delete and rollback go through inReverseNeedsOrder, which
 * asks for one worker per release and turns the needs graph round when there is one.
 */
#include "ops/release_ops.h"

#include <optional>
#include <string>

#include "ops/release_pool.h"
#include "ops/state_run.h"
#include "plan/plan.h"
#include "selection/needs.h"

namespace state {

errors::Errors ReleaseStatuses(const HelmState& st, helmexec::Helm& helm, int workerLimit) {
  return scatterGatherReleases(st, workerLimit, [&](ReleaseSpec r) {
    return helm.run(helmexec::statusForm(releaseDialect(helm, r), r.Name, releaseNamespace(st, r)));
  });
}

namespace {

// `op` for every release, one worker per release: all start at once, unless a
// release must wait for the releases that need it (the reverse of the order
// a sync takes).
template <class Op>
errors::Errors inReverseNeedsOrder(const HelmState& st, const Op& op) {
  const int all = static_cast<int>(st.Releases.size());
  if (!anyNeeds(st.Releases))
    return scatterGatherReleases(st, all, [&](ReleaseSpec r) { return op(r); });
  // The jobs are pointers into st.Releases, which must stay unchanged until the pool returns.
  std::vector<const ReleaseSpec*> jobs;
  for (const auto& r : st.Releases) jobs.push_back(&r);
  // The graph tells what each job needs, by its position in `jobs`, so that order must not change
  // after this. If app needs db, the reversed graph makes db wait: app is deleted first, and db
  // only once that succeeded.
  const chan::Dag order = chan::reversed(needsGraph(jobs));
  errors::Errors errs;
  auto pool = forEachInNeedsOrder(
      st, all, std::move(jobs), order,
      [&](const ReleaseSpec* r) -> std::optional<errors::Error> {
        // The wording is that of the path without needs, so callers see one form of error either
        // way.
        if (auto s = op(*r); !s)
          return errors::Errorf("release \"{}\" failed: {}", r->Name, s.error());
        return std::nullopt;
      },
      [](const std::optional<errors::Error>& res) { return res.has_value(); },
      [](const ReleaseSpec* r, const ReleaseSpec* cause) {
        // A skipped release is an error entry too: when app fails, db is not worked and its entry
        // names app as the cause.
        return std::optional(NewSkippedDeletion(r->Name, cause->Name));
      },
      [](const ReleaseSpec*) {},
      [&](std::optional<errors::Error> res) {
        if (res) errs.push_back(std::move(*res));
      });
  // The pool can fail by itself, with no worker thread or out of memory; that error follows those
  // of the releases.
  if (!pool) errs.push_back(pool.error());
  return errs;
}

}  // namespace

errors::Errors DeleteReleases(const HelmState& st, helmexec::Helm& helm, bool purge) {
  return inReverseNeedsOrder(st, [&](const ReleaseSpec& r) {
    return helm.run(
        helmexec::deleteForm(releaseDialect(helm, r), r.Name, releaseNamespace(st, r), purge));
  });
}

errors::Errors RollbackReleases(const HelmState& st, helmexec::Helm& helm,
                                std::optional<int64_t> revision, bool cleanupOnFail) {
  return inReverseNeedsOrder(st, [&](const ReleaseSpec& r) {
    const std::string ns = releaseNamespace(st, r);
    // The release's own wait and timeout, as its upgrades take them.
    const helmexec::UpgradeSettings s = upgradeSettings(st, r, ns);
    return helm.run(helmexec::rollbackForm(releaseDialect(helm, r), r.Name, ns,
                                           {revision, s.timeout, s.wait, cleanupOnFail}));
  });
}

errors::Errors TestReleases(const HelmState& st, helmexec::Helm& helm, bool cleanup,
                            int64_t timeout, int concurrency) {
  return scatterGatherReleases(st, concurrency, [&](ReleaseSpec r) {
    return helm.run(helmexec::testForm(releaseDialect(helm, r), r.Name, releaseNamespace(st, r),
                                       cleanup, timeout));
  });
}

}  // namespace state
