#include "helmexec/runner.h"

#include "proc/run.h"

namespace helmexec {

namespace {
Output runIn(const ShellRunner& self, const std::string& command,
             const std::vector<std::string>& args, std::optional<mode_t> umask,
             const Bounds* bounds = nullptr, proc::Capture capture = proc::Capture::Merged,
             const std::string* input = nullptr) {
  proc::Options opts;
  if (bounds) {
    opts.timeout = bounds->timeout;
    opts.maxOutput = bounds->maxOutput;
  }
  opts.dir = self.Dir;
  opts.env = self.Env;
  opts.capture = capture;
  opts.umask = umask;
  if (input) opts.input = *input;
  auto r = proc::run(command, args, opts);
  return Output{std::move(r.output), std::move(r.status), std::move(r.errOutput)};
}
}  // namespace

Output ShellRunner::Execute(const std::string& command, const std::vector<std::string>& args) {
  return runIn(*this, command, args, std::nullopt);
}

Output ShellRunner::ExecuteOwnerOnly(const std::string& command,
                                     const std::vector<std::string>& args) {
  return runIn(*this, command, args, 077);
}

Output ShellRunner::ExecuteStdoutApart(const std::string& command,
                                       const std::vector<std::string>& args) {
  return runIn(*this, command, args, std::nullopt, nullptr, proc::Capture::Split);
}

Output ShellRunner::ExecuteBounded(const std::string& command, const std::vector<std::string>& args,
                                   const Bounds& bounds) {
  return runIn(*this, command, args, std::nullopt, &bounds);
}

Output ShellRunner::ExecuteWithInput(const std::string& command,
                                     const std::vector<std::string>& args,
                                     const std::string& input) {
  return runIn(*this, command, args, std::nullopt, nullptr, proc::Capture::Merged, &input);
}

RunnerPtr ShellRunner::withEnvironment(const std::vector<std::string>& env) const {
  auto r = std::make_shared<ShellRunner>(*this);
  r->Env.insert(r->Env.end(), env.begin(), env.end());
  return r;
}

}  // namespace helmexec
