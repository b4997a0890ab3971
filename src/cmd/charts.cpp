// charts: only the releases; no repositories, dependencies or prepare hooks.
#include "cmd/actions.h"
#include "cmd/sync_steps.h"

namespace cmd {

errors::Errors chartsAction(const cli::Context& c, model::HelmState& st, helmexec::Helm& helm,
                            app::Context&) {
  return executeSyncCommand(c, st, helm);
}

}  // namespace cmd
