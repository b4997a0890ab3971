// lint: repositories (always; lint builds no dependencies), prepare hooks,
// then every release's chart checked.
#include "cmd/actions.h"
#include "cmd/template_steps.h"
#include "state/release_events.h"

namespace cmd {

errors::Errors lintAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                          app::Context& ctx) {
  if (auto errs = ctx.SyncReposOnce(st, helm); !errs.empty()) return errs;
  if (auto errs = state::RunPrepareHooks(st, "lint"); !errs.empty()) return errs;
  return executeLintCommand(c, st, helm);
}

}  // namespace cmd
