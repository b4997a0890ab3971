#include "cmd/child_exit.h"

// The process library defines the exit error of a child; until it is in the
// tree no error can be one.
#if __has_include("proc/exit_error.h")
#include "proc/exit_error.h"
#define QD_HAVE_PROC_EXIT_ERROR 1
#endif

namespace cmd {

std::optional<int> childExitCode([[maybe_unused]] const errors::Error& err) {
#ifdef QD_HAVE_PROC_EXIT_ERROR
  if (const auto* e = errors::errorAs<proc::ExitError>(err)) return e->signaled ? -1 : e->exitCode;
#endif
  return std::nullopt;
}

}  // namespace cmd
