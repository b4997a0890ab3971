// The sync and diff steps shared by the sync, charts, diff and apply commands.
#pragma once

#include <utility>
#include <vector>

#include "app/context.h"
#include "cli/context.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "model/records.h"
#include "state/plan.h"

namespace cmd {

/// Sets the merged extra arguments on `helm`, then syncs every release of the
/// state with the command's --values files and --concurrency.
/// `planned`: the plans a diff of this run made (apply), used instead of
/// planning those releases again.
errors::Errors executeSyncCommand(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                                  const state::PlansByRelease* planned = nullptr);

/// Sets the merged extra arguments on `helm`, then diffs every wanted release
/// with the command's --values files and --concurrency; cleanup hooks run only
/// when the running command is diff itself. Returns (changed releases, errors).
std::pair<std::vector<model::ReleaseSpec>, errors::Errors> executeDiffCommand(
    const cli::Context& c, const model::HelmState& st, helmexec::Helm& helm, bool detailedExitCode,
    bool suppressSecrets, state::PlansByRelease* plans = nullptr);

/// The state's repositories (once per run), then the dependencies of its
/// local charts; the errors of the first step that fails.
errors::Errors syncReposAndBuildDeps(model::HelmState& st, helmexec::Helm& helm, app::Context& ctx);

}  // namespace cmd
