// repos: register the state's repositories with Helm and refresh them.
#include "cmd/actions.h"
#include "cmd/extra_args.h"

namespace cmd {

std::pair<bool, errors::Errors> reposAction(const cli::Context& c, model::HelmState& st,
                                            helmexec::Helm& helm, app::Context& ctx) {
  // Set before the first run so that "repo add" and "repo update" carry them.
  setExtraArgsFromOption(c, st, helm);
  auto errs = ctx.SyncReposOnce(st, helm);
  const bool processed = errs.empty() && !st.Repositories.empty();
  return {processed, std::move(errs)};
}

}  // namespace cmd
