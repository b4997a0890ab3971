/*
 * Sequences the steps that commands run on one opened state: repositories, then chart
 * dependencies, then prepare hooks, and after that a sync or a diff. The preparation functions
 * stop at the first step that returns errors and hand those errors back, so an empty list means
 * the next step may start.
 */
#include "cmd/sync_steps.h"

#include "cmd/extra_args.h"
#include "ops/diff.h"
#include "ops/release_events.h"
#include "ops/repos.h"
#include "ops/sync.h"

namespace cmd {

errors::Errors syncReposAndBuildDeps(model::HelmState& st, helmexec::Helm& helm,
                                     app::Context& ctx) {
  if (auto errs = ctx.SyncReposOnce(st, helm); !errs.empty()) return errs;
  // Comes second because building dependencies can need the repositories registered above.
  return state::BuildDeps(st, helm);
}

errors::Errors depsAndPrepareHooks(bool skipDeps, model::HelmState& st, helmexec::Helm& helm,
                                   app::Context& ctx, const char* command) {
  if (!skipDeps) {
    if (auto errs = syncReposAndBuildDeps(st, helm, ctx); !errs.empty()) return errs;
  } else if (auto errs = ctx.LoginRegistriesOnce(st, helm); !errs.empty()) {
    return errs;  // charts in a registry are out of reach without it
  }
  // Reached with or without skipDeps: skipping dependencies does not skip the hooks.
  return state::RunPrepareHooks(st, command);
}

errors::Errors executeSyncCommand(const ReleaseOptions& o, model::HelmState& st,
                                  helmexec::Helm& helm, const state::PlansByRelease* planned) {
  setExtraArgs(o.args, st, helm);
  return state::SyncReleases(st, helm, o.values, o.concurrency, planned);
}

std::pair<std::vector<model::ReleaseSpec>, errors::Errors> executeDiffCommand(
    const ReleaseOptions& o, const model::HelmState& st, helmexec::Helm& helm,
    bool detailedExitCode, bool suppressSecrets, bool cleanupHooks, state::PlansByRelease* plans,
    const state::BuiltinDiff* builtin) {
  // The state is const here, yet helm is changed: the arguments stay set on it for later calls.
  setExtraArgs(o.args, st, helm);
  return state::DiffReleases(st, helm, o.values, o.concurrency, detailedExitCode, suppressSecrets,
                             cleanupHooks, plans, builtin);
}

}  // namespace cmd
