// rollback: every release of the state back to its previous revision (or the
// one --revision names), after a confirmation when --interactive. The
// traversal hands the releases over in reverse order, as for delete.
#include "cmd/ask.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/extra_args.h"
#include "ops/release_ops.h"

namespace cmd {

namespace {

struct RollbackOptions {
  ReleaseOptions run;
  int64_t revision;
  bool cleanupOnFail;
};

errors::Errors rollbackAction(const RollbackOptions& o, model::HelmState& st,
                              helmexec::Helm& helm) {
  if (o.revision < 0)
    return {errors::Errorf("--revision {}: a revision is a positive number (0: the previous one)",
                           o.revision)};
  setExtraArgs(o.run.args, st, helm);
  if (o.run.interactive) {
    auto yes = askForConfirmation(affectedReleasesQuestion(st.Releases, "roll back"));
    if (!yes) return {yes.error()};
    if (!*yes) return {};
  }
  return state::RollbackReleases(
      st, helm, o.revision == 0 ? std::nullopt : std::optional(o.revision), o.cleanupOnFail);
}

}  // namespace

cli::Command rollbackCommand() {
  return command(
      "rollback", "roll releases from state file back to a previous revision (helm rollback)",
      {argsFlag(),
       cli::IntFlag("revision", "", "the revision to roll back to; 0: the previous one", 0),
       cli::BoolFlag("cleanup-on-fail", "",
                     "allow deletion of new resources created in this rollback when it fails")},
      [](cli::Context& c) {
        const RollbackOptions o{ReleaseOptions::of(c), c.Int("revision"),
                                c.Bool("cleanup-on-fail")};
        // As delete: the releases that need others go back first.
        return FindAndIterateOverDesiredStatesUsingFlagsWithReverse(
            c, true, [o](model::HelmState& st, helmexec::Helm& helm, app::Context&) {
              return rollbackAction(o, st, helm);
            });
      });
}

}  // namespace cmd
