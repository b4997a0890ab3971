// One Helm operation per release, all releases in parallel: status, delete,
// rollback, test.
#pragma once

#include <cstdint>
#include <optional>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

// Each returns one error "release \"NAME\" failed: CAUSE" per failed release,
// in completion order. No flags of the state or the releases are used.

/// `helm status NAME` for every release, on up to `workerLimit` workers.
errors::Errors ReleaseStatuses(const HelmState& st, helmexec::Helm& helm, int workerLimit);

/// `helm delete NAME [--purge]` for every release, all started at once.
errors::Errors DeleteReleases(const HelmState& st, helmexec::Helm& helm, bool purge);

/// `helm rollback NAME [REVISION]` for every release (the previous revision
/// when none is given), with the release's wait and timeout, all started at
/// once unless the releases that need one go first.
errors::Errors RollbackReleases(const HelmState& st, helmexec::Helm& helm,
                                std::optional<int64_t> revision, bool cleanupOnFail);

/// `helm test NAME [--cleanup] --timeout N` for every release, on up to
/// `concurrency` workers.
errors::Errors TestReleases(const HelmState& st, helmexec::Helm& helm, bool cleanup,
                            int64_t timeout, int concurrency);

}  // namespace state
