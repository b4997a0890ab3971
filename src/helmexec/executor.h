// Running invocations: the one place every Helm command passes through, and
// the one place the run report and the debug log observe.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "helmexec/invocation.h"
#include "helmexec/logger.h"
#include "helmexec/runner.h"

namespace helmexec {

/// Runs one invocation and returns what it produced. Test fakes implement this.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual Outcome run(const Invocation& inv) = 0;
};

using ExecutorPtr = std::shared_ptr<Executor>;

/// Sees every invocation the process executor runs (the run report).
class Observer {
 public:
  virtual ~Observer() = default;
  /// Before the run; returns the observer's own reading of its start.
  virtual std::chrono::steady_clock::time_point started(const Invocation& inv) = 0;
  /// After it: `shown` is the command line as the logs show it (program
  /// first, secrets masked), `start` what started returned.
  virtual void finished(const Invocation& inv, const std::vector<std::string>& shown,
                        const Outcome& outcome, std::chrono::steady_clock::time_point start) = 0;
  /// In between, once its child process `pid` runs (never for a child that
  /// did not start): a stop may end the tool before finished is called.
  virtual void childStarted(const Invocation& inv, const std::vector<std::string>& shown, int pid,
                            std::chrono::steady_clock::time_point start) {
    (void)inv, (void)shown, (void)pid, (void)start;
  }
};

/// Runs invocations of `binary` as child processes through `runner`: the
/// announcement and the masked trace before, Helm's output (unless the
/// invocation reads it) after, at info level. A run of Helm 2 forms that Helm
/// rejected as such gets a hint line on its error (same kind). An argument
/// holding a registered secret fails the run before the child starts, unless
/// the invocation passes it on purpose (Invocation::exposed), which is warned
/// of once per run.
class ProcessExecutor : public Executor {
 public:
  /// A null logger logs nothing; a null observer observes nothing.
  ProcessExecutor(std::string binary, LoggerPtr logger, RunnerPtr runner,
                  std::shared_ptr<Observer> observer = nullptr);
  Outcome run(const Invocation& inv) override;
  const std::string& binary() const { return binary_; }

 private:
  errors::Status admit(const Invocation& inv);
  void warnOnce(const std::string& msg);

  std::string binary_;
  LoggerPtr logger_;
  RunnerPtr runner_;
  std::shared_ptr<Observer> observer_;
  std::mutex warnMu_;
  std::set<std::string> warned_;
};

/// The command line as the logs and the report show it: the program, then
/// each argument with the value of --password (or --password=...) and every
/// registered secret masked.
std::vector<std::string> maskedCommand(const Secrets& secrets, const std::string& binary,
                                       const Flags& args);

}  // namespace helmexec
