// Running a child process to completion and capturing what it prints.
//
// No shell is involved: the program is looked up on $PATH by lookPath and
// started with posix_spawn with separate arguments. The child inherits the
// environment, starts with an empty signal mask and default dispositions (the
// tool itself blocks or ignores some signals; only an ignored SIGHUP, as nohup
// leaves it, stays ignored), runs in a process group of its own (see
// children.h), and holds no pipe end other than its own: every descriptor
// made here is close-on-exec. Output is drained while the child runs, so a
// child printing megabytes never blocks on a full pipe. Safe to call from
// many threads at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace proc {

enum class Capture {
  Merged,      ///< stdout and stderr into one capture, in the order they were written
  StdoutOnly,  ///< stdout captured, stderr discarded
  Split,       ///< stdout into Outcome::output, stderr into Outcome::errOutput (no bounds)
};

struct Options {
  std::string dir;                   ///< working directory; empty means the tool's own
  std::optional<std::string> input;  ///< bytes fed to stdin through a pipe; unset means /dev/null
  /// NAME=VALUE entries set in the child's environment over the inherited
  /// one; the program is still looked up on the tool's own $PATH.
  std::vector<std::string> env = {};
  Capture capture = Capture::Merged;
  /// The child's file-mode creation mask; unset means the tool's own. The
  /// tool's mask is never changed, so other threads are not affected.
  std::optional<mode_t> umask;
  /// When set, a child still running after this long is killed (its whole
  /// process group) and the run fails with a CutShort error.
  std::optional<std::chrono::milliseconds> timeout;
  /// When non-zero, a child printing more than this many bytes is killed
  /// likewise; the capture keeps the first maxOutput bytes.
  size_t maxOutput = 0;
};

/// The kind of the error of a child killed for a bound of Options: the
/// message reads "no answer within 5s" or "printed more than N bytes".
struct CutShort : errors::Kind {};

struct Outcome {
  std::string output;     ///< the captured bytes; empty when the child did not start
  std::string errOutput;  ///< stderr, with Capture::Split only
  errors::Status status;  ///< ExitError for a failing child, a plain error when it could not start
  /// Set when feeding `input` failed ("write |1: broken pipe"); the child ran regardless.
  std::optional<errors::Error> inputError;
};

/// Runs `command` with `args` (argv[1..]) and waits for it to end. An
/// argument naming a private file (fs/private_file.h) hands it to the child.
/// A start that fails for lack of processes while other children run is
/// retried as they end, for up to ten seconds.
Outcome run(const std::string& command, const std::vector<std::string>& args,
            const Options& opts = {});

}  // namespace proc
