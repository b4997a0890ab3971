// template: repositories and chart dependencies (unless --skip-deps), prepare
// hooks, then every release's chart rendered locally.
#include "cmd/actions.h"
#include "cmd/sync_steps.h"
#include "cmd/template_steps.h"
#include "state/release_events.h"

namespace cmd {

errors::Errors templateAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                              app::Context& ctx) {
  if (!c.Bool("skip-deps")) {
    if (auto errs = syncReposAndBuildDeps(st, helm, ctx); !errs.empty()) return errs;
  }
  if (auto errs = state::RunPrepareHooks(st, "template"); !errs.empty()) return errs;
  return executeTemplateCommand(c, st, helm);
}

}  // namespace cmd
