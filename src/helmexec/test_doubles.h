// Test doubles for the executor tests: a runner that records its calls, a
// logger whose lines can be read back, and a Helm over them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fs/file.h"
#include "fs/temp.h"
#include "helmexec/executor.h"
#include "helmexec/helm.h"
#include "helmexec/logger.h"
#include "helmexec/runner.h"

namespace helmexec::testing {

struct Call {
  std::string command;
  std::vector<std::string> args;
  std::string input = {};  ///< what the child got on standard input
  bool operator==(const Call&) const = default;
};

class FakeRunner : public Runner {
 public:
  using Respond = std::function<Output(const Call&)>;
  explicit FakeRunner(Respond respond = {}) : respond_(std::move(respond)) {}
  Output Execute(const std::string& command, const std::vector<std::string>& args) override {
    return record(Call{command, args});
  }
  Output ExecuteWithInput(const std::string& command, const std::vector<std::string>& args,
                          const std::string& input) override {
    return record(Call{command, args, input});
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  Output record(Call c) {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(c);
    }
    return respond_ ? respond_(c) : Output{};
  }

  Respond respond_;
  std::mutex mu_;
  std::vector<Call> calls_;
};

/// The Helm of a state file writing `version`'s forms for `kubeContext`,
/// running `binary` through `runner`; `versions`: the run's (null: its own).
inline std::shared_ptr<Helm> helmOn(RunnerPtr runner, LoggerPtr logger, int version = 2,
                                    const std::string& kubeContext = "",
                                    const std::string& binary = "helm",
                                    std::shared_ptr<Observer> observer = nullptr,
                                    HelmVersionsPtr versions = nullptr) {
  Dialect d;
  d.version = version;
  d.kubeContext = kubeContext;
  return std::make_shared<Helm>(
      std::make_shared<ProcessExecutor>(binary, logger, std::move(runner), std::move(observer)), d,
      std::move(versions), logger);
}

/// A logger writing into a temporary file that the test reads back.
class LogCapture {
 public:
  explicit LogCapture(Level threshold, const std::string& dir = "")
      : file_(*fs::createTemp(dir, "logcapture")) {
    logger = std::make_shared<Logger>(file_.fd(), threshold);
  }
  ~LogCapture() { (void)fs::remove(file_.path()); }
  std::string text() const { return fs::readFile(file_.path()).value_or(""); }
  LoggerPtr logger;

 private:
  fs::TempFile file_;
};

}  // namespace helmexec::testing
