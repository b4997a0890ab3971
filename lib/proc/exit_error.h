// How a child process ended, as an error kind callers can recognise.
#pragma once

#include <string>

#include "errors/error.h"

namespace proc {

/// A child that ended with a non-zero status or by a signal. The message reads
/// "exit status N" or "signal: NAME" (NAME as in "signal: killed").
struct ExitError : errors::Kind {
  ExitError(int code, bool sig, int signo) : exitCode(code), signaled(sig), signal(signo) {}
  int exitCode;   ///< the exit status, -1 when ended by a signal
  bool signaled;  ///< true when a signal ended the child
  int signal;     ///< the signal number, 0 when not signaled
};

/// The lower-case name of a signal ("interrupt", "killed", "terminated"), "signal N" when unknown.
std::string signalName(int signo);

/// The error for a wait status; an empty Status for a clean exit with status 0.
errors::Status fromWaitStatus(int wstatus);

/// The exit status carried by err: its code for an ExitError, -1 otherwise.
int exitCodeOf(const errors::Error& err);

}  // namespace proc
