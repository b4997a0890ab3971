// repos: register the state's repositories with Helm and refresh them.
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/extra_args.h"

namespace cmd {

cli::Command reposCommand() {
  return command("repos", "sync repositories from state file (helm repo add && helm repo update)",
                 {argsFlag()}, [](cli::Context& c) {
                   return VisitAllDesiredStates(
                       c, [args = c.String("args")](model::HelmState& st, helmexec::Helm& helm,
                                                    app::Context& ctx) {
                         // Set before the first run so that "repo add" and "repo update" carry
                         // them.
                         setExtraArgs(args, st, helm);
                         auto errs = ctx.SyncReposOnce(st, helm);
                         const bool processed = errs.empty() && !st.Repositories.empty();
                         return std::pair{processed, std::move(errs)};
                       });
                 });
}

}  // namespace cmd
