// Installing, upgrading and deleting the releases of a state, and finding the
// releases that are marked as not installed but still exist.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "helmexec/helmexec.h"
#include "state/types.h"

namespace state {

/// One release made ready for its upgrade: the state's own entry and its
/// complete Helm flags, or (release null) the ReleaseErrors that stopped it.
struct syncPrepareResult {
  ReleaseSpec* release = nullptr;
  helmexec::Flags flags;
  errors::Errors errors;
};

/// Appends "--values ABS" for every file of `additionalValues`, made absolute
/// against the working directory. Returns one ReleaseError per path that cannot
/// be made absolute or does not exist.
errors::Errors appendAdditionalValues(const HelmState& st, const ReleaseSpec& release,
                                      const std::vector<std::string>& additionalValues,
                                      helmexec::Flags& flags);

/// Builds the upgrade flags of every release in parallel. The state namespace,
/// when set, is written into each release of `st`. Results in completion order.
std::pair<std::vector<syncPrepareResult>, errors::Errors> prepareSyncReleases(
    HelmState& st, helmexec::Interface& helm, const std::vector<std::string>& additionalValues,
    int concurrency);

/// Prepares every release, and when none failed upgrades each wanted release
/// and deletes (with --purge) each unwanted one that exists, then runs its
/// cleanup hooks. An unwanted release whose status exits 1 is absent; any other
/// status failure is its error. Returns the ReleaseErrors in completion order.
errors::Errors SyncReleases(HelmState& st, helmexec::Interface& helm,
                            const std::vector<std::string>& additionalValues, int workerLimit);

/// Copies of the releases whose `installed` is false and that exist, in state
/// order, asking Helm one release at a time. A status exit of 1 means absent;
/// any other failure is returned at once.
errors::Result<std::vector<ReleaseSpec>> DetectReleasesToBeDeleted(const HelmState& st,
                                                                   helmexec::Interface& helm);

}  // namespace state
