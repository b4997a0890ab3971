// Placeholder until the test command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors testAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the test command is not available yet")};
}

}  // namespace cmd
