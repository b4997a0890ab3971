// diff: repositories, chart dependencies, prepare hooks, then a diff per release.
#include "cmd/actions.h"
#include "cmd/sync_steps.h"
#include "state/release_events.h"

namespace cmd {

errors::Errors diffAction(const cli::Context& c, model::HelmState& st, helmexec::Interface& helm,
                          app::Context& ctx) {
  if (!c.Bool("skip-deps")) {
    if (c.Bool("sync-repos") && st.logger)
      st.logger->warn(
          "--sync-repos has been removed and `quaydeck diff` updates repositories by default. "
          "Provide `--skip-repo-update` to opt-out.");
    if (auto errs = syncReposAndBuildDeps(st, helm, ctx); !errs.empty()) return errs;
  }
  if (auto errs = state::PrepareRelease(st, helm, "diff"); !errs.empty()) return errs;
  return executeDiffCommand(c, st, helm, c.Bool("detailed-exitcode"), c.Bool("suppress-secrets"))
      .second;
}

}  // namespace cmd
