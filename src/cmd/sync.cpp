// sync: repositories, chart dependencies, prepare hooks, then every release.
#include "cmd/actions.h"
#include "cmd/sync_steps.h"
#include "state/release_events.h"

namespace cmd {

errors::Errors syncAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                          app::Context& ctx) {
  if (!c.Bool("skip-deps")) {
    if (auto errs = syncReposAndBuildDeps(st, helm, ctx); !errs.empty()) return errs;
  }
  if (auto errs = state::RunPrepareHooks(st, "sync"); !errs.empty()) return errs;
  return executeSyncCommand(c, st, helm);
}

}  // namespace cmd
