/*
 * Turns the status word of a finished child into an errors::Status and reads the exit code back
 * out of such an error. fromWaitStatus builds the message, with signalName's wording for signals,
 * and attaches an ExitError; exitCodeOf looks for that kind, so callers need not parse the text.
 */
#include "proc/exit_error.h"

#include <sys/wait.h>

#include <array>
#include <string_view>

namespace proc {

std::string signalName(int signo) {
  // The names users of Go tooling see in "signal: ..." messages.
  static constexpr std::array<std::string_view, 32> kNames = {
      "",
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  // The position in the table is the signal number, so its order must not change: 9 gives
  // "killed", while 0 and 40 fall through to "signal 0" and "signal 40".
  if (signo > 0 && signo < static_cast<int>(kNames.size())) return std::string(kNames[signo]);
  return "signal " + std::to_string(signo);
}

errors::Status fromWaitStatus(int wstatus) {
  if (WIFEXITED(wstatus)) {
    int code = WEXITSTATUS(wstatus);
    if (code == 0) return {};
    return errors::fail(
        errors::WithKind<ExitError>("exit status " + std::to_string(code), code, false, 0));
  }
  if (WIFSIGNALED(wstatus)) {
    int sig = WTERMSIG(wstatus);
    std::string msg = "signal: " + signalName(sig);
    if (WCOREDUMP(wstatus)) msg += " (core dumped)";
    return errors::fail(errors::WithKind<ExitError>(std::move(msg), -1, true, sig));
  }
  // Neither exited nor signaled, as for a stopped child: still an error, so it cannot pass for
  // success.
  return errors::fail(errors::WithKind<ExitError>("exit status -1", -1, false, 0));
}

// A child ended by a signal gives -1 too, so -1 alone does not tell the cases apart.
int exitCodeOf(const errors::Error& err) {
  const auto* e = errors::errorAs<ExitError>(err);
  return e ? e->exitCode : -1;
}

}  // namespace proc
