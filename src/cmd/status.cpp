// Placeholder until the status command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors statusAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the status command is not available yet")};
}

}  // namespace cmd
