/*
 * Diffs the releases of a state in two passes over a worker pool: each selected release is first
 * copied and planned, then each plan is run through Helm's diff or the built-in comparison. The
 * second pass starts only when the first gave no error at all. Outcomes travel as DiffError, whose
 * Code tells found changes (2) from failures, and a list holding nothing but changes can be folded
 * into a single error afterwards.
 */
#include "ops/diff.h"

#include <optional>

#include "ops/release_events.h"
#include "ops/release_pool.h"
#include "ops/state_run.h"
#include "ops/sync.h"
#include "proc/exit_error.h"

namespace state {

// The message is taken out first because `err` is moved into the new error in the next statement.
errors::Error NewDiffError(const ReleaseSpec& release, errors::Error err, int code) {
  std::string msg = err.message();
  return errors::WithKind<DiffError>(std::move(msg), release, std::move(err), code);
}

// A folded ChangesFound passes too, being itself a DiffError of code 2.
bool onlyChanges(const errors::Errors& errs) {
  for (const errors::Error& e : errs) {
    const auto* d = errors::errorAs<DiffError>(e);
    if (!d || d->Code != 2) return false;
  }
  return true;
}

errors::Errors changesFound(errors::Errors errs) {
  // The empty list needs its own test: onlyChanges is true for it, and folding would report "0
  // releases have changes".
  if (errs.empty() || !onlyChanges(errs)) return errs;
  const size_t n = errs.size();
  return {errors::WithKind<ChangesFound>(ChangesFound::changedText(n), n)};
}

errors::Error diffErrorFor(const ReleaseSpec& release, errors::Error err) {
  int code = 0;
  // `exit` points into `err`, so the code is copied out before `err` is moved on. An exit with 1
  // gives 1, a signal 15 gives -1, and a command that never started leaves 0.
  if (const auto* exit = errors::errorAs<proc::ExitError>(err))
    code = exit->signaled ? -1 : exit->exitCode;
  return NewDiffError(release, std::move(err), code);
}

namespace {

// An unset `installed` counts as wanted; only an explicit false does not.
bool wanted(const ReleaseSpec& r) { return !r.Installed.has_value() || *r.Installed; }

DiffPrepareResult prepareOne(const HelmState& st, helmexec::Helm& helm,
                             std::shared_ptr<ReleaseSpec> release,
                             const std::vector<std::string>& additionalValues,
                             bool detailedExitCode, bool suppressSecrets) {
  // Set before planning, so that the plan's flags already carry the state's namespace.
  if (!st.Namespace.empty()) release->Namespace = st.Namespace;
  // Only its deployed objects matter: nothing is decrypted or rendered for it.
  if (!wanted(*release)) return {std::move(release), {}, false, {}};
  auto plan = planRelease(st, helm, *release, {PlanFor::Cluster, additionalValues});
  if (!plan) {
    for (errors::Error& e : plan.error()) e = NewReleaseError(*release, std::move(e));
    // A failed preparation has no release, only its errors, each wrapped with the release it
    // belongs to.
    return {nullptr, {}, true, std::move(plan.error())};
  }
  plan->diff.detailedExitCode = detailedExitCode;
  plan->diff.suppressSecrets = suppressSecrets;
  return {std::move(release), std::move(*plan), true, {}};
}

}  // namespace

std::pair<std::vector<DiffPrepareResult>, errors::Errors> prepareDiffReleases(
    const HelmState& st, helmexec::Helm& helm, const std::vector<std::string>& additionalValues,
    int concurrency, bool detailedExitCode, bool suppressSecrets, const BuiltinDiff* builtin) {
  std::vector<std::shared_ptr<ReleaseSpec>> selected;
  for (const auto& r : st.Releases)
    if (builtin || wanted(r)) selected.push_back(std::make_shared<ReleaseSpec>(r));
  std::vector<DiffPrepareResult> prepared;
  errors::Errors errs;
  auto pool = forEachOnPool(
      st, concurrency, std::move(selected),
      [&](std::shared_ptr<ReleaseSpec>& r) {
        return prepareOne(st, helm, std::move(r), additionalValues, detailedExitCode,
                          suppressSecrets);
      },
      [&](DiffPrepareResult res) {
        // The lists are filled without a lock, which relies on the pool handing over results one
        // at a time.
        if (!res.errors.empty()) {
          errs.insert(errs.end(), res.errors.begin(), res.errors.end());
        } else if (res.release) {
          prepared.push_back(std::move(res));
        }
      });
  // A pool failure joins the preparation errors, so DiffReleases stops on it as well.
  if (!pool) errs.push_back(pool.error());
  return {std::move(prepared), std::move(errs)};
}

std::pair<std::vector<ReleaseSpec>, errors::Errors> DiffReleases(
    const HelmState& st, helmexec::Helm& helm, const std::vector<std::string>& additionalValues,
    int workerLimit, bool detailedExitCode, bool suppressSecrets, bool triggerCleanupEvents,
    PlansByRelease* plans, const BuiltinDiff* builtin) {
  auto [prepared, prepErrs] = prepareDiffReleases(st, helm, additionalValues, workerLimit,
                                                  detailedExitCode, suppressSecrets, builtin);
  if (!prepErrs.empty()) return {{}, std::move(prepErrs)};
  if (plans)
    for (const auto& p : prepared) {
      if (!p.planned) continue;  // an `installed: false` release: its sync plans it
      // Copied, not moved, because the second pass still reads the plan from `prepared`. The key
      // is the address of `generatedValues`, which the copy shares with the state's own release,
      // so the plan can be found from there later.
      ReleasePlan kept = p.plan;
      kept.release = nullptr;  // the copy it points to goes with `prepared`
      (*plans)[p.release->generatedValues.get()] = std::move(kept);
    }
  // These point into `prepared`, which must not grow or shrink until the pool is done.
  std::vector<const DiffPrepareResult*> jobs;
  for (const auto& p : prepared) jobs.push_back(&p);
  std::vector<ReleaseSpec> changed;
  errors::Errors errs;
  auto pool = forEachOnPool(
      st, workerLimit, std::move(jobs),
      [&](const DiffPrepareResult* p) -> std::optional<errors::Error> {
        const ReleaseSpec& r = *p->release;
        if (builtin) {
          auto compared = builtinDiffRelease(st, helm, r, p->planned ? &p->plan : nullptr,
                                             suppressSecrets, *builtin);
          if (!compared) return diffErrorFor(r, compared.error());
          // Without `detailedExitCode` differences leave no trace in the result: no error, and no
          // entry among the changed releases.
          if (!compared->changed() || !detailedExitCode) return std::nullopt;
          // The plug-in's answer for the same outcome, so both engines read alike.
          return NewDiffError(r, errors::New("exit status 2"), 2);
        }
        // Without the built-in engine, unwanted releases were never selected, so each job here has
        // a plan.
        auto status = helm.run(helmexec::diffForm(
            helmexec::onCluster(helm.dialect(), p->plan.cluster), p->plan.form, p->plan.diff));
        if (status) return std::nullopt;
        return diffErrorFor(r, status.error());
      },
      [&](const DiffPrepareResult* p) {
        if (triggerCleanupEvents) triggerCleanupEventOrWarn(st, *p->release, "diff");
      },
      [&](std::optional<errors::Error> res) {
        if (!res) return;
        const auto* d = errors::errorAs<DiffError>(*res);
        // `d` points into `*res`, so the release is copied out before the error is moved into the
        // list.
        if (d && d->Code == 2 && wanted(d->release)) changed.push_back(d->release);
        errs.push_back(std::move(*res));
      });
  if (!pool) errs.push_back(pool.error());
  return {std::move(changed), std::move(errs)};
}

}  // namespace state
