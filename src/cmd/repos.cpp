// repos: register the state's repositories with Helm and refresh them.
#include "args/args.h"
#include "cli/context.h"
#include "cmd/actions.h"

namespace cmd {

std::pair<bool, errors::Errors> reposAction(const cli::Context& c, model::HelmState& st,
                                            helmexec::Interface& helm, app::Context& ctx) {
  // Set before the first run so that "repo add" and "repo update" carry them.
  if (auto extra = args::GetArgs(c.String("args"), st); !extra.empty()) helm.SetExtraArgs(extra);
  auto errs = ctx.SyncReposOnce(st, helm);
  const bool processed = errs.empty() && !st.Repositories.empty();
  return {processed, std::move(errs)};
}

}  // namespace cmd
