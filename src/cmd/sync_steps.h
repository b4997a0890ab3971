// The sync and diff steps shared by the sync, charts, diff and apply commands.
#pragma once

#include <utility>
#include <vector>

#include "app/context.h"
#include "cmd/command.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "model/records.h"
#include "ops/builtin_diff.h"
#include "plan/plan.h"

namespace cmd {

/// Sets the merged extra arguments on `helm`, then syncs every release of the
/// state with the command's --values files and --concurrency. `planned`: the
/// plans a diff of this run made (apply), used instead of planning those
/// releases again.
errors::Errors executeSyncCommand(const ReleaseOptions& o, model::HelmState& st,
                                  helmexec::Helm& helm,
                                  const state::PlansByRelease* planned = nullptr);

/// Sets the merged extra arguments on `helm`, then diffs every wanted release
/// with the command's --values files and --concurrency; `cleanupHooks`: the
/// releases' cleanup hooks run after their diffs (diff itself, not apply).
/// Returns (changed releases, errors); the plans made go to `plans` when given.
/// `builtin`: compare with the built-in engine instead of the plug-in.
std::pair<std::vector<model::ReleaseSpec>, errors::Errors> executeDiffCommand(
    const ReleaseOptions& o, const model::HelmState& st, helmexec::Helm& helm,
    bool detailedExitCode, bool suppressSecrets, bool cleanupHooks,
    state::PlansByRelease* plans = nullptr, const state::BuiltinDiff* builtin = nullptr);

/// The state's repositories (once per run), then the dependencies of its
/// local charts; the errors of the first step that fails.
errors::Errors syncReposAndBuildDeps(model::HelmState& st, helmexec::Helm& helm, app::Context& ctx);

/// syncReposAndBuildDeps unless `skipDeps`, then the prepare hooks of every
/// release for `command`; the errors of the first step that fails.
errors::Errors depsAndPrepareHooks(bool skipDeps, model::HelmState& st, helmexec::Helm& helm,
                                   app::Context& ctx, const char* command);

}  // namespace cmd
