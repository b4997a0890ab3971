// test: the Helm tests of every release.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/extra_args.h"
#include "ops/release_ops.h"

namespace cmd {

cli::Command testCommand() {
  return command(
      "test", "test releases from state file (helm test)",
      {cli::BoolFlag("cleanup", "", "delete test pods upon completion"),
       argsFlag("pass additional args to helm exec"),
       cli::IntFlag("timeout", "", "maximum time for tests to run before being considered failed",
                    300),
       concurrencyFlag()},
      [](cli::Context& c) {
        // The cleanup and timeout flags are read here next to ReleaseOptions and captured by
        // value, so each state file is tested with the same settings; without --timeout the value
        // is 300.
        return findAndIterateOverDesiredStatesUsingFlags(
            c, [o = ReleaseOptions::of(c), cleanup = c.Bool("cleanup"), timeout = c.Int("timeout")](
                   model::HelmState& st, helmexec::Helm& helm, app::Context&) {
              // Set first, since TestReleases receives cleanup, timeout and concurrency as
              // parameters but not the extra arguments.
              setExtraArgs(o.args, st, helm);
              return state::TestReleases(st, helm, cleanup, timeout, o.concurrency);
            });
      });
}

}  // namespace cmd
