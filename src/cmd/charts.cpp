// charts: only the releases; no repositories, dependencies or prepare hooks.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/sync_steps.h"

namespace cmd {

cli::Command chartsCommand() {
  return command(
      "charts", "sync releases from state file (helm upgrade --install)",
      {argsFlag(), valuesFlag(), concurrencyFlag(), includeNeedsFlag()}, [](cli::Context& c) {
        return findAndIterateOverDesiredStatesUsingFlags(
            c,
            [o = ReleaseOptions::of(c)](model::HelmState& st, helmexec::Helm& helm, app::Context&) {
              return executeSyncCommand(o, st, helm);
            });
      });
}

}  // namespace cmd
