// Placeholder until the sync command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors syncAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the sync command is not available yet")};
}

}  // namespace cmd
