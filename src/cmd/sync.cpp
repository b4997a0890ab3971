// sync: repositories, chart dependencies, prepare hooks, then every release.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/sync_steps.h"

namespace cmd {

cli::Command syncCommand() {
  return command("sync", "sync all resources from state file (repos, releases and chart deps)",
                 {valuesFlag(), concurrencyFlag(), argsFlag(), skipDepsFlag(), includeNeedsFlag()},
                 [](cli::Context& c) {
                   // The traversal runs with reverse set to false, unlike rollback. The flags are
                   // captured once, before it visits a state file.
                   return findAndIterateOverDesiredStatesUsingFlags(
                       c, [o = ReleaseOptions::of(c)](model::HelmState& st, helmexec::Helm& helm,
                                                      app::Context& ctx) {
                         // Any error here returns before executeSyncCommand, so no release of this
                         // state is synced after a failed repository, dependency or prepare hook
                         // step.
                         if (auto errs = depsAndPrepareHooks(o.skipDeps, st, helm, ctx, "sync");
                             !errs.empty())
                           return errs;
                         // No plans are passed, so planned keeps its null default.
                         return executeSyncCommand(o, st, helm);
                       });
                 });
}

}  // namespace cmd
