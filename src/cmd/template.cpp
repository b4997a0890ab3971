// Placeholder until the template command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors templateAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the template command is not available yet")};
}

}  // namespace cmd
