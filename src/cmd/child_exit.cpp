#include "cmd/child_exit.h"

#include "proc/exit_error.h"

namespace cmd {

std::optional<int> childExitCode(const errors::Error& err) {
  if (const auto* e = errors::errorAs<proc::ExitError>(err)) return e->signaled ? -1 : e->exitCode;
  return std::nullopt;
}

}  // namespace cmd
