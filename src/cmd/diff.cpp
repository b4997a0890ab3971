// Placeholder until the diff command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors diffAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the diff command is not available yet")};
}

}  // namespace cmd
