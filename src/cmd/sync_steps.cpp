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

errors::Errors executeSyncCommand(const cli::Context& c, model::HelmState& st,
                                  helmexec::Helm& helm) {
  setExtraArgsFromOption(c, st, helm);
  return state::SyncReleases(st, helm, c.StringSlice("values"),
                             static_cast<int>(c.Int("concurrency")));
}

std::pair<std::vector<model::ReleaseSpec>, errors::Errors> executeDiffCommand(
    const cli::Context& c, const model::HelmState& st, helmexec::Helm& helm, bool detailedExitCode,
    bool suppressSecrets) {
  setExtraArgsFromOption(c, st, helm);
  const bool cleanupHooks = c.CommandName() == "diff";
  return state::DiffReleases(st, helm, c.StringSlice("values"),
                             static_cast<int>(c.Int("concurrency")), detailedExitCode,
                             suppressSecrets, cleanupHooks);
}

}  // namespace cmd
