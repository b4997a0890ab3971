// Placeholder until the apply command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors applyAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the apply command is not available yet")};
}

}  // namespace cmd
