// Comparing the releases of a state with the cluster through Helm's diff
// plug-in, telling changed releases apart from failed diffs.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"
#include "ops/builtin_diff.h"
#include "plan/plan.h"

namespace state {

/// One release's diff failure; `Code` is the exit status of the diff run (2 means
/// changes were found), 0 when the diff failed without one. Its message is the
/// underlying message.
struct DiffError : errors::Kind {
  DiffError(ReleaseSpec r, errors::Error u, int c)
      : release(std::move(r)), err(std::move(u)), Code(c) {}
  ReleaseSpec release;
  errors::Error err;
  int Code;
};

/// The diffs of a state file found changes and nothing failed: a DiffError of
/// code 2 whose message says how many releases changed. Not a failure, so it
/// gets no "err: " line.
struct ChangesFound : DiffError {
  explicit ChangesFound(size_t n) : DiffError({}, errors::Error(changedText(n)), 2), count(n) {}
  static std::string changedText(size_t n) {
    return n == 1 ? "1 release has changes" : std::to_string(n) + " releases have changes";
  }
  size_t count;
};
/// Whether every error of `errs` is a diff that found changes (DiffError code
/// 2); true for none.
bool onlyChanges(const errors::Errors& errs);
/// One ChangesFound error when every error of `errs` is a diff that found changes.
errors::Errors changesFound(errors::Errors errs);

/// A DiffError for `release`: the message is `err`'s, `Code` the exit status.
errors::Error NewDiffError(const ReleaseSpec& release, errors::Error err, int code);

/// The DiffError for a failed diff run: `Code` is the child's exit status, -1
/// when a signal ended it, 0 when the failure carries no exit status at all.
errors::Error diffErrorFor(const ReleaseSpec& release, errors::Error err);

/// One release made ready for its diff: a copy of the state's release (with
/// the state namespace applied) and its plan, or the ReleaseErrors that stopped it.
struct DiffPrepareResult {
  std::shared_ptr<ReleaseSpec> release;
  ReleasePlan plan;
  bool planned = true;  // false: an `installed: false` release for the built-in engine
  errors::Errors errors;
};

/// Builds the diff flags for copies of every release whose `installed` is not
/// false, in parallel; the state's releases are not changed. The copies share
/// their temporary-file records with the state's releases, so Clean removes
/// what is made here. Results in completion order.
///
/// With `builtin`, releases whose `installed` is false are taken too (a
/// deployed one shows as removed), without a plan.
std::pair<std::vector<DiffPrepareResult>, errors::Errors> prepareDiffReleases(
    const HelmState& st, helmexec::Helm& helm, const std::vector<std::string>& additionalValues,
    int concurrency, bool detailedExitCode, bool suppressSecrets,
    const BuiltinDiff* builtin = nullptr);

/// Diffs every prepared release. Returns the releases whose diff exited 2 and
/// one DiffError per diff that did not exit 0, both in completion order; when a
/// preparation failed, no diff runs and its ReleaseErrors are returned.
/// The plans of the releases diffed are added to `plans` when given.
///
/// With `builtin`, the built-in engine compares instead of the plug-in; a
/// release with differences counts as a diff that exited 2 when
/// `detailedExitCode` is set (a release whose `installed` is false gives its
/// DiffError but stays out of the changed list: deleting it is apply's own step).
std::pair<std::vector<ReleaseSpec>, errors::Errors> DiffReleases(
    const HelmState& st, helmexec::Helm& helm, const std::vector<std::string>& additionalValues,
    int workerLimit, bool detailedExitCode, bool suppressSecrets, bool triggerCleanupEvents,
    PlansByRelease* plans = nullptr, const BuiltinDiff* builtin = nullptr);

}  // namespace state
