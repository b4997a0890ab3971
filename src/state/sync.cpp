/*
 * Brings the installed releases in line with the state in two phases, and separately lists
 * unwanted releases that still exist. The first phase builds the flags of every release in
 * parallel, and a single failure there ends the sync before any upgrade or deletion. The second
 * upgrades or deletes each release, on a plain pool or, when some release has needs, in the order
 * those require. Prepared results point at the state's own entries, so the release list must not
 * be resized between the phases.
 */
#include "state/sync.h"

#include <algorithm>

#include "proc/exit_error.h"
#include "state/flags.h"
#include "state/needs.h"
#include "state/paths.h"
#include "state/release_events.h"
#include "state/release_pool.h"
#include "state/state.h"
#include "state/state_run.h"

namespace state {

errors::Errors appendAdditionalValues(const HelmState& st, const ReleaseSpec& release,
                                      const std::vector<std::string>& additionalValues,
                                      helmexec::Flags& flags) {
  errors::Errors errs = appendValuesFiles(st, additionalValues, flags, false);
  // Each error is wrapped in place, so one bad path gives one ReleaseError and the order of the
  // paths is kept.
  for (errors::Error& e : errs) e = NewReleaseError(release, std::move(e));
  return errs;
}

namespace {

// Helm's status exits 1 for a release it does not know; any other failure
// (another status, a signal, no start) leaves the question open.
bool notInstalled(const errors::Error& statusErr) {
  const auto* exit = errors::errorAs<proc::ExitError>(statusErr);
  return exit && !exit->signaled && exit->exitCode == 1;
}

syncPrepareResult prepareOne(const HelmState& st, helmexec::Interface& helm, ReleaseSpec& release,
                             const std::vector<std::string>& additionalValues) {
  // The override lands on the state's own entry: the upgrade and the cleanup
  // hooks both see it.
  if (!st.Namespace.empty()) release.Namespace = st.Namespace;
  auto flags = flagsForUpgrade(st, helm, release);
  // A null release marks the result as failed; only its errors are then of use.
  if (!flags) return {nullptr, {}, {NewReleaseError(release, flags.error())}};
  auto errs = appendAdditionalValues(st, release, additionalValues, *flags);
  if (!errs.empty()) return {nullptr, {}, std::move(errs)};
  return {&release, std::move(*flags), {}};
}

// Upgrades a wanted release; deletes an unwanted one only when Helm knows it.
errors::Errors syncOne(const HelmState& st, helmexec::Interface& helm, const syncPrepareResult& p) {
  const ReleaseSpec& r = *p.release;
  // A local chart is resolved against the state's directory: "./charts/local" in /srv/app becomes
  // "/srv/app/charts/local", while "stable/web" stays as it is.
  const std::string chart = normalizeChart(st.basePath, r.Chart);
  // An unset `installed` counts as true, so only an explicit false leads to the deletion path.
  if (!r.Installed.has_value() || *r.Installed) {
    if (auto s = helm.SyncRelease(r.Name, chart, p.flags); !s)
      return {NewReleaseError(r, s.error())};
    return {};
  }
  // An unanswered status query is reported: passing over it would leave the
  // release installed while the sync claims success.
  const std::string ns = releaseNamespace(st, r);
  if (auto status = helm.ReleaseStatus(r.Name, ns); !status) {
    // Already absent is what was wanted, so this is a success without a deletion.
    if (notInstalled(status.error())) return {};
    return {NewReleaseError(r, status.error())};
  }
  auto purge = deleteFlags(helm, true);
  if (!purge) return {NewReleaseError(r, purge.error())};
  if (auto s = helm.DeleteRelease(r.Name, ns, *purge); !s) return {NewReleaseError(r, s.error())};
  return {};
}

}  // namespace

std::pair<std::vector<syncPrepareResult>, errors::Errors> prepareSyncReleases(
    HelmState& st, helmexec::Interface& helm, const std::vector<std::string>& additionalValues,
    int concurrency) {
  // Pointers, not copies, so that the namespace override reaches the state. They stay valid
  // because nothing adds or removes releases while the pool runs.
  std::vector<ReleaseSpec*> jobs;
  for (auto& r : st.Releases) jobs.push_back(&r);
  std::vector<syncPrepareResult> prepared;
  errors::Errors errs;
  auto pool = forEachOnPool(
      st, concurrency, std::move(jobs),
      [&](ReleaseSpec* r) { return prepareOne(st, helm, *r, additionalValues); },
      [&](syncPrepareResult res) {
        errs.insert(errs.end(), res.errors.begin(), res.errors.end());
        prepared.push_back(std::move(res));
      });
  if (!pool) errs.push_back(pool.error());
  return {std::move(prepared), std::move(errs)};
}

errors::Errors SyncReleases(HelmState& st, helmexec::Interface& helm,
                            const std::vector<std::string>& additionalValues, int workerLimit) {
  auto [prepared, prepErrs] = prepareSyncReleases(st, helm, additionalValues, workerLimit);
  // From here on every prepared entry has a non-null release, which syncOne() and the cleanup rely
  // on.
  if (!prepErrs.empty()) return prepErrs;
  std::vector<const syncPrepareResult*> jobs;
  for (const auto& p : prepared) jobs.push_back(&p);
  errors::Errors errs;
  auto sync = [&](const syncPrepareResult* p) { return syncOne(st, helm, *p); };
  auto cleanup = [&](const syncPrepareResult* p) {
    triggerCleanupEventOrWarn(st, *p->release, "sync");
  };
  auto collect = [&](errors::Errors res) { errs.insert(errs.end(), res.begin(), res.end()); };
  // Without needs the order does not matter, so the jobs run as they were prepared, in completion
  // order.
  if (!anyNeeds(st.Releases)) {
    if (auto pool = forEachOnPool(st, workerLimit, std::move(jobs), sync, cleanup, collect); !pool)
      errs.push_back(pool.error());
    return errs;
  }
  // In state order, so that releases ready together start in the file's order.
  std::sort(jobs.begin(), jobs.end(), [](const syncPrepareResult* a, const syncPrepareResult* b) {
    // All these pointers lead into the one `st.Releases` vector, so comparing addresses compares
    // positions in the file.
    return a->release < b->release;
  });
  // Filled in the order of `jobs`, so an index means the same release in both. The graph is built
  // from this list because `jobs` is moved away in the same call.
  std::vector<const ReleaseSpec*> releases;
  for (const auto* p : jobs) releases.push_back(p->release);
  auto pool = forEachInNeedsOrder(
      st, workerLimit, std::move(jobs), needsGraph(releases), sync,
      [](const errors::Errors& res) { return !res.empty(); },
      [](const syncPrepareResult* p, const syncPrepareResult* cause) {
        // A skipped release yields an error of its own: when "web" needs "db" and "db" fails, the
        // error for "web" names both.
        return errors::Errors{NewSkippedRelease(p->release->Name, cause->release->Name)};
      },
      cleanup, collect);
  if (!pool) errs.push_back(pool.error());
  return errs;
}

errors::Result<std::vector<ReleaseSpec>> DetectReleasesToBeDeleted(const HelmState& st,
                                                                   helmexec::Interface& helm) {
  std::vector<ReleaseSpec> detected;
  for (const ReleaseSpec& r : st.Releases) {
    if (!r.Installed.has_value() || *r.Installed) continue;
    auto status = helm.ReleaseStatus(r.Name, releaseNamespace(st, r));
    if (status) {
      detected.push_back(r);
      continue;
    }
    // Absent releases are passed over. Any other failure returns below, dropping what was detected
    // so far and leaving later releases unqueried.
    if (notInstalled(status.error())) continue;
    // Bound to the release, as the sync reports the same failure.
    return errors::fail(NewReleaseError(r, status.error()));
  }
  return detected;
}

}  // namespace state
