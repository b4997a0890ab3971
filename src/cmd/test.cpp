// test: the Helm tests of every release.
#include "cmd/actions.h"
#include "cmd/extra_args.h"
#include "state/release_ops.h"

namespace cmd {

errors::Errors testAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                          app::Context&) {
  const bool cleanup = c.Bool("cleanup");
  const int64_t timeout = c.Int("timeout");
  const int concurrency = static_cast<int>(c.Int("concurrency"));
  setExtraArgsFromOption(c, st, helm);
  return state::TestReleases(st, helm, cleanup, timeout, concurrency);
}

}  // namespace cmd
