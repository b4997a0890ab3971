// Placeholder until the repos command is built.
#include "cmd/actions.h"

namespace cmd {

std::pair<bool, errors::Errors> reposAction(const cli::Context&, state::HelmState&,
                                            helmexec::Interface&, app::Context&) {
  return {false, {errors::New("the repos command is not available yet")}};
}

}  // namespace cmd
