// template: repositories and chart dependencies (unless --skip-deps), prepare
// hooks, then every release's chart rendered locally.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/sync_steps.h"
#include "cmd/template_steps.h"

namespace cmd {

cli::Command templateCommand() {
  return command("template", "template releases from state file against env (helm template)",
                 {argsFlag("pass args to helm template"), valuesFlag(),
                  concurrencyFlag("maximum number of concurrent downloads of release charts"),
                  skipDepsFlag(), includeNeedsFlag()},
                 [](cli::Context& c) {
                   // ReleaseOptions is captured by value before the traversal starts, so the
                   // action does not go back to the parser context for each state file.
                   return findAndIterateOverDesiredStatesUsingFlags(
                       c, [o = ReleaseOptions::of(c)](model::HelmState& st, helmexec::Helm& helm,
                                                      app::Context& ctx) {
                         // With --skip-deps this still logs in to registries and runs the prepare
                         // hooks; only the repository sync and dependency build are left out. An
                         // error from any of these ends the work on this state before a chart is
                         // rendered.
                         if (auto errs = depsAndPrepareHooks(o.skipDeps, st, helm, ctx, "template");
                             !errs.empty())
                           return errs;
                         return executeTemplateCommand(o, st, helm);
                       });
                 });
}

}  // namespace cmd
