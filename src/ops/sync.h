// Installing, upgrading and deleting the releases of a state, and finding the
// releases that are marked as not installed but still exist.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"
#include "plan/plan.h"

namespace state {

/// One release made ready for its upgrade: its plan, made for the state's own
/// entry, or (release null) the ReleaseErrors that stopped it.
struct SyncPrepareResult {
  ReleaseSpec* release = nullptr;
  ReleasePlan plan;
  errors::Errors errors;
};

/// Plans every release for its upgrade in parallel, taking the plan made
/// before for a release found in `planned`. The state namespace, when set,
/// is written into each release of `st`. Results in completion order.
std::pair<std::vector<SyncPrepareResult>, errors::Errors> prepareSyncReleases(
    HelmState& st, helmexec::Helm& helm, const std::vector<std::string>& additionalValues,
    int concurrency, const PlansByRelease* planned = nullptr);

/// Prepares every release, and when none failed upgrades each wanted release
/// and deletes (with --purge) each unwanted one that exists, then runs its
/// cleanup hooks. An unwanted release whose status exits 1 is absent; any other
/// status failure is its error. Returns the ReleaseErrors in completion order.
errors::Errors SyncReleases(HelmState& st, helmexec::Helm& helm,
                            const std::vector<std::string>& additionalValues, int workerLimit,
                            const PlansByRelease* planned = nullptr);

/// Upgrades the planned release when it is wanted; deletes (with purge) an
/// unwanted one only when Helm knows it. Its ReleaseErrors.
errors::Errors syncPlanned(helmexec::Helm& helm, const ReleasePlan& plan);

/// Copies of the releases whose `installed` is false and that exist, in state
/// order, asking Helm one release at a time. A status exit of 1 means absent;
/// any other failure is returned at once.
errors::Result<std::vector<ReleaseSpec>> DetectReleasesToBeDeleted(const HelmState& st,
                                                                   helmexec::Helm& helm);

}  // namespace state
