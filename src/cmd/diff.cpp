// diff: repositories, chart dependencies, prepare hooks, then a diff per release.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/sync_steps.h"
#include "state/release_events.h"
#include "state/state.h"

namespace cmd {

namespace {

struct DiffOptions {
  ReleaseOptions run;
  bool syncRepos, detailedExitCode, suppressSecrets;
};

errors::Errors diffAction(const DiffOptions& o, model::HelmState& st, helmexec::Helm& helm,
                          app::Context& ctx) {
  if (!o.run.skipDeps) {
    if (o.syncRepos && st.logger)
      st.logger->warn(
          "--sync-repos has been removed and `quaydeck diff` updates repositories by default. "
          "Provide `--skip-repo-update` to opt-out.");
    if (auto errs = syncReposAndBuildDeps(st, helm, ctx); !errs.empty()) return errs;
  }
  if (auto errs = state::RunPrepareHooks(st, "diff"); !errs.empty()) return errs;
  auto errs = executeDiffCommand(o.run, st, helm, o.detailedExitCode, o.suppressSecrets,
                                 /*cleanupHooks=*/true)
                  .second;
  // With --detailed-exitcode, exit status 2 means changes, not a failure.
  return o.detailedExitCode ? state::changesFound(std::move(errs)) : errs;
}

}  // namespace

cli::Command diffCommand() {
  return command(
      "diff", "diff releases from state file against env (helm diff)",
      {argsFlag(), valuesFlag(), cli::BoolFlag("sync-repos", "", "DEPRECATED"), skipDepsFlag(),
       cli::BoolFlag("detailed-exitcode", "", "return a non-zero exit code when there are changes"),
       cli::BoolFlag("suppress-secrets", "",
                     "suppress secrets in the output. highly recommended to specify on CI/CD "
                     "use-cases"),
       concurrencyFlag(), includeNeedsFlag()},
      [](cli::Context& c) {
        const DiffOptions o{ReleaseOptions::of(c), c.Bool("sync-repos"),
                            c.Bool("detailed-exitcode"), c.Bool("suppress-secrets")};
        return findAndIterateOverDesiredStatesUsingFlags(
            c, [o](model::HelmState& st, helmexec::Helm& helm, app::Context& ctx) {
              return diffAction(o, st, helm, ctx);
            });
      });
}

}  // namespace cmd
