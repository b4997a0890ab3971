// lint: repositories (always; lint builds no dependencies), prepare hooks,
// then every release's chart checked.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/template_steps.h"
#include "ops/release_events.h"

namespace cmd {

cli::Command lintCommand() {
  return command("lint", "lint charts from state file (helm lint)",
                 {argsFlag(), valuesFlag(),
                  concurrencyFlag("maximum number of concurrent downloads of release charts"),
                  includeNeedsFlag()},
                 [](cli::Context& c) {
                   // The options are read once, before the traversal begins, and kept by value in
                   // the closure, so each state file is linted with the same ones.
                   return findAndIterateOverDesiredStatesUsingFlags(
                       c, [o = ReleaseOptions::of(c)](model::HelmState& st, helmexec::Helm& helm,
                                                      app::Context& ctx) {
                         // The order matters: a failed repository sync returns before a hook has
                         // run, and a failed hook returns before executeLintCommand is reached.
                         if (auto errs = ctx.SyncReposOnce(st, helm); !errs.empty()) return errs;
                         if (auto errs = state::RunPrepareHooks(st, "lint"); !errs.empty())
                           return errs;
                         return executeLintCommand(o, st, helm);
                       });
                 });
}

}  // namespace cmd
