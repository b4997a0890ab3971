// charts: only the releases (after registry logins); no repositories,
// dependencies or prepare hooks.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/sync_steps.h"

namespace cmd {

cli::Command chartsCommand() {
  return command("charts", "sync releases from state file (helm upgrade --install)",
                 {argsFlag(), valuesFlag(), concurrencyFlag(), includeNeedsFlag()},
                 [](cli::Context& c) {
                   return findAndIterateOverDesiredStatesUsingFlags(
                       c, [o = ReleaseOptions::of(c)](model::HelmState& st, helmexec::Helm& helm,
                                                      app::Context& ctx) {
                         // No repository is added, but a registry's charts need its login.
                         if (auto errs = ctx.LoginRegistriesOnce(st, helm); !errs.empty())
                           return errs;
                         return executeSyncCommand(o, st, helm);
                       });
                 });
}

}  // namespace cmd
