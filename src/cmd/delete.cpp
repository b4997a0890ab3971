// delete: every release of the state, after a confirmation when --interactive.
// The traversal hands the releases over in reverse order.
#include "cmd/ask.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/extra_args.h"
#include "ops/release_ops.h"

namespace cmd {

namespace {

errors::Errors deleteAction(const ReleaseOptions& o, bool purge, model::HelmState& st,
                            helmexec::Helm& helm) {
  setExtraArgs(o.args, st, helm);
  if (o.interactive) {
    auto yes = askForConfirmation(affectedReleasesQuestion(st.Releases, "delete"));
    if (!yes) return {yes.error()};
    if (!*yes) return {};
  }
  return state::DeleteReleases(st, helm, purge);
}

}  // namespace

cli::Command deleteCommand() {
  return command(
      "delete", "delete releases from state file (helm delete)",
      {argsFlag(),
       cli::BoolFlag("purge", "", "purge releases i.e. free release names and histories")},
      [](cli::Context& c) {
        return FindAndIterateOverDesiredStatesUsingFlagsWithReverse(
            c, true,
            [o = ReleaseOptions::of(c), purge = c.Bool("purge")](
                model::HelmState& st, helmexec::Helm& helm, app::Context&) {
              return deleteAction(o, purge, st, helm);
            });
      });
}

}  // namespace cmd
