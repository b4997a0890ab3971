#include "state/status_delete.h"

#include <string>

#include "state/state_run.h"

namespace state {

errors::Errors ReleaseStatuses(const HelmState& st, helmexec::Interface& helm, int workerLimit) {
  return scatterGatherReleases(st, workerLimit,
                               [&](ReleaseSpec r) { return helm.ReleaseStatus(r.Name); });
}

errors::Errors DeleteReleases(const HelmState& st, helmexec::Interface& helm, bool purge) {
  helmexec::Flags flags;
  if (purge) flags.push_back("--purge");
  // One worker per release: every deletion starts at once.
  const int all = static_cast<int>(st.Releases.size());
  return scatterGatherReleases(st, all,
                               [&](ReleaseSpec r) { return helm.DeleteRelease(r.Name, flags); });
}

errors::Errors TestReleases(const HelmState& st, helmexec::Interface& helm, bool cleanup,
                            int64_t timeout, int concurrency) {
  helmexec::Flags flags;
  if (cleanup) flags.push_back("--cleanup");
  flags.push_back("--timeout");
  flags.push_back(std::to_string(timeout));
  return scatterGatherReleases(st, concurrency,
                               [&](ReleaseSpec r) { return helm.TestRelease(r.Name, flags); });
}

}  // namespace state
