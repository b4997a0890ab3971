/*
 * Queries, deletes or tests all releases of a state by giving the worker pool one Helm call per
 * release. Flags common to a run are built before the pool starts, and a failure there is returned
 * alone.
 */
#include "state/status_delete.h"

#include <string>

#include "state/flags.h"
#include "state/state_run.h"

namespace state {

errors::Errors ReleaseStatuses(const HelmState& st, helmexec::Interface& helm, int workerLimit) {
  return scatterGatherReleases(st, workerLimit, [&](ReleaseSpec r) {
    return helm.ReleaseStatus(r.Name, releaseNamespace(st, r));
  });
}

errors::Errors DeleteReleases(const HelmState& st, helmexec::Interface& helm, bool purge) {
  // Captured by reference below: the pool returns only after its workers have finished, so the
  // flags outlive their use.
  auto flags = deleteFlags(helm, purge);
  if (!flags) return {flags.error()};
  // One worker per release: every deletion starts at once.
  const int all = static_cast<int>(st.Releases.size());
  return scatterGatherReleases(st, all, [&](ReleaseSpec r) {
    return helm.DeleteRelease(r.Name, releaseNamespace(st, r), *flags);
  });
}

errors::Errors TestReleases(const HelmState& st, helmexec::Interface& helm, bool cleanup,
                            int64_t timeout, int concurrency) {
  auto flags = testFlags(helm, cleanup, timeout);
  if (!flags) return {flags.error()};
  return scatterGatherReleases(st, concurrency, [&](ReleaseSpec r) {
    return helm.TestRelease(r.Name, releaseNamespace(st, r), *flags);
  });
}

}  // namespace state
