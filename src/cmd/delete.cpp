// Placeholder until the delete command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors deleteAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the delete command is not available yet")};
}

}  // namespace cmd
