// Placeholder until the lint command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors lintAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the lint command is not available yet")};
}

}  // namespace cmd
