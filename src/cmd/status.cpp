// status: the Helm status of every release.
#include "cmd/actions.h"
#include "cmd/template_steps.h"
#include "state/status_delete.h"

namespace cmd {

errors::Errors statusAction(const cli::Context& c, model::HelmState& st, helmexec::Interface& helm,
                            app::Context&) {
  const int concurrency = static_cast<int>(c.Int("concurrency"));
  setExtraArgsFromOption(c, st, helm);
  return state::ReleaseStatuses(st, helm, concurrency);
}

}  // namespace cmd
