/*
 * Runs Helm diffs in two passes over a worker pool. The first pass copies the wanted releases and
 * builds their flags; the second runs the diffs, and only if the first recorded no error. Workers
 * return results, and separate collecting callbacks sort them into changed releases and errors. A
 * diff that finds changes is reported through exit status 2, so such a release appears in both
 * lists.
 */
#include "state/diff.h"

#include <optional>

#include "proc/exit_error.h"
#include "state/flags.h"
#include "state/paths.h"
#include "state/release_events.h"
#include "state/release_pool.h"
#include "state/state_run.h"
#include "state/sync.h"

namespace state {

// The message is copied out in its own statement because err is moved away in the call below.
errors::Error NewDiffError(const ReleaseSpec& release, errors::Error err, int code) {
  std::string msg = err.message();
  return errors::WithKind<DiffError>(std::move(msg), release, std::move(err), code);
}

errors::Error diffErrorFor(const ReleaseSpec& release, errors::Error err) {
  int code = 0;
  if (const auto* exit = errors::errorAs<proc::ExitError>(err))
    code = exit->signaled ? -1 : exit->exitCode;
  return NewDiffError(release, std::move(err), code);
}

namespace {

diffPrepareResult prepareOne(const HelmState& st, helmexec::Interface& helm,
                             std::shared_ptr<ReleaseSpec> release,
                             const std::vector<std::string>& additionalValues,
                             bool detailedExitCode, bool suppressSecrets) {
  // Has to happen before the flags are built, since flagsForDiff reads the release and would
  // otherwise use its old namespace.
  if (!st.Namespace.empty()) release->Namespace = st.Namespace;
  errors::Errors recorded;
  helmexec::Flags flags;
  if (auto built = flagsForDiff(st, helm, *release)) {
    flags = std::move(*built);
  } else {
    // A failure here does not return yet: the additional values are still checked, so one run
    // reports the problems of both steps. The flags stay empty, but they are dropped below anyway.
    recorded.push_back(NewReleaseError(*release, built.error()));
  }
  auto extra = appendAdditionalValues(st, *release, additionalValues, flags);
  recorded.insert(recorded.end(), extra.begin(), extra.end());
  if (detailedExitCode) flags.push_back("--detailed-exitcode");
  if (suppressSecrets) flags.push_back("--suppress-secrets");
  if (!recorded.empty()) return {nullptr, {}, std::move(recorded)};
  return {std::move(release), std::move(flags), {}};
}

}  // namespace

std::pair<std::vector<diffPrepareResult>, errors::Errors> prepareDiffReleases(
    const HelmState& st, helmexec::Interface& helm,
    const std::vector<std::string>& additionalValues, int concurrency, bool detailedExitCode,
    bool suppressSecrets) {
  std::vector<std::shared_ptr<ReleaseSpec>> selected;
  // An unset installed counts as wanted; only an explicit false leaves the release out.
  for (const auto& r : st.Releases)
    if (!r.Installed.has_value() || *r.Installed)
      selected.push_back(std::make_shared<ReleaseSpec>(r));
  std::vector<diffPrepareResult> prepared;
  errors::Errors errs;
  // The collecting callback appends to prepared and errs without a lock, so it relies on the pool
  // not running two of its calls at once.
  auto pool = forEachOnPool(
      st, concurrency, std::move(selected),
      [&](std::shared_ptr<ReleaseSpec>& r) {
        return prepareOne(st, helm, std::move(r), additionalValues, detailedExitCode,
                          suppressSecrets);
      },
      [&](diffPrepareResult res) {
        if (!res.errors.empty()) {
          errs.insert(errs.end(), res.errors.begin(), res.errors.end());
        } else if (res.release) {
          prepared.push_back(std::move(res));
        }
      });
  // A failure of the pool itself joins the other errors, so DiffReleases stops on it as well.
  if (!pool) errs.push_back(pool.error());
  return {std::move(prepared), std::move(errs)};
}

std::pair<std::vector<ReleaseSpec>, errors::Errors> DiffReleases(
    const HelmState& st, helmexec::Interface& helm,
    const std::vector<std::string>& additionalValues, int workerLimit, bool detailedExitCode,
    bool suppressSecrets, bool triggerCleanupEvents) {
  auto [prepared, prepErrs] = prepareDiffReleases(st, helm, additionalValues, workerLimit,
                                                  detailedExitCode, suppressSecrets);
  if (!prepErrs.empty()) return {{}, std::move(prepErrs)};
  // The jobs point into prepared, which must therefore keep its elements in place until the pool
  // is done.
  std::vector<const diffPrepareResult*> jobs;
  for (const auto& p : prepared) jobs.push_back(&p);
  std::vector<ReleaseSpec> changed;
  errors::Errors errs;
  auto pool = forEachOnPool(
      st, workerLimit, std::move(jobs),
      [&](const diffPrepareResult* p) -> std::optional<errors::Error> {
        const ReleaseSpec& r = *p->release;
        auto status = helm.DiffRelease(r.Name, normalizeChart(st.basePath, r.Chart), p->flags);
        if (status) return std::nullopt;
        return diffErrorFor(r, status.error());
      },
      [&](const diffPrepareResult* p) {
        if (triggerCleanupEvents) triggerCleanupEventOrWarn(st, *p->release, "diff");
      },
      [&](std::optional<errors::Error> res) {
        if (!res) return;
        const auto* d = errors::errorAs<DiffError>(*res);
        // The release is copied before the error is moved, because d was obtained from *res. Exit
        // status 2 adds to changed and to errs; status 1 adds to errs alone.
        if (d && d->Code == 2) changed.push_back(d->release);
        errs.push_back(std::move(*res));
      });
  if (!pool) errs.push_back(pool.error());
  return {std::move(changed), std::move(errs)};
}

}  // namespace state
