// Placeholder until the charts command is built.
#include "cmd/actions.h"

namespace cmd {

errors::Errors chartsAction(const cli::Context&, state::HelmState&, helmexec::Interface&,
                          app::Context&) {
  return {errors::New("the charts command is not available yet")};
}

}  // namespace cmd
