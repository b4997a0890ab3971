#include "cmd/sync_steps.h"

#include "cmd/extra_args.h"
#include "state/diff.h"
#include "state/repos.h"
#include "state/state.h"
#include "state/sync.h"

namespace cmd {

errors::Errors syncReposAndBuildDeps(model::HelmState& st, helmexec::Helm& helm,
                                     app::Context& ctx) {
  if (auto errs = ctx.SyncReposOnce(st, helm); !errs.empty()) return errs;
  return state::BuildDeps(st, helm);
}

errors::Errors executeSyncCommand(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                                  const state::PlansByRelease* planned) {
  setExtraArgsFromOption(c, st, helm);
  return state::SyncReleases(st, helm, c.StringSlice("values"),
                             static_cast<int>(c.Int("concurrency")), planned);
}

std::pair<std::vector<model::ReleaseSpec>, errors::Errors> executeDiffCommand(
    const cli::Context& c, const model::HelmState& st, helmexec::Helm& helm, bool detailedExitCode,
    bool suppressSecrets, state::PlansByRelease* plans) {
  setExtraArgsFromOption(c, st, helm);
  const bool cleanupHooks = c.CommandName() == "diff";
  return state::DiffReleases(st, helm, c.StringSlice("values"),
                             static_cast<int>(c.Int("concurrency")), detailedExitCode,
                             suppressSecrets, cleanupHooks, plans);
}

}  // namespace cmd
