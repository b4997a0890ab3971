// Running an outside program and collecting everything it prints.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"

namespace helmexec {

/// What one run produced: the captured bytes (stdout and stderr merged, in the
/// order written) and its status: none for exit status 0, a proc::ExitError
/// for a non-zero status or a signal, a plain error (and no output) when the
/// program could not be started.
struct Output {
  std::string out;
  errors::Status status;
  std::string err = {};  ///< standard error, from ExecuteStdoutApart only
};

/// Bounds for a run that must neither hang nor flood the tool.
struct Bounds {
  std::chrono::milliseconds timeout;
  size_t maxOutput;
};

/// Starts programs; the executor and the hook bus take one so tests can fake it.
class Runner {
 public:
  virtual ~Runner() = default;
  /// Runs command (a name looked up on $PATH, or a path) with args and waits for it.
  virtual Output Execute(const std::string& command, const std::vector<std::string>& args) = 0;
  /// As Execute, but the files the child creates are its owner's only (umask
  /// 077): for a child that writes secrets in the clear.
  virtual Output ExecuteOwnerOnly(const std::string& command,
                                  const std::vector<std::string>& args) {
    return Execute(command, args);
  }
  /// As Execute, but standard output alone is `out` and standard error is
  /// `err`: for a child whose output is clear text that must not be shown.
  virtual Output ExecuteStdoutApart(const std::string& command,
                                    const std::vector<std::string>& args) {
    return Execute(command, args);
  }
  /// As Execute, but a program still running after bounds.timeout, or printing
  /// more than bounds.maxOutput bytes, is killed and fails with a
  /// proc::CutShort error. Runners that start no real program need not bound.
  virtual Output ExecuteBounded(const std::string& command, const std::vector<std::string>& args,
                                const Bounds& bounds) {
    (void)bounds;
    return Execute(command, args);
  }
  /// As Execute, but `input` is written to the child's standard input, which
  /// is closed after it (a password for `--password-stdin`). Runners that
  /// start no real program may drop it.
  virtual Output ExecuteWithInput(const std::string& command, const std::vector<std::string>& args,
                                  const std::string& input) {
    (void)input;
    return Execute(command, args);
  }
  /// A runner like this one whose children also get `env` (NAME=VALUE each)
  /// in their environment; null: this one, unchanged (runners that start no
  /// real program).
  virtual std::shared_ptr<Runner> withEnvironment(const std::vector<std::string>& env) const {
    (void)env;
    return nullptr;
  }
};

using RunnerPtr = std::shared_ptr<Runner>;

/// Runs the program directly (no shell) in Dir, or in the tool's working
/// directory when Dir is empty; stdin is /dev/null unless input is given.
/// Holds no state between calls.
struct ShellRunner : Runner {
  ShellRunner() = default;
  explicit ShellRunner(std::string dir) : Dir(std::move(dir)) {}
  std::string Dir;
  /// NAME=VALUE entries set for every child over the tool's environment.
  std::vector<std::string> Env;
  Output Execute(const std::string& command, const std::vector<std::string>& args) override;
  Output ExecuteOwnerOnly(const std::string& command,
                          const std::vector<std::string>& args) override;
  Output ExecuteStdoutApart(const std::string& command,
                            const std::vector<std::string>& args) override;
  Output ExecuteBounded(const std::string& command, const std::vector<std::string>& args,
                        const Bounds& bounds) override;
  Output ExecuteWithInput(const std::string& command, const std::vector<std::string>& args,
                          const std::string& input) override;
  RunnerPtr withEnvironment(const std::vector<std::string>& env) const override;
};

}  // namespace helmexec
