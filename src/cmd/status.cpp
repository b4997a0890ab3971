// status: the Helm status of every release.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/extra_args.h"
#include "ops/release_ops.h"

namespace cmd {

cli::Command statusCommand() {
  return command("status", "retrieve status of releases in state file",
                 {concurrencyFlag(), argsFlag()}, [](cli::Context& c) {
                   // Reads the flags once, while the lambda is built and before the traversal
                   // starts, so every state file is handled with the same options.
                   return findAndIterateOverDesiredStatesUsingFlags(
                       c, [o = ReleaseOptions::of(c)](model::HelmState& st, helmexec::Helm& helm,
                                                      app::Context&) {
                         // Must precede ReleaseStatuses: the merged --args are set on helm, and
                         // that call is not handed them itself.
                         setExtraArgs(o.args, st, helm);
                         return state::ReleaseStatuses(st, helm, o.concurrency);
                       });
                 });
}

}  // namespace cmd
