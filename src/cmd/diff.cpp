// diff: repositories, chart dependencies, prepare hooks, then a diff per release.
#include "cmd/actions.h"
#include "cmd/sync_steps.h"
#include "state/release_events.h"
#include "state/state.h"

namespace cmd {

errors::Errors diffAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                          app::Context& ctx) {
  if (!c.Bool("skip-deps")) {
    if (c.Bool("sync-repos") && st.logger)
      st.logger->warn(
          "--sync-repos has been removed and `quaydeck diff` updates repositories by default. "
          "Provide `--skip-repo-update` to opt-out.");
    if (auto errs = syncReposAndBuildDeps(st, helm, ctx); !errs.empty()) return errs;
  }
  if (auto errs = state::RunPrepareHooks(st, "diff"); !errs.empty()) return errs;
  const bool detailed = c.Bool("detailed-exitcode");
  auto errs = executeDiffCommand(c, st, helm, detailed, c.Bool("suppress-secrets")).second;
  // With --detailed-exitcode, exit status 2 means changes, not a failure.
  return detailed ? state::changesFound(std::move(errs)) : errs;
}

}  // namespace cmd
