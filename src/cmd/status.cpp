// status: the Helm status of every release.
#include "cmd/actions.h"
#include "cmd/extra_args.h"
#include "state/release_ops.h"

namespace cmd {

errors::Errors statusAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                            app::Context&) {
  const int concurrency = static_cast<int>(c.Int("concurrency"));
  setExtraArgsFromOption(c, st, helm);
  return state::ReleaseStatuses(st, helm, concurrency);
}

}  // namespace cmd
